// The registry entry of the verification page: what it is handed of the
// hub, and how the hub hands it the results of "verify99" and
// "playable_export".

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gui/pages/verification/verify99_page.hpp"
#include "helmdeck/verification/verify_operation.hpp"

namespace helmdeck {

namespace {

Verify99Services verify99_services(HelmdeckApp& hub) {
    Verify99Services s;
    s.staging = hub.paths().staging_dir;
    s.start_verify = [&hub](bool online) { return hub.start_verify99(online); };
    s.start_export = [&hub] { return hub.start("playable_export"); };
    return s;
}

}  // namespace

void register_verification_pages(PageRegistry& registry) {
    PageEntry& page = registry["verify99"];
    page.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<Verify99Page>(parent, hub, verify99_services(hub));
    };
    page.on_result["verify99"] = [](Page& p, const OpResult& result) {
        if (const auto* value = result.value_as<verification::Verify99Result>())
            static_cast<Verify99Page&>(p).verify_done(value->view);
    };
    page.on_result["playable_export"] = [](Page& p, const OpResult& result) {
        if (const std::optional<Json> value = json_value(result.value)) static_cast<Verify99Page&>(p).export_done(*value);
    };
}

}  // namespace helmdeck
