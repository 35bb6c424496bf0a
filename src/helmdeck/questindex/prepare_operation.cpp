/*
 * Wraps the candidate pass both as an operation for the window and as a handler for the job queue,
 * and reads back how many new quests it found. Both forms hand the pass a request with its trigger
 * and a lazy way to the coverage index. The operation's launch and success steps share one set of
 * hooks and the last trigger. The count comes from the last pass in memory, or else from the
 * staged summary.
 */
#include "helmdeck/questindex/prepare_operation.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <memory>
#include <system_error>

#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

// `totalNewToBaseline` as a whole number: none when absent or empty.
std::optional<long long> total_new(const OrderedJson& summary) {
    // A value that is neither a number nor a string, such as null or a boolean, counts as unknown.
    if (!summary.is_object() || !summary.contains("totalNewToBaseline")) return std::nullopt;
    const OrderedJson& v = summary["totalNewToBaseline"];
    if (v.is_number()) return int64_from_json(Json(v), JsonReals::truncated);
    if (v.is_string()) return int64_from_number_text(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

OperationDescriptor prepare_operation(PrepareHooks hooks) {
    // The launch and success closures outlive this call; shared ownership gives both the same
    // hooks.
    auto shared = std::make_shared<const PrepareHooks>(std::move(hooks));
    // The trigger of the pass that runs or ran last (one operation runs at a
    // time), which the journal records with the finished pass.
    auto trigger = std::make_shared<std::string>("manual");
    OperationDescriptor d;
    d.name = "prepare";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("app.prepare"), "loading sources and baseline…", "Update preparation started"};
    };
    d.launch = [shared, trigger](OperationHost&, const OperationArgs& args) -> std::optional<OperationLaunch> {
        // Checked before the trigger is stored, so a refused start leaves the trigger of the last
        // pass as it was.
        if (!shared->pass) return std::nullopt;
        *trigger = args.trigger;
        PrepareRequest request;
        request.trigger = args.trigger;
        // The closure keeps the cache alive for the worker and asks it only when the pass needs
        // the index. The spelled-out reference return matters: a deduced one would be a copy, and
        // the function object would then hand out a reference to a dead temporary.
        if (shared->coverage)
            if (std::shared_ptr<CoverageIndexCache> cache = shared->coverage())
                request.coverage = [cache]() -> const CoverageIndex& { return cache->coverage(); };
        return OperationLaunch{[pass = shared->pass, request](OperationRunner& runner) -> std::any {
                                   runner.progress("Merging providers + verifying candidates…");
                                   return pass(runner, request);
                               },
                               {}};
    };
    d.on_success = [shared, trigger](OperationHost& host, const OpResult& result) {
        // Called before the result's type is looked at, so it runs even for a success that carries
        // no PrepareResult.
        if (shared->finished) shared->finished();
        const PrepareResult* pass = result.value_as<PrepareResult>();
        if (pass && pass->audit_error) host.log("prepare: audit skipped — " + *pass->audit_error);
        if (!shared->record || !pass) return;
        // The journal is a convenience of the start-up scan: a save that
        // fails must not cost the pass its result.
        try {
            shared->record(*pass, *trigger);
        } catch (const std::exception& e) {
            host.log("prepare: ERROR — discovery journal not saved: " + describe_exception(e));
        }
    };
    d.result_pages = {"evidence", "dbupdate"};
    d.keep_result = true;
    return d;
}

JobHandler prepare_candidates_job(std::function<PrepareResult(OperationRunner&, const PrepareRequest&)> pass,
                                  const std::function<std::shared_ptr<CoverageIndexCache>()>& coverage) {
    PrepareRequest request;
    request.trigger = "job";
    if (coverage)
        if (std::shared_ptr<CoverageIndexCache> cache = coverage())
            request.coverage = [cache]() -> const CoverageIndex& { return cache->coverage(); };
    return [pass = std::move(pass), request](const OrderedJson&, const JobLog& log) -> OrderedJson {
        // A missing pass is noticed when the job runs, not when the handler is made, so making the
        // handler succeeds either way.
        if (!pass) throw ValueError("the candidate pass is not part of this program");
        // The job runs inside the queue's own operation: a runner of its own
        // carries no cancel request and posts its progress nowhere.
        OperationRunner quiet([](std::function<void()>) {});
        if (log) log("prepare: merging providers + verifying candidates");
        const PrepareResult result = pass(quiet, request);
        return result.summary;
    };
}

std::optional<long long> new_quest_count(const PrepareResult* last, const std::filesystem::path& staging_dir) {
    // A last pass whose summary has no usable count falls through to the staged file.
    if (last)
        if (auto n = total_new(last->summary)) return n;
    const std::filesystem::path file = staging_dir / "prepare_summary.json";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    try {
        const OrderedJson summary = parse_ordered_json(read_file(file));
        if (!summary.is_object()) return std::nullopt;
        // A readable summary object without a usable count means 0, whereas a missing file, bad
        // JSON or a non-object means unknown.
        return total_new(summary).value_or(0);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace helmdeck
