/*
 * Answers whether a page id is known and builds the table of page entries. default_page_registry()
 * first gives each id an empty entry, then passes the same map by reference to one function per
 * feature, which fills entries in place. Both lookups are linear scans for an exact match, so
 * "routeeditor" is found but "routeeditor_easy" is not.
 */
#include "helmdeck/app/page_registry.hpp"

#include <algorithm>

namespace helmdeck {

bool is_registered_page(std::string_view page_id) {
    return std::find(PAGE_IDS.begin(), PAGE_IDS.end(), page_id) != PAGE_IDS.end();
}

bool has_easy_substitute(std::string_view page_id) {
    return std::find(EASY_PAGE_IDS.begin(), EASY_PAGE_IDS.end(), page_id) != EASY_PAGE_IDS.end();
}

PageRegistry default_page_registry() {
    PageRegistry registry;
    // Pages register their factory and deliveries here as they are built;
    // until then their ids show the placeholder page.
    for (std::string_view id : PAGE_IDS) registry.emplace(std::string(id), PageEntry{});
    register_profile_pages(registry);
    register_world_data_pages(registry);
    register_savedvars_pages(registry);
    register_frame_pages(registry);
    register_route_pages(registry);
    register_online_pages(registry);
    register_discovery_pages(registry);
    register_datasync_pages(registry);
    register_verification_pages(registry);
    register_questsite_pages(registry);
    register_review_pages(registry);
    register_route_maintenance_pages(registry);
    register_release_pages(registry);
    return registry;
}

}  // namespace helmdeck
