/*
 * Turns the affected profiles into a staged bundle and its report in two halves. rebuild() makes
 * the paths absolute, runs the driver for one profile after another through run_profile_rebuild()
 * and sorts the outcomes into fresh bundles and failed keys. merge_and_stage() then streams the
 * frozen bundle through a BundleMerger, whose merged routes go straight to StagedBundleWriter, so
 * the routes are never all held in memory by this code. A failed profile does not stop the pass:
 * its key is carried along and ends as a blocked code in the report.
 */
#include "helmdeck/rebuild/route_rebuild.hpp"

#include <system_error>

#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/rebuild/bundle_merge.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// A colon cannot stand in a Windows file name, so each one becomes an underscore and the other
// characters pass unchanged.
std::string file_stem_of(const std::string& key) {
    std::string stem = key;
    for (char& c : stem)
        if (c == ':') c = '_';
    return stem;
}

// The last `n` code points of the text.
std::string last_code_points(const std::string& text, std::size_t n) {
    // Counts code points, not bytes, so the cut never falls inside a multi-byte character. With
    // five code points and n = 3, two are decoded and skipped and the text from the third on is
    // returned; a text of n or fewer is returned whole.
    std::size_t count = utf8::length(text);
    std::size_t pos = 0;
    while (count > n) {
        utf8::decode_next(text, pos);
        --count;
    }
    return text.substr(pos);
}

// The ids 3 and 7 with ", " give "3, 7"; an empty list gives an empty text.
std::string joined(const std::vector<std::int64_t>& ids, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += separator;
        out += std::to_string(ids[i]);
    }
    return out;
}

// Calling an empty std::function throws, so a caller without a log is checked for here, once for
// all log lines.
void say(const RebuildLog& log, const std::string& line) {
    if (log) log(line);
}

const JsonFormat SPACED{.spaced = true};

// Writes the staged bundle member by member as the frozen one is read:
// the members in their order, the routes at their place, the phase4 block
// where the frozen bundle has one, else last. `counts` gives the block's
// counts when it is written.
class StagedBundleWriter {
public:
    // `counts` is kept as a function and called only when the phase4 block is written, because the
    // merge may still be running when the writer is made.
    StagedBundleWriter(StagedFileWriter& out, std::function<Phase4()> counts) : out_(out), counts_(std::move(counts)) {}

    // The calls member("a", 1), routes_begin(), route(r), route(r), end() write {"a": 1, "routes":
    // [r, r], "phase4": ...}. Whatever value the frozen bundle holds under phase4 is dropped in
    // favour of the new counts.
    void member(const std::string& key, const OrderedJson& value) {
        open_member(key);
        if (key == "phase4") {
            phase4_written_ = true;
            out_.write(write_json(to_json(counts_()), SPACED));
        } else {
            out_.write(write_json(value, SPACED));
        }
    }
    void routes_begin() {
        open_member("routes");
        out_.write("[");
        first_route_ = true;
        in_routes_ = true;
    }
    void route(const OrderedJson& route) {
        if (!first_route_) out_.write(", ");
        first_route_ = false;
        out_.write(write_json(route, SPACED));
    }
    // A phase4 added here closes the open routes array on its way through open_member(). The
    // close_routes() after it is for the other case, where phase4 came earlier and the routes are
    // the last member.
    void end() {
        if (!phase4_written_) member("phase4", nullptr);
        close_routes();
        out_.write("}");
    }

private:
    void close_routes() {
        if (in_routes_) out_.write("]");
        in_routes_ = false;
    }
    // No call marks the end of the routes, so the next member has to close the array before its
    // own separator. The first member writes the object's opening brace in place of a comma.
    void open_member(const std::string& key) {
        close_routes();
        out_.write(first_member_ ? "{" : ", ");
        first_member_ = false;
        out_.write(json_string_literal(key));
        out_.write(": ");
    }

    StagedFileWriter& out_;
    std::function<Phase4()> counts_;
    bool first_member_ = true;
    bool first_route_ = true;
    bool in_routes_ = false;
    bool phase4_written_ = false;
};

