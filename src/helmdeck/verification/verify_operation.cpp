/*
 * Connects the verification pass to the operation framework. The launch step copies paths and
 * hooks out of the host into a closure, and the worker later runs that closure to prepare the
 * sources and game data, run the pass and package the report with its view. When the operation
 * succeeds, the callback takes that value back out and logs one summary line.
 */
#include "helmdeck/verification/verify_operation.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck::verification {

// A report without a navigable gate is shown with zeros and an empty status as "?", so the line
// can be built from a default report too. Wrapping both percent branches in Json keeps the
// fallback an integer instead of converting it to a double.
std::string verify_done_line(const Translator& tr, const VerificationReport& report) {
    const GateScore* nav = report.gate("navigable");
    return tr.tr("v99.done", {{"pct", nav ? Json(nav->percent) : Json(0)},
                              {"n", nav ? nav->verified : 0},
                              {"den", nav ? nav->denominator : 0},
                              {"status", report.status.empty() ? std::string("?") : report.status}});
}

OperationDescriptor verify99_operation(Verify99Hooks hooks) {
    OperationDescriptor d;
    d.name = "verify99";
    d.start_text = [](const Translator& tr, const OperationArgs& args) {
        const bool online = args.item == ONLINE_ITEM;
        return OperationStartText{tr.tr("v99.title"), tr.tr("v99.running"),
                                  std::string("99% verify: ") + (online ? "online refresh" : "cache")};
    };
    d.launch = [hooks](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
        const Paths& paths = host.paths();
        const bool online = args.item == ONLINE_ITEM;
        VerificationInputs inputs;
        inputs.staging = paths.staging_dir;
        inputs.workspace = paths.workspace;
        inputs.cache_root = paths.online_cache;
        // A missing hook or a null result is let through here; the worker body then throws, so the
        // failure comes from the running operation and not from launching it.
        std::shared_ptr<GameData> game = hooks.game_data ? hooks.game_data() : nullptr;
        const std::filesystem::path baseline = paths.default_wl_db;
        auto check = hooks.online_check;
        const SeedFolders seed = SeedFolders::of(paths);
        const Translator* tr = &host.translator();  // the hub that owns it waits for its worker
        return OperationLaunch{
            [inputs, game, online, baseline, check, seed, tr](OperationRunner& runner) mutable -> std::any {
                if (!game) throw HelmdeckError("the canonical game data is not available");
                // The package's pinned snapshots first, as the candidate pass takes them, so that a
                // fresh workspace has sources; a seed that cannot be copied leaves the cache as it is.
                try {
                    ProviderSeed(seed).seed_online_cache();
                } catch (const std::exception& e) {
                    runner.progress(std::string("99% verify: provider seed skipped: ") + e.what());
                }
                inputs.game = game->refresh();
                if (online)
                    inputs.refresh = [&runner, check, baseline, tr]() -> std::optional<std::string> {
                        // Calling an empty std::function would throw too, but this text is what
                        // explains the failure.
                        if (!check) throw HelmdeckError("the online check is not part of this program");
                        check(baseline, *tr, [&runner](const std::string& line) { runner.progress(line); });
                        return std::nullopt;
                    };
                VerificationRun run = run_pass(inputs);
                Verify99Result result;
                // When no view can be made from the JSON, an empty one is stored, so the view
                // pointer is set in every returned result.
                result.view = std::make_shared<const ReportView>(report_view(run.json).value_or(ReportView{}));
                result.report = std::make_shared<const VerificationReport>(std::move(run.report));
                return result;
            },
            {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        // Nothing is logged when the result holds another type or carries no report.
        if (const auto* value = result.value_as<Verify99Result>(); value && value->report)
            host.log(verify_done_line(host.translator(), *value->report));
    };
    d.result_pages = {"verify99"};
    return d;
}

}  // namespace helmdeck::verification
