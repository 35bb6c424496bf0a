// The registry entry of the Bug Collector page: what it is handed of the
// hub, and how the hub hands it the results of the "bugs" operation.

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/bugs/bugs_page.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/evidence/evidence_operations.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

namespace {

BugsServices bugs_services(HelmdeckApp& hub) {
    BugsServices s;
    s.review_dir = review_dir_of(hub.paths());
    s.last_result = [&hub] { return hub.last_result_as<BugImportResult>("bugs"); };
    s.start_import = [&hub](const std::filesystem::path& sv) { return hub.start_bug_import(sv); };
    s.default_sv = [&hub] { return default_bug_sv(flavor_search_from(hub.settings())); };
    s.open_url = system_browser();
    return s;
}

}  // namespace

void register_savedvars_pages(PageRegistry& registry) {
    PageEntry& bugs = registry["bugs"];
    bugs.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<BugsPage>(parent, hub, bugs_services(hub));
    };
    bugs.on_result["bugs"] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<BugImportResult>()) static_cast<BugsPage&>(page).show_result(*value);
    };
}

}  // namespace helmdeck
