/*
 * Describes the playable export as an operation the host can start. The launch step collects the
 * game data, the correction store and the paths, and returns a closure that does the work with its
 * own process runner and tools. The closure's result is the export document, which the success
 * step reads back as JSON for one log line.
 */
#include "helmdeck/playable/export_operation.hpp"

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/playable/export_run.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

OperationDescriptor playable_export_operation(PlayableExportSources sources) {
    OperationDescriptor d;
    d.name = "playable_export";
    d.start_text = [](const Translator& tr, const OperationArgs&) {
        return OperationStartText{tr.tr("v99.export"), tr.tr("v99.export"), "Playable export: building"};
    };
    d.launch = [sources = std::move(sources)](OperationHost& host,
                                              const OperationArgs&) -> std::optional<OperationLaunch> {
        std::shared_ptr<GameData> game = sources.game_data ? sources.game_data() : nullptr;
        // Without game data there is nothing to launch. The correction store is optional, so its
        // absence does not stop the export.
        if (!game) return std::nullopt;
        std::shared_ptr<CorrectionStore> store = sources.corrections ? sources.corrections() : nullptr;
        const Paths paths = host.paths();
        // The closure owns shared pointers and a copy of the paths, so the data stays alive while
        // it runs and the host is not needed.
        return OperationLaunch{[game, store, paths](OperationRunner& runner) -> std::any {
                                   runner.progress("playable export: collecting evidence");
                                   SystemProcessRunner processes;
                                   // The options below only point at these tools. That holds
                                   // because run_playable_export is called before this scope ends.
                                   const RepoTools tools(game->repo(), processes);
                                   playable::ExportRun run;
                                   run.options.game = game->refresh();
                                   run.options.repo = game->repo();
                                   run.options.workspace = paths.workspace;
                                   run.options.folder = paths.staging_dir;
                                   run.options.cache_root = paths.online_cache;
                                   run.options.tools = &tools;
                                   // Without a store the callback stays unset, and
                                   // run_playable_export then works with an empty list of
                                   // corrections.
                                   if (store) run.corrections = [store] { return store->records(); };
                                   return playable::run_playable_export(run);
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        const std::optional<Json> doc = json_value(result.value);
        if (!doc) return;
        const auto stats = doc->value("stats", Json::object());
        const Json sha = doc->value("contentSha256", Json());
        // Missing percentages are logged as 0. A text hash is cut to its first 12 characters, the
        // same part build_export puts into the versioned file name.
        host.log(host.translator().tr(
            "v99.export.done", {{"usable", stats.value("usablePercent", Json(0))},
                                {"verified", stats.value("verifiedPercent", Json(0))},
                                {"sha", sha.is_string() ? sha.get<std::string>().substr(0, 12) : value_text(sha)}}));
    };
    d.result_pages = {"verify99"};
    return d;
}

}  // namespace helmdeck
