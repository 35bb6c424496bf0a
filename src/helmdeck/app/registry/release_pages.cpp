// The registry entry of the Release Manager page: what it is handed of the
// hub, and how the hub hands it the results of the "release" operation.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/release/release_page.hpp"
#include "helmdeck/release/release_operation.hpp"

namespace helmdeck {

namespace {

ReleaseServices release_services(HelmdeckApp& hub) {
    ReleaseServices s;
    s.paths = [&hub]() -> const Paths& { return hub.paths(); };
    s.last_release = [&hub] { return hub.last_result_as<ReviewZip>(RELEASE_OPERATION); };
    s.start_pack = [&hub] { return hub.start_release_pack(); };
    s.approval_file = [&hub] { return approval_path(hub.paths()); };
    return s;
}

}  // namespace

void register_release_pages(PageRegistry& registry) {
    PageEntry& release = registry["release"];
    release.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<ReleasePage>(parent, hub, release_services(hub));
    };
    release.on_result[RELEASE_OPERATION] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<ReviewZip>()) static_cast<ReleasePage&>(page).show_result(*value);
    };
}

}  // namespace helmdeck