// Whether the frozen bundle names `phase4` before its routes (then the
// counts must be known before the writing reaches it).
bool phase4_before_routes(const fs::path& frozen) {
    // Needs a full read of the frozen file, as the order of its members shows only while visiting.
    // A phase4 in a bundle that never begins its routes counts as early too.
    bool routes_seen = false, early = false;
    BundleVisitor v;
    v.member = [&](const std::string& key, OrderedJson&&) {
        if (key == "phase4" && !routes_seen) early = true;
    };
    v.routes_begin = [&] { routes_seen = true; };
    visit_bundle_file(frozen, v);
    return early;
}

}  // namespace

fs::path rebuild_staging_dir(const Paths& paths) { return paths.staging_dir / "rebuild"; }
fs::path stage_bundle_path(const Paths& paths) { return rebuild_staging_dir(paths) / STAGED_BUNDLE_FILE; }
fs::path frozen_bundle_path(const Paths& paths) { return RepoLayout{paths.repo_root}.frozen_bundle(); }

fs::path driver_output_path(const fs::path& staging, const std::string& key) {
    return staging / ("routes_" + file_stem_of(key) + ".json");
}
fs::path require_groups_path(const fs::path& staging, const std::string& key) {
    return staging / ("req_" + file_stem_of(key) + ".json");
}

// patch_cells, runner and driver_timeout stay empty, which selects their defaults later. The
// overlay path is set whether or not the file exists; run_profile_rebuild() checks that before
// each run.
RebuildOptions rebuild_options(const Paths& paths, QuestRowLookup lookup) {
    RebuildOptions o;
    o.workspace = paths.workspace;
    o.repo_root = paths.repo_root;
    o.staging = rebuild_staging_dir(paths);
    o.overlay = paths.staging_dir / OVERLAY_FILE;
    o.frozen_bundle = frozen_bundle_path(paths);
    o.lookup = std::move(lookup);
    return o;
}

std::optional<fs::path> run_profile_rebuild(const RepoTools& tools, const fs::path& workspace, const std::string& key,
                                            const std::optional<fs::path>& overlay,
                                            const std::vector<std::int64_t>& optout, const fs::path& out,
                                            const std::vector<RequireGroup>& groups, const RebuildLog& log,
                                            std::optional<std::chrono::milliseconds> timeout) {
    // The opt-out option is passed even for an empty list, then with an empty value.
    std::vector<std::string> options = {"--profile", key, "--out", out.string(), "--optout-qids", joined(optout, ",")};
    std::error_code ec;
    // The error_code form makes a missing or unreachable overlay read as "no file" instead of
    // throwing, and the driver then runs without the option.
    if (overlay && fs::is_regular_file(*overlay, ec)) {
        options.push_back("--overlay");
        options.push_back(overlay->string());
    }
    if (!groups.empty()) {
        // The groups go through a file beside the output, written in full before the driver
        // starts.
        const fs::path req = require_groups_path(out.parent_path(), key);
        write_file_atomic(req, write_json(to_json(groups), JsonFormat{.ensure_ascii = true, .spaced = true}));
        options.push_back("--require-groups");
        options.push_back(req.string());
    }
    say(log, "rebuild " + key + " optout=[" + joined(optout, ", ") + "]");
    // A file of an earlier pass must never pass for this run's output.
    fs::remove(out, ec);

    RepoToolRun run;
    try {
        run = tools.run(repo_tool_calls::REBUILD_DRIVER, options, workspace, timeout);
    } catch (const RepoToolUnavailable& e) {
        // Made into an ordinary failed run, so the exit code check below logs it and the pass goes
        // on with the next profile. Other exceptions are not caught here and end the pass.
        run = RepoToolRun{127, {}, e.what()};
    }
    if (run.exit_code != 0) {
        // Error output is preferred; standard output is used only when the former is empty.
        const std::string& output = run.err.empty() ? run.out : run.err;
        // The end of its output, on the one log line.
        std::string tail = last_code_points(output, 400);
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
        say(log, "  FAILED rc=" + std::to_string(run.exit_code) + ": " + tail);
        return std::nullopt;
    }
    // Exit code 0 alone is not taken as success. Since the old file was removed above, a file
    // found here came after that removal.
    if (!fs::is_regular_file(out, ec)) return std::nullopt;
    return out;
}

