// The registry entries of the quest and world data pages: the quest cache
// page and the world map page, what each is handed of the hub, and how the
// hub hands them their operations' results.

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/maps/world_map_page.hpp"
#include "helmdeck/gui/pages/questcache/wow_cache_page.hpp"
#include "helmdeck/questcache/scan_operation.hpp"

namespace helmdeck {

namespace {

WowCacheServices wow_cache_services(HelmdeckApp& hub) {
    WowCacheServices s;
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("quest cache path"); };
    s.start_scan = [&hub] { hub.start_wdb_scan(); };
    s.last_result = [&hub] { return hub.last_result_as<WdbScanResult>("wdb"); };
    return s;
}

WorldMapServices world_map_services(HelmdeckApp& hub) {
    WorldMapServices s;
    // The hub's one cache of the canonical data; it reloads by itself when
    // the repository's files change.
    s.game_data = [&hub] { return hub.game_data().refresh(); };
    s.corrections = [&hub]() -> CorrectionService& { return hub.corrections(); };
    s.folders = MapFolders::from_paths(hub.paths());
    s.reports_dir = hub.paths().reports_dir;
    // The game folder of the settings first, then the standard client folders.
    s.client_available = [&hub] {
        std::optional<std::filesystem::path> configured;
        if (auto dir = hub.settings().get(setting::wow_dir); dir && !dir->empty()) configured = *dir;
        return client_available(configured).has_value();
    };
    s.start_extract = [&hub] { return hub.start("mapextract"); };
    return s;
}

}  // namespace

void register_world_data_pages(PageRegistry& registry) {
    PageEntry& cache = registry["wowcache"];
    cache.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<WowCachePage>(parent, hub, wow_cache_services(hub));
    };
    cache.on_result["wdb"] = [](Page& page, const OpResult& result) {
        static_cast<WowCachePage&>(page).show_results(result.value_as<WdbScanResult>());
    };

    PageEntry& map = registry["map"];
    map.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<WorldMapPage>(parent, hub, world_map_services(hub));
    };
    map.on_result["mapextract"] = [](Page& page, const OpResult& result) {
        static_cast<WorldMapPage&>(page).map_extract_done(json_value(result.value).value_or(Json::object()));
    };
    map.on_failure["mapextract"] = [](Page& page, const OpResult&) {
        static_cast<WorldMapPage&>(page).map_extract_failed();
    };
}

}  // namespace helmdeck
