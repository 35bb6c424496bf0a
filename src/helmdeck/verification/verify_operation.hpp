#pragma once
// The hub's "verify99" operation: the verification pass on the worker,
// from the pinned provider snapshots (the package's seed copied into the
// cache first, as the candidate pass does), or (started with the item "online")
// after an online check of the providers over the packaged default
// catalogue whose progress lines are passed on unchanged. A failing check
// is recorded in the report and the pass goes on from the pinned cache.
// Its value is the report with the page's view of it, built on the worker.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/verification/report_view.hpp"
#include "helmdeck/verification/verification_pass.hpp"

namespace helmdeck {

class GameData;

namespace verification {

// The item of a start that runs the online check first.
inline constexpr const char* ONLINE_ITEM = "online";

struct Verify99Result {
    std::shared_ptr<const VerificationReport> report;
    std::shared_ptr<const ReportView> view;
};

struct Verify99Hooks {
    std::function<std::shared_ptr<GameData>()> game_data;
    // The online check over a baseline file, each progress text (in the
    // language of `tr`) handed on; none: an online start runs the pass with a
    // refresh that fails.
    std::function<OrderedJson(const std::filesystem::path& baseline, const Translator& tr,
                              const std::function<void(const std::string&)>& progress)>
        online_check;
};

OperationDescriptor verify99_operation(Verify99Hooks hooks);

// The "v99.done" log line of a report.
std::string verify_done_line(const Translator& tr, const VerificationReport& report);

}  // namespace verification
}  // namespace helmdeck
