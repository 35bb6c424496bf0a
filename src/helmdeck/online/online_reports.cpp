/*
 * Gives access to the workspace's report files and to the online check, with the folders taken
 * from a Paths value. The report readers go through load_json and read the disk anew on each call.
 * One run_online_check overload packs folders, client and translator into options for the
 * options-based check; run_online_sources calls that check directly and turns an exception into an
 * exit code.
 */
#include "helmdeck/online/online_reports.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

OrderedJson load_json(const fs::path& file) {
    const auto text = try_read_file(file);
    if (!text) return OrderedJson::object();
    OrderedJson value = parse_ordered_json_or_discarded(*text);
    // Only a failure gives the empty object: valid JSON of another kind, such as an array, comes
    // back as it is.
    return value.is_discarded() ? OrderedJson::object() : value;
}

OrderedJson diff_report(const Paths& paths) { return load_json(paths.reports_dir / DIFF_FILE); }
OrderedJson semantic_delta(const Paths& paths) { return load_json(paths.reports_dir / SEMANTIC_FILE); }
OrderedJson online_status_report(const Paths& paths) { return load_json(paths.reports_dir / STATUS_FILE); }

fs::path default_baseline_db(const Paths& paths) {
    const fs::path relative = fs::path("DB") / "zozezod" / "quest.lua";
    std::error_code ec;
    // With an empty root the path would be relative to the current directory, so that case is
    // skipped. The error code keeps a failed file test from throwing and lets the workspace copy
    // be tried.
    if (!paths.repo_root.empty() && fs::is_regular_file(paths.repo_root / relative, ec)) return paths.repo_root / relative;
    if (fs::is_regular_file(paths.workspace / relative, ec)) return paths.workspace / relative;
    throw FileNotFoundError("No quest.lua baseline found (workspace copy or active repo).");
}

OrderedJson run_online_check(const Paths& paths, const HttpsClient& client, const fs::path& baseline,
                             const ProgressSink& on_progress, const Translator* tr) {
    OnlineCheckOptions options;
    options.translator = tr;
    options.folders = {paths.online_cache, paths.state_dir, paths.reports_dir};
    options.fetch.client = &client;
    return run_online_check(options, baseline, on_progress);
}

int run_online_sources(const OnlineSourcesRun& run, const Paths& paths, std::ostream& progress, std::ostream& out,
                       std::ostream& err) {
    try {
        const fs::path baseline = run.baseline ? *run.baseline : default_baseline_db(paths);
        const OrderedJson result = run_online_check(run.options, baseline, [&](const std::string& line) {
            progress << line << '\n';
            progress.flush();
        });
        out << pretty_json(result, 2, true) << '\n';
        return 0;
    } catch (const std::exception& e) {
        err << describe_exception(e) << '\n';
        return 1;
    }
}

}  // namespace helmdeck
