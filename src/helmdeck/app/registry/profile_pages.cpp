// The registry entries of the profile pages: the profiles page
// ("myprofiles") with its import-from-game dialog, and the simple route
// wizard (the simple-mode substitute of "routebuilder"), and what each is
// handed of the hub.

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/app/registry/route_pages.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/pages/easyroute/easy_route_page.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/savedvars/character_import_service.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

namespace {

// Everything callable here captures the hub by reference, so the hub has to outlive the returned
// struct and any copies of it. Settings and dialogs are handed over as plain pointers taken now,
// while the stores are looked up again at each call.
ImportServices import_services(HelmdeckApp& hub) {
    ImportServices s;
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("character import"); };
    s.dialogs = &hub.dialogs();
    s.log = [&hub](const std::string& line) { hub.log(line); };
    s.profiles = [&hub]() -> ProfileStore& { return hub.profile_store(); };
    s.routes = [&hub]() -> RouteStore& { return hub.route_store(); };
    // This, save_imports and progress_for all go through character_imports, so the dialog reads
    // and writes the same service that the scan in route_services takes its progress from.
    s.imports = [&hub]() -> CharacterImports& { return character_imports(hub).imports(); };
    s.save_imports = [&hub] { character_imports(hub).save(); };
    s.progress_for = [&hub](const std::string& profile_id) { return character_imports(hub).progress_for(profile_id); };
    s.start_scan = [&hub](const std::optional<std::filesystem::path>& folder) {
        return hub.start_wowimport_scan(folder);
    };
    // The search is built from the settings at each call, so a folder changed in the settings
    // counts from the next call on.
    s.client_folders = [&hub] { return find_wow_flavors(flavor_search_from(hub.settings())); };
    // The continuation route's scan: the character's progress and the
    // official coverage as far as it is built; no route, no approved pins.
    auto scanner = std::make_shared<RecommendationScanner>();
    // The scanner is captured by value as a shared pointer: it lives as long as some copy of this
    // callback, and each of those copies uses the same scanner. Capturing the local by reference
    // would leave a dead variable once import_services returns.
    s.recommend = [&hub, scanner](const PersonalProfile& profile, const LinkedProgress* progress) {
        ScanInputs inputs;
        inputs.wow_progress = progress;
        inputs.official_coverage = hub.official_coverage();
        return scanner->scan(profile, hub.game_data().refresh(), inputs);
    };
    s.show_page = [&hub](const std::string& page_id) { hub.show_page(page_id); };
    s.now = [&hub] { return hub.now(); };
    return s;
}

ProfilesServices profiles_services(HelmdeckApp& hub) {
    ProfilesServices s;
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("profiles"); };
    s.profiles = [&hub]() -> ProfileStore& { return hub.profile_store(); };
    s.routes = [&hub]() -> RouteStore& { return hub.route_store(); };
    s.zone_names = [&hub] {
        std::vector<std::string> names;
        try {
            for (const auto& [id, name] : hub.game_data().refresh()->zones.u2n.ordered()) names.push_back(name);
        } catch (const std::exception&) {
            // Without readable game data the zone choice offers only the empty entry.
        }
        return names;
    };
    // The dialog reports the imported route draft, but the page is told only that something was
    // imported, so the adapter below drops the draft. The callback may be empty, hence the test
    // before it is called. Each opening gets its own set of route services.
    s.open_share_import = [&hub](QWidget* parent, const std::optional<std::string>& preferred,
                                 std::function<void()> imported) {
        open_share_import(parent, hub.theme(), hub.translator(), route_services(hub),
                          [imported = std::move(imported)](const RouteDraft&) {
                              if (imported) imported();
                          },
                          preferred);
    };
    s.import = import_services(hub);
    return s;
}

// The wizard receives the complete route services of the full builder as one member, so a change
// in route_services reaches both pages. Only the objectives lookup and the page switch are added
// here.
EasyRouteServices easy_route_services(HelmdeckApp& hub) {
    EasyRouteServices s;
    s.route = route_services(hub);
    s.objectives = [&hub](QuestId qid) { return hub.corrections().objectives_for(qid); };
    s.show_page = [&hub](const std::string& page_id) { hub.show_page(page_id); };
    return s;
}

}  // namespace

CharacterImportService& character_imports(HelmdeckApp& hub) {
    return hub.feature<CharacterImportService>(
        [&hub] { return std::make_shared<CharacterImportService>(imports_path(hub.paths().state_dir)); });
}

// Nothing is built here: the registry receives factories and handlers, and the hub reaches them
// when a factory is called. That is why the lambdas capture nothing.
void register_profile_pages(PageRegistry& registry) {
    PageEntry& profiles = registry["myprofiles"];
    profiles.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<ProfilesPage>(parent, hub, profiles_services(hub));
    };
    // The cast is unchecked. It holds because the factory of this entry makes a ProfilesPage; a
    // factory that made another page type would turn this and both scan handlers into undefined
    // behaviour.
    profiles.actions[IMPORT_WOW_ACTION] = [](Page& page) { static_cast<ProfilesPage&>(page).import_wow(); };
    // A result without a CharacterScanResult still reaches the page, as an empty list of readings,
    // so the page hears of the end of the scan either way.
    profiles.on_result["wowimport_scan"] = [](Page& page, const OpResult& result) {
        const CharacterScanResult* scan = result.value_as<CharacterScanResult>();
        static_cast<ProfilesPage&>(page).wow_scan_done(scan ? scan->readings : std::vector<CharacterReading>{});
    };
    profiles.on_failure["wowimport_scan"] = [](Page& page, const OpResult& result) {
        static_cast<ProfilesPage&>(page).wow_scan_failed(failed_scan_record(result)["__error__"].get<std::string>());
    };

    // This sets only the easy_factory of an entry whose factory register_route_pages sets. Each
    // registration fills its own field of the shared entry, so neither overwrites the other.
    registry["routebuilder"].easy_factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<EasyRoutePage>(parent, hub, easy_route_services(hub));
    };
}

}  // namespace helmdeck
