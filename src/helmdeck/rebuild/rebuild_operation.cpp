/*
 * Offers the staged rebuild both as a window operation and as a queued job. Both snapshot the
 * ledger, compute the affected profiles, build their options through options_for and call rebuild.
 * The operation splits this: launch gathers its inputs on the window thread and moves them into
 * the closure that the runner executes. launch also leaves the profile count in a shared cell for
 * start_text, which therefore must be called after it. on_success then reads the finished value as
 * JSON and logs its counts.
 */
#include "helmdeck/rebuild/rebuild_operation.hpp"

#include <atomic>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// Skips whole code points from the front, so a multi-byte character is never cut in half. For
// "naïve" and n = 3, two of five are skipped and "ïve" remains; text of n or fewer comes back
// whole.
std::string last_code_points(const std::string& text, std::size_t n) {
    std::size_t count = utf8::length(text);
    std::size_t pos = 0;
    while (count > n) {
        utf8::decode_next(text, pos);
        --count;
    }
    return text.substr(pos);
}

RebuildOptions options_for(const Paths& paths, const RebuildHooks& hooks, std::shared_ptr<const QuestIndex> index) {
    RebuildOptions o = rebuild_options(paths, lookup_of(std::move(index)));
    // The hook is called once here, on the caller's thread, and the closure keeps the cache alive
    // for the rebuild. Without the hook, patch_cells stays as rebuild_options set it.
    if (hooks.patch_cache)
        o.patch_cells = [cache = hooks.patch_cache()](const std::filesystem::path& bundle) { return cache->cells(bundle); };
    o.driver_timeout = hooks.driver_timeout;
    return o;
}

}  // namespace

std::string rebuild_progress_text(std::size_t done, std::size_t total, const std::string& line) {
    return "PlannerV3: " + std::to_string(done) + "/" + std::to_string(total) + " — " + last_code_points(line, 90);
}

OperationDescriptor rebuild_operation(RebuildHooks hooks) {
    // The callbacks are copied along with the descriptor; sharing the hooks spares each of them
    // its own copy.
    auto shared = std::make_shared<const RebuildHooks>(std::move(hooks));
    // The number of affected profiles of the start being set up.
    auto profiles = std::make_shared<std::size_t>(0);
    OperationDescriptor d;
    d.name = REBUILD_OPERATION;
    d.start_text = [profiles](const Translator& tr, const OperationArgs&) {
        // Reads what the latest launch stored; before any launch it would be 0.
        const auto n = static_cast<long long>(*profiles);
        return OperationStartText{tr.tr("app.rebuild"), "PlannerV3: 0/" + std::to_string(n),
                                  tr.tr("app.rebuild_log", {{"n", n}})};
    };
    d.launch = [shared, profiles](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // Inputs are taken here, on the window thread: a copy of the ledger
        // and the index the affected profiles were computed from.
        OverrideLedger ledger = shared->ledger()->snapshot();
        // Without an active edit nothing needs the quest index.
        std::shared_ptr<const QuestIndex> index = active_edits(ledger).empty() ? nullptr : shared->index();
        // A null index, whether not asked for or not available, leaves the map empty and leads to
        // the nothing-to-do branch.
        AffectedCells affected = index ? compute_affected(ledger, lookup_of(index)) : AffectedCells{};
        if (affected.empty()) {
            if (shared->nothing_to_do) shared->nothing_to_do();
            return std::nullopt;
        }
        *profiles = affected.size();
        RebuildOptions options = options_for(host.paths(), *shared, index);
        // The closure owns the ledger, the affected map and the options, because the locals of
        // launch are gone when the worker runs it.
        return OperationLaunch{
            [ledger = std::move(ledger), affected = std::move(affected), options = std::move(options)](
                OperationRunner& runner) -> std::any {
                std::size_t done = 0;
                const std::size_t total = affected.size();
                const RebuildLog log = [&](const std::string& line) {
                    // The prefix test marks the end of one profile. Counting comes before the text
                    // is built, so the line that finishes the third of seven profiles already
                    // shows 3/7. The lambda refers to locals of this closure and must not be kept
                    // after rebuild returns.
                    if (line.rfind(PROFILE_DONE_LINE, 0) == 0) ++done;
                    runner.progress(rebuild_progress_text(done, total, line));
                };
                return rebuild(affected, ledger, options, log);
            },
            {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        // The value as JSON: a RebuildResult, or a JSON-shaped value of the same form.
        std::optional<Json> value;
        // A typed result goes through text into plain Json, so the code below has a single form to
        // read.
        if (const RebuildResult* r = result.value_as<RebuildResult>()) value = Json::parse(to_json(*r).dump());
        else value = json_value(result.value);
        if (!value || !value->is_object()) return;
        // The empty-object defaults turn a missing block into null values in the log line instead
        // of an exception.
        const Json phase4 = value->value("bundle", Json::object()).value("phase4", Json::object());
        host.log(host.translator().tr("app.rebuild_done", {{"rebuilt", phase4.value("rebuiltCells", Json())},
                                                           {"blocked", phase4.value("blockedCells", Json())},
                                                           {"frozen", phase4.value("patchedKeptFrozen", Json())},
                                                           {"path", value->value("bundlePath", Json())}}));
    };
    d.result_pages = {"routes"};
    d.keep_result = true;
    return d;
}

JobHandler rebuild_job(const Paths& paths, RebuildHooks hooks) {
    auto shared = std::make_shared<const RebuildHooks>(std::move(hooks));
    // The paths are captured by value, since the caller's reference may be gone when the queue
    // runs the job. The job's payload isn't used.
    return [paths, shared](const OrderedJson&, const JobLog& log) -> OrderedJson {
        const OverrideLedger ledger = shared->ledger()->snapshot();
        // Returning here avoids loading the quest index when no edit is active.
        if (active_edits(ledger).empty()) return {{"skipped", "no active overrides"}};
        std::shared_ptr<const QuestIndex> index = shared->index();
        const AffectedCells affected = compute_affected(ledger, lookup_of(index));
        // Active edits may still reach no profile, for instance when none has a usable band; the
        // answer is the same as without edits.
        if (affected.empty()) return {{"skipped", "no active overrides"}};
        // Log lines go to the job log as they are; the k/n progress text belongs to the operation
        // only.
        return to_json(rebuild(affected, ledger, options_for(paths, *shared, index), log));
    };
}

}  // namespace helmdeck
