#include "helmdeck/app/page_registry.hpp"

#include <algorithm>

namespace helmdeck {

namespace {

struct ResultPages {
    std::string_view operation;
    std::array<std::string_view, 2> pages;  // empty views are unused
};

// The pages that show each operation's result ("jobs" refreshes the log
// page's job table instead, "whfetch" goes to its import dialog).
constexpr std::array<ResultPages, 16> RESULT_PAGES = {{
    {"wdb", {"wowcache", {}}},
    {"prepare", {"evidence", "dbupdate"}},
    {"rebuild", {"routes", {}}},
    {"validate", {"testlab", {}}},
    {"tests", {"testlab", {}}},
    {"bugs", {"bugs", {}}},
    {"release", {"release", {}}},
    {"wowimport_scan", {"myprofiles", {}}},
    {"dscheck", {"dbupdate", {}}},
    {"dsinstall", {"dbupdate", {}}},
    {"dsrollback", {"dbupdate", {}}},
    {"dslocal", {"dbupdate", {}}},
    {"mapextract", {"map", {}}},
    {"locations", {"newquests", "woevidence"}},
    {"verify99", {"verify99", {}}},
    {"playable_export", {"verify99", {}}},
}};

}  // namespace

bool is_registered_page(std::string_view page_id) {
    return std::find(PAGE_IDS.begin(), PAGE_IDS.end(), page_id) != PAGE_IDS.end();
}

bool has_easy_substitute(std::string_view page_id) {
    return std::find(EASY_PAGE_IDS.begin(), EASY_PAGE_IDS.end(), page_id) != EASY_PAGE_IDS.end();
}

std::vector<std::string_view> result_pages(std::string_view operation) {
    std::vector<std::string_view> out;
    for (const ResultPages& r : RESULT_PAGES)
        if (r.operation == operation)
            for (std::string_view p : r.pages)
                if (!p.empty()) out.push_back(p);
    return out;
}

PageRegistry default_page_registry() {
    PageRegistry registry;
    // Pages register their factory and deliveries here as they are built;
    // until then their ids show the placeholder page.
    for (std::string_view id : PAGE_IDS) registry.emplace(std::string(id), PageEntry{});
    return registry;
}

}  // namespace helmdeck
