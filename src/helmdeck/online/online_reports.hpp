#pragma once
// The hub's and the pages' way to the online check and to the reports of
// the workspace's "reports" folder.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/online_check.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The file's JSON value, or an empty object on any failure.
OrderedJson load_json(const std::filesystem::path& file);

// The reports of the workspace: the quest cache comparison, the semantic
// delta and the last online check's status (each empty when unreadable).
OrderedJson diff_report(const Paths& paths);
OrderedJson semantic_delta(const Paths& paths);
OrderedJson online_status_report(const Paths& paths);

// The baseline of the separate command line: the configured addon
// repository's "DB/zozezod/quest.lua" when it exists, else the workspace's
// copy when it exists; else FileNotFoundError.
std::filesystem::path default_baseline_db(const Paths& paths);

// The online check over the workspace of `paths`, downloading through
// `client` from the given service addresses (empty: the built-in ones).
// The progress texts are in the language of `tr` (none: Czech).
OrderedJson run_online_check(const Paths& paths, const HttpsClient& client, const std::filesystem::path& baseline,
                             const ProgressSink& on_progress = {}, const Translator* tr = nullptr);

// The separate command line: runs the check over `baseline` (none: the
// default baseline), each progress text on its own line of `progress`, then
// the result as JSON (indent 2, non-ASCII escaped) on `out`. A failure is
// one line "TypeName: message" on `err`. Returns the exit code (0, or 1).
struct OnlineSourcesRun {
    OnlineCheckOptions options;
    std::optional<std::filesystem::path> baseline;
};
int run_online_sources(const OnlineSourcesRun& run, const Paths& paths, std::ostream& progress, std::ostream& out,
                       std::ostream& err);

}  // namespace helmdeck
