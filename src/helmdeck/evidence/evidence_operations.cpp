/*
 * Packages the evidence functions as operations and a job the hub can start. Each descriptor
 * carries three steps: a start text, a launch that copies what it needs from the host into a
 * worker closure, and a success step that reads counts from the result. The closures hold their
 * inputs by value, so the worker does not reach back into the host's settings or paths. The job
 * reaches the same bug import without a descriptor and hands back JSON.
 */
#include "helmdeck/evidence/evidence_operations.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

// The table is not read here but each time the returned function is called, which locations_launch
// does inside the worker closure. The captured shared_ptr keeps the game data alive until then. No
// value means "do not filter by map" to build_proposals.
KnownMapsSource known_maps_of(std::shared_ptr<GameData> game_data) {
    return [game_data]() -> std::optional<std::set<std::int64_t>> {
        if (!game_data) return std::nullopt;
        try {
            std::set<std::int64_t> maps;
            for (const auto& [id, name] : game_data->refresh()->zones.u2n.ordered()) maps.insert(id);
            // An empty set is not the same as none: build_proposals would find no map in it and
            // drop every record.
            if (maps.empty()) return std::nullopt;
            return maps;
        } catch (const std::exception&) {
            // Without the zone table every map counts.
            return std::nullopt;
        }
    };
}

// Only composes the path and creates nothing. The operation and the job both go through it, so
// their reviews land in the same folder.
std::filesystem::path review_dir_of(const Paths& paths) { return paths.hk_dir / "review"; }

namespace {

OperationStartText locations_start_text(const Translator& tr) {
    return {tr.tr("rev.sync"), tr.tr("rev.sync.running"), "WoW location sync: reading SavedVariables"};
}

// Settings and paths are read now, into an options value the closure owns. Without sv_path, sync
// searches the game folders and picks a file itself.
OperationLaunch locations_launch(const Settings& settings, const Paths& paths, KnownMapsSource known_maps,
                                 const std::optional<std::filesystem::path>& sv_path) {
    SyncOptions options;
    options.search = flavor_search_from(settings);
    options.sv_path = sv_path;
    options.staging = paths.staging_dir;
    return OperationLaunch{[options, known_maps](OperationRunner& runner) mutable -> std::any {
                               // Runs on the worker and writes to the closure's own options, hence
                               // the mutable lambda. With an empty function the options keep the
                               // filter they had.
                               if (known_maps) options.known_maps = known_maps();
                               LocationSyncResult result = sync(options);
                               runner.progress("locations: " + std::to_string(result.proposals.size()) + " quests");
                               // Stored as a LocationSyncResult, the type on_success asks for
                               // before it tries JSON.
                               return result;
                           },
                           {}};
}

OperationStartText bugs_start_text(const std::filesystem::path& sv_path) {
    return {"Bug Collector", "importuji SV…", "Bug Collector import: " + sv_path.string()};
}

// The index function is moved into the inputs and only passed on, so no index is built at this
// point.
OperationLaunch bugs_launch(const Paths& paths, QuestIndexSource index, const std::filesystem::path& sv_path) {
    BugImportInputs inputs;
    inputs.sv_path = sv_path;
    inputs.review_dir = review_dir_of(paths);
    inputs.index = std::move(index);
    return OperationLaunch{[inputs](OperationRunner& runner) mutable -> std::any {
                               // Set inside the closure because it holds a reference to the
                               // runner, which is known only once the work starts. The callback
                               // must not be called after that runner is gone.
                               inputs.log = [&runner](const std::string& line) { runner.progress("bugs: " + line); };
                               return run_import(inputs);
                           },
                           {}};
}

}  // namespace

// The provider is asked again at every launch, so game data replaced between two starts is picked
// up. A missing provider or a null pointer ends in known_maps_of giving none, and the sync then
// accepts all maps.
OperationDescriptor locations_operation(std::function<std::shared_ptr<GameData>()> game_data) {
    OperationDescriptor d;
    d.name = "locations";
    d.start_text = [](const Translator& tr, const OperationArgs&) { return locations_start_text(tr); };
    d.launch = [game_data = std::move(game_data)](OperationHost& host,
                                                  const OperationArgs& args) -> std::optional<OperationLaunch> {
        return locations_launch(host.settings(), host.paths(), known_maps_of(game_data ? game_data() : nullptr),
                                args.file);
    };
    // Both counts start at zero and change only where the result has the expected shape, so an
    // unknown result logs zeros instead of failing.
    d.on_success = [](OperationHost& host, const OpResult& result) {
        std::size_t quests = 0;
        long long records = 0;
        if (const auto* value = result.value_as<LocationSyncResult>()) {
            quests = value->proposals.size();
            records = value->records;
        } else if (const Json* json = result.value_as<Json>(); json && json->is_object()) {
            // The same counts of a sync result in its JSON form.
            if (auto p = json->find("proposals"); p != json->end() && (p->is_object() || p->is_array())) quests = p->size();
            // In the JSON form "records" is already a number, while "proposals" is a container
            // whose size is the number of quests.
            if (auto r = json->find("records"); r != json->end() && r->is_number_integer()) records = r->get<long long>();
        }
        host.log(host.translator().tr("rev.sync.done", {{"n", quests}, {"recs", records}}));
    };
    d.result_pages = {"newquests", "woevidence"};
    d.keep_result = true;
    return d;
}

// The argument is a function that gives a function: the outer one runs at launch, the inner one is
// handed to the import for the worker.
OperationDescriptor bugs_operation(std::function<QuestIndexSource()> index) {
    OperationDescriptor d;
    d.name = "bugs";
    // The start text copes with a missing file by showing an empty path, since refusing the start
    // is left to launch.
    d.start_text = [](const Translator&, const OperationArgs& args) {
        return bugs_start_text(args.file.value_or(std::filesystem::path()));
    };
    d.launch = [index = std::move(index)](OperationHost& host,
                                          const OperationArgs& args) -> std::optional<OperationLaunch> {
        if (!args.file) return std::nullopt;
        return bugs_launch(host.paths(), index ? index() : QuestIndexSource{}, *args.file);
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        std::size_t findings = 0;
        if (const auto* value = result.value_as<BugImportResult>()) findings = value->findings.size();
        else if (const Json* json = result.value_as<Json>(); json && json->is_object() && json->contains("findings"))
            findings = (*json)["findings"].size();
        host.log("Bug Collector: " + std::to_string(findings) + " findings");
    };
    d.result_pages = {"bugs"};
    d.keep_result = true;
    return d;
}

// Search settings and review folder are fixed when the handler is made, so later changes to the
// settings do not reach it, unlike the operations, which ask the host at every launch. The default
// file itself is looked up on each run.
JobHandler bug_import_job(const Settings& settings, const Paths& paths, QuestIndexSource index) {
    const FlavorSearch search = flavor_search_from(settings);
    const std::filesystem::path review = review_dir_of(paths);
    return [search, review, index](const OrderedJson&, const JobLog& log) -> OrderedJson {
        BugImportInputs inputs;
        inputs.sv_path = default_bug_sv(search);
        inputs.review_dir = review;
        inputs.index = index;
        inputs.log = log;
        return bug_import_json(run_import(inputs));
    };
}

}  // namespace helmdeck
