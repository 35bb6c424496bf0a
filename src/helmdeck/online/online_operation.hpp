#pragma once
// The "online" operation: the online check of every provider over the
// baseline catalogue, every progress text reported (and logged) as
// "Online: <text>" in the window's language, with the deduplicated summary of the fresh report
// attached under `dedup`. A success stamps `last_online_update` and
// `last_remote_refresh` with the UTC minute and notes the refresh.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

struct OnlineCheckHooks {
    // The check over `baseline`, each progress text (in the language of
    // `tr`) handed on; none while it is not part of the program (then the
    // operation does not start).
    std::function<OrderedJson(const std::filesystem::path& baseline, const Translator& tr,
                              const std::function<void(const std::string&)>& progress)>
        check;
    // The views of the report the pages show; none: views of the workspace made at the start.
    std::shared_ptr<OnlineViews> views;
    std::function<stamps::TimePoint()> clock = stamps::now;
    // Saves the settings after the stamps were set (a failure is its own to report).
    std::function<void()> save_settings;
    // Notes a finished refresh in the discovery journal.
    std::function<void(const OpResult& result)> note_refresh;
};

OperationDescriptor online_operation(OnlineCheckHooks hooks);

}  // namespace helmdeck
