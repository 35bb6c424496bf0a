// The registry entry of the Release Manager page: what it is handed of the
// hub, and how the hub hands it the results of the "release" operation.

#include "helmdeck/app/registry/release_pages.hpp"

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/release/release_page.hpp"
#include "helmdeck/release/manifest_operation.hpp"
#include "helmdeck/release/release_operation.hpp"

namespace helmdeck {

namespace {

// The feature's state as the hub holds it.
struct ReleaseFeature {
    // A shared pointer lets whoever took the cache keep it alive independently of this struct,
    // which matters for work that runs off the window thread.
    std::shared_ptr<ManifestCache> manifests = std::make_shared<ManifestCache>();
};

// The page starts its two operations through these callbacks and does not get their outcome back
// from them. Finished results arrive through the handlers registered below, while last_release
// gives the hub's latest stored ReviewZip.
ReleaseServices release_services(HelmdeckApp& hub) {
    ReleaseServices s;
    s.paths = [&hub]() -> const Paths& { return hub.paths(); };
    s.last_release = [&hub] { return hub.last_result_as<ReviewZip>(RELEASE_OPERATION); };
    s.start_pack = [&hub] { return hub.start_release_pack(); };
    s.approval_file = [&hub] { return approval_path(hub.paths()); };
    s.manifest_cache = [&hub] { return release_manifest_cache(hub); };
    s.start_manifest = [&hub] { return hub.start(RELEASE_MANIFEST_OPERATION); };
    return s;
}

}  // namespace

// The hub keeps one ReleaseFeature, so each caller receives the same cache, and what one of them
// puts in is there for the others.
std::shared_ptr<ManifestCache> release_manifest_cache(HelmdeckApp& hub) {
    return hub.feature<ReleaseFeature>([] { return std::make_shared<ReleaseFeature>(); }).manifests;
}

void register_release_pages(PageRegistry& registry) {
    PageEntry& release = registry["release"];
    release.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<ReleasePage>(parent, hub, release_services(hub));
    };
    // value_as gives a null pointer when the result holds another type, and the page then keeps
    // what it shows.
    release.on_result[RELEASE_OPERATION] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<ReviewZip>()) static_cast<ReleasePage&>(page).show_result(*value);
    };
    release.on_result[RELEASE_MANIFEST_OPERATION] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<ReleaseManifest>())
            static_cast<ReleasePage&>(page).show_manifest(*value);
    };
    // The result is ignored, so the page learns that the manifest failed but not why. This entry
    // sets no such handler for RELEASE_OPERATION.
    release.on_failure[RELEASE_MANIFEST_OPERATION] = [](Page& page, const OpResult&) {
        static_cast<ReleasePage&>(page).manifest_failed();
    };
}

}  // namespace helmdeck
