#pragma once
// The page registry of the window: every page id in the order of the rail's
// full list and of the page-building self-check, the class that shows it
// (none while that page is not built yet: the placeholder page shows it),
// the simple-mode substitutes and how each page is handed the results of
// the operations that name it (see app/operation_table.hpp).
//
// A page author registers a page by filling its entry in one of the
// registry files of app/registry/ (called by `default_page_registry()`,
// page_registry.cpp): the factory, which is handed the hub and gives the
// page the services it takes of it, and for each operation whose result the
// page shows a delivery that casts the page to its own class and calls its
// method.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/gui/pages/page.hpp"

namespace helmdeck {

// Page ids in registry order.
inline constexpr std::array<std::string_view, 22> PAGE_IDS = {
    "home",     "myprofiles", "routebuilder", "map",       "overview", "online",  "wowcache", "newquests",
    "woevidence", "verify99", "dbupdate",     "conflicts", "evidence", "waypoints", "routeeditor", "routes",
    "testlab",  "bugs",       "release",      "backup",    "log",      "settings",
};

// The page ids that have a simple-mode substitute, shown under "<id>_easy".
inline constexpr std::array<std::string_view, 2> EASY_PAGE_IDS = {"routeeditor", "routebuilder"};
inline constexpr std::string_view EASY_SUFFIX = "_easy";

bool is_registered_page(std::string_view page_id);
bool has_easy_substitute(std::string_view page_id);

class HelmdeckApp;

// Builds a page against the hub; a failure while building reaches the caller.
using HubPageFactory = std::function<Page*(QWidget* parent, HelmdeckApp& hub)>;

// Hands a finished operation's result to a built page.
using ResultDelivery = std::function<void(Page& page, const OpResult& result)>;

struct PageEntry {
    HubPageFactory factory;       // none: the placeholder page
    HubPageFactory easy_factory;  // the simple-mode substitute; none: the placeholder page
    // Operation name -> delivery of a successful result.
    std::map<std::string, ResultDelivery, std::less<>> on_result;
    // Operation name -> delivery of a failed result (the pages that show failures themselves).
    std::map<std::string, ResultDelivery, std::less<>> on_failure;
    // Action name -> what the hub asks of the built page on behalf of
    // another part of the program (HelmdeckApp::act_on_page): the log
    // page's "refresh_jobs", the profiles page's "import_wow".
    std::map<std::string, std::function<void(Page& page)>, std::less<>> actions;
    // Asked when the window is about to close, built page or not (the
    // route editor's entry: an override ledger with unsaved changes); false
    // keeps the window open.
    std::function<bool(HelmdeckApp& hub)> before_close;
};

using PageRegistry = std::map<std::string, PageEntry, std::less<>>;

// The program's registry: one entry per page id of PAGE_IDS.
PageRegistry default_page_registry();

// The registry files of app/registry/, one per feature's pages.
// Fills the entries of the profile pages and the simple route wizard (profile_pages.cpp).
void register_profile_pages(PageRegistry& registry);

// Fills the entries of the quest and world data pages (world_data_pages.cpp).
void register_world_data_pages(PageRegistry& registry);

// Fills the entry of the Bug Collector page (savedvars_pages.cpp).
void register_savedvars_pages(PageRegistry& registry);
// Fills the entry of the Release Manager page (release_pages.cpp).
void register_release_pages(PageRegistry& registry);
// Fills the entries of the personal-route pages (route_pages.cpp).
void register_route_pages(PageRegistry& registry);
// Fills the entries of the online pages (online_pages.cpp).
void register_online_pages(PageRegistry& registry);
// Fills the entry of the verification page (verification_pages.cpp).
void register_verification_pages(PageRegistry& registry);
// app/registry/questsite_pages.cpp: the Waypoint Studio page.
void register_questsite_pages(PageRegistry& registry);

// Fills the entry of the Evidence page (discovery_pages.cpp).
void register_discovery_pages(PageRegistry& registry);
// Fills the entry of the Update Database page (datasync_pages.cpp).
void register_datasync_pages(PageRegistry& registry);

// Fills the entries of the review pages of new quests and WoW evidence (review_pages.cpp).
void register_review_pages(PageRegistry& registry);

// Fills the entries of the route maintenance pages (route_maintenance_pages.cpp).
void register_route_maintenance_pages(PageRegistry& registry);

// Fills the entries of the frame's own pages (frame_pages.cpp).
void register_frame_pages(PageRegistry& registry);

}  // namespace helmdeck
