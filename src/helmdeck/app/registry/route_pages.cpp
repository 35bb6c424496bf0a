// The registry entries of the personal-route pages and the services they
// are handed of the hub.

#include "helmdeck/app/registry/route_pages.hpp"

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/savedvars/character_import_service.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/frame/version.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/gui/pages/routes/route_builder_page.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/sharing/share_known_quests.hpp"

namespace helmdeck {

namespace {

// What the wire gate runs the repository's tools with, kept alive by the
// validation options that use it.
struct ToolsHolder {
    explicit ToolsHolder(const std::filesystem::path& repo) : tools(repo, runner) {}
    // Must stay declared before tools. Members are constructed in the order of declaration, and
    // the constructor passes runner to tools; destruction runs in reverse, so runner also outlasts
    // tools.
    SystemProcessRunner runner;
    RepoTools tools;
};

}  // namespace

// Serves the route builder, the simple wizard and the share import of the profiles page. Each call
// makes a separate set, whose callbacks refer to the hub and must not be used after it is gone.
RouteServices route_services(HelmdeckApp& hub) {
    RouteServices s;
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("route pages"); };
    s.dialogs = &hub.dialogs();
    s.profiles = [&hub]() -> ProfileStore& { return hub.profile_store(); };
    s.routes = [&hub]() -> RouteStore& { return hub.route_store(); };
    s.game_data = [&hub] { return hub.game_data().refresh(); };
    // Works in two steps: the caller gives a snapshot and gets back a lookup bound to it. The
    // lookup holds the snapshot by shared pointer, so all quests asked through it are judged by
    // the same game data, even if a refresh happens in between.
    s.sides = [&hub](const std::shared_ptr<const GameDataSnapshot>& gd) -> SidesLookup {
        CorrectionService* corrections = &hub.corrections();
        return [corrections, gd](QuestId qid) { return corrections->sides_for(qid, gd); };
    };
    // One scanner for the window keeps the per-quest facts between scans.
    auto scanner = std::make_shared<RecommendationScanner>();
    s.scan = [&hub, scanner](const PersonalProfile& profile, const std::vector<QuestId>& route) {
        // One snapshot is taken for the whole scan and given to both the pins and the scanner, so
        // the two cannot work from different game data.
        const auto gd = hub.game_data().refresh();
        ScanInputs inputs;
        inputs.route_qids = route;
        // Imported progress and approved pins are left out when they cannot be read.
        std::optional<LinkedProgress> progress;
        try {
            progress = character_imports(hub).progress_for(profile.profile_id);
        } catch (const std::exception& e) {
            hub.log("Imported progress unavailable: " + describe_exception(e));
        }
        std::optional<ApprovedPins> pins;
        // A try block of its own, so that unreadable progress does not also cost the scan its
        // pins, and the other way round.
        try {
            pins = hub.corrections().approved_pins(gd);
        } catch (const std::exception& e) {
            hub.log("Approved locations unavailable: " + describe_exception(e));
        }
        // The inputs only borrow: they point at the local optionals above, which must therefore
        // stay in scope until scan has returned. An empty optional becomes a null pointer, which
        // stands for "not available".
        inputs.wow_progress = progress ? &*progress : nullptr;
        inputs.overlay = pins ? &*pins : nullptr;
        // The program-wide index as far as it is built (never built here).
        inputs.official_coverage = hub.official_coverage();
        return scanner->scan(profile, gd, inputs);
    };
    s.coverage_ready = [&hub] { return hub.request_official_coverage(); };
    s.after_operation = [&hub](QObject* context, std::function<void()> done) {
        // The connection is returned so the caller can end it early; otherwise it ends with the
        // context object. Name and outcome are ignored, so done runs after each routed operation,
        // failed ones included, and has to decide for itself whether anything changed.
        return QObject::connect(&hub, &HelmdeckApp::operation_routed, context,
                                [&hub, done = std::move(done)](const QString&, bool) {
                                    run_action(hub.failure_outlet(), "after an operation", done);
                                });
    };
    s.validation = [&hub](const std::shared_ptr<const GameDataSnapshot>& gd) {
        auto holder = std::make_shared<ToolsHolder>(hub.paths().repo_root);
        WireGate gate = normalizer_wire_gate(holder->tools);
        ValidationOptions options;
        options.resolver = hub.corrections().resolver(gd);
        // The gate was made from tools that live inside holder, so the wrapper captures holder
        // along with it. Storing the bare gate would let the tools be destroyed when this function
        // returns, before the first validation uses them.
        options.wire_gate = [holder, gate](const RouteMeta& meta, const std::string& payload) {
            return gate(meta, payload);
        };
        return options;
    };
    s.known_quests = [&hub] {
        // The named pointer keeps the snapshot alive while default_known_quests works on the
        // reference to it.
        const auto gd = hub.game_data().refresh();
        return default_known_quests(*gd, &hub.corrections().store());
    };
    s.addons_dir = [&hub] {
        // A setting that is not set becomes an empty hint, so detect_addons_dir is called even
        // when neither folder is configured.
        const AddonsFolderHints hints{hub.settings().get(setting::wow_addons_path).value_or(""),
                                      hub.settings().get(setting::wow_dir).value_or("")};
        return detect_addons_dir(hints);
    };
    // The process table is made inside the call, so the question is put afresh each time. This
    // callback does not need the hub.
    s.game_running = [] {
        const ProcfsProcessTable processes;
        return wow_is_running(process_list_source(processes));
    };
    s.app_version = pkg_version();
    // Like the version above, the folders are values fixed when the services are built, not
    // callbacks. A page made earlier keeps the ones it was given.
    s.folders = MapFolders::from_paths(hub.paths());
    return s;
}

void register_route_pages(PageRegistry& registry) {
    PageEntry& builder = registry["routebuilder"];
    builder.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<RouteBuilderPage>(parent, hub, route_services(hub));
    };
    // Asked by the review pages after a saved correction.
    builder.actions["refresh_map_route"] = [](Page& page) { static_cast<RouteBuilderPage&>(page).refresh_map_route(); };
}

}  // namespace helmdeck
