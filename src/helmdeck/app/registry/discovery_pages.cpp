// The registry entry of the Evidence page and what it is handed of the hub:
// the last candidate pass of this run and the start of a manual pass; every
// successful "prepare" reaches the built page.

#include "helmdeck/app/registry/discovery_pages.hpp"

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gui/pages/discovery/evidence_page.hpp"

namespace helmdeck {

DiscoveryState* discovery_state(HelmdeckApp& hub) {
    return hub.services().discovery_state ? &hub.services().discovery_state() : nullptr;
}

const PrepareResult* last_prepare(const HelmdeckApp& hub) { return hub.last_result_as<PrepareResult>("prepare"); }

namespace {

EvidencePageServices evidence_services(HelmdeckApp& hub) {
    EvidencePageServices s;
    s.last_prepare = [&hub] { return last_prepare(hub); };
    s.start_prepare = [&hub] { hub.start_prepare_candidates("manual"); };
    return s;
}

}  // namespace

void register_discovery_pages(PageRegistry& registry) {
    PageEntry& evidence = registry["evidence"];
    evidence.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<EvidencePage>(parent, hub, evidence_services(hub));
    };
    evidence.on_result["prepare"] = [](Page& page, const OpResult& result) {
        static_cast<EvidencePage&>(page).refresh_from_result(result.value_as<PrepareResult>());
    };
}

}  // namespace helmdeck