RebuildResult rebuild(const AffectedCells& affected, const OverrideLedger& ledger, const RebuildOptions& given,
                      const RebuildLog& log) {
    // The driver runs in the workspace: every path it is handed is absolute.
    RebuildOptions options = given;
    options.workspace = fs::absolute(options.workspace);
    options.repo_root = fs::absolute(options.repo_root);
    options.staging = fs::absolute(options.staging);
    if (options.overlay) options.overlay = fs::absolute(*options.overlay);
    options.frozen_bundle = fs::absolute(options.frozen_bundle);
    fs::create_directories(options.staging);
    // Held until the function ends, because `tools` is built on the object it points to.
    std::shared_ptr<ProcessRunner> runner = options.runner ? options.runner : std::make_shared<SystemProcessRunner>();
    const RepoTools tools(options.repo_root, *runner);

    FreshBundles fresh;
    std::vector<std::string> failures;
    for (const auto& [key, profile] : affected) {
        (void)profile;
        const std::vector<std::int64_t> optout = optout_for_profile(ledger, key, options.lookup);
        const std::vector<RequireGroup> groups = require_groups_for_profile(ledger, key, options.lookup);
        const std::optional<fs::path> out =
            run_profile_rebuild(tools, options.workspace, key, options.overlay, optout,
                                driver_output_path(options.staging, key), groups, log, options.driver_timeout);
        say(log, std::string(PROFILE_DONE_LINE) + " " + key);
        if (!out) {
            failures.push_back(key);
            continue;
        }
        // A read that throws ends the pass before merge_and_stage() has opened the staged files.
        fresh[key] = read_bundle_file(*out);
    }

    return merge_and_stage(affected, ledger, fresh, failures, options);
}

RebuildResult merge_and_stage(const AffectedCells& affected, const OverrideLedger& ledger, const FreshBundles& fresh,
                              const std::vector<std::string>& failures, const RebuildOptions& options) {
    // Shared by the dry and the real merger, so the patch cells are obtained once per pass.
    std::shared_ptr<const PatchCells> patch =
        options.patch_cells ? options.patch_cells(options.frozen_bundle)
                            : std::make_shared<const PatchCells>(patch_cells_of_file(options.frozen_bundle));
    const RequireCells require = require_cells(ledger, options.lookup);

    // A dry merge first when the frozen bundle names phase4 before its
    // routes: the counts are then known before the writing reaches it.
    std::optional<Phase4> known;
    if (phase4_before_routes(options.frozen_bundle)) {
        // Gets the same four inputs as the real merger below, because its counts are written in
        // place of that one's. The merged routes themselves are thrown away.
        BundleMerger dry(fresh, affected, require, patch);
        BundleVisitor v;
        v.route = [&](OrderedJson&& route, std::string_view) { (void)dry.merge_route(route); };
        visit_bundle_file(options.frozen_bundle, v);
        known = dry.phase4();
    }

    const fs::path bundle_path = options.staging / STAGED_BUNDLE_FILE;
    const fs::path report_path = options.staging / REBUILD_REPORT_FILE;
    BundleMerger merger(fresh, affected, require, patch);
    StagedFileWriter bundle_file(bundle_path);
    // Without a dry merge, phase4 follows the routes or is added by end(), so the merger has met
    // all routes when it is asked. The lambda refers to `known` and `merger`, which must outlive
    // the writer.
    StagedBundleWriter writer(bundle_file, [&] { return known ? *known : merger.phase4(); });
    BundleVisitor v;
    v.member = [&](const std::string& key, OrderedJson&& value) { writer.member(key, value); };
    v.routes_begin = [&] { writer.routes_begin(); };
    v.route = [&](OrderedJson&& route, std::string_view) { writer.route(merger.merge_route(route)); };
    visit_bundle_file(options.frozen_bundle, v);
    writer.end();

    RebuildResult result;
    result.phase4 = merger.phase4();
    RebuildReport report = merger.take_report();
    report.profileBuildFailures = failures;
    // at() adds an entry when the merge left none for the key, else the code joins the ones
    // already listed. The phase4 counts were taken before this, so the codes added here do not
    // change them.
    for (const std::string& key : failures) report.blocked.at(key).push_back(block_code::PROFILE_BUILD_FAILED);
    result.report = std::move(report);
    result.stagingDir = options.staging.string();
    result.bundlePath = bundle_path.string();

    // Both files complete before either replaces its predecessor.
    StagedFileWriter report_file(report_path);
    report_file.write(report_text(result.report));
    bundle_file.finish();
    report_file.finish();
    bundle_file.commit();
    report_file.commit();
    return result;
}

}  // namespace helmdeck
