// The registry entries of the Review New Quests page and the WoW evidence
// inbox: what they are handed of the hub, how the results of the "locations"
// operation reach them, and the community outbox of the window.

#include "helmdeck/app/registry/review_pages.hpp"
#include "helmdeck/app/registry/questsite_pages.hpp"

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/gui/pages/review/wo_evidence_page.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/platform/identity.hpp"
#include "helmdeck/questcache/scan_operation.hpp"

namespace helmdeck {

namespace {

ObservationServices observation_services(HelmdeckApp& hub) {
    ObservationServices s;
    s.optin = [&hub] { return hub.settings().get(setting::community_optin); };
    // The setting is changed before the save, since the save writes what the settings hold at that
    // moment. The text passed to it only names the occasion.
    s.store_optin = [&hub](bool optin) {
        hub.settings().set(setting::community_optin, optin);
        hub.save_settings_quietly("community_optin");
    };
    // The choice comes in as an argument and the stored setting is not read here, so a submission
    // follows what the caller passes even if store_optin was not called before.
    s.submit = [&hub](const OrderedJson& obs, bool optin) { return community_outbox(hub).submit(obs, optin); };
    return s;
}

// The staging folder is copied as a path when the services are built. The other members are
// callbacks that ask the hub at each call, so the page sees the state of that moment.
ReviewServices review_services(HelmdeckApp& hub) {
    ReviewServices s;
    s.staging = hub.paths().staging_dir;
    s.last_prepare = [&hub] { return hub.last_result_as<PrepareResult>("prepare"); };
    s.corrections = [&hub]() -> CorrectionService& { return hub.corrections(); };
    // Only an object under "installed" counts. A journal of {"installed": {...}} gives that
    // object, while a missing key, {"installed": null} or a journal that cannot be read gives
    // nullopt. The object is returned by value because the journal is local to this call.
    s.installed = [&hub]() -> std::optional<OrderedJson> {
        try {
            const OrderedJson journal = hub.datasync_shared()->journal();
            auto it = journal.find("installed");
            if (it != journal.end() && it->is_object()) return *it;
        } catch (const std::exception&) {
            // No update journal: nothing released.
        }
        return std::nullopt;
    };
    s.busy = [&hub] { return hub.busy(); };
    s.start_prepare = [&hub](const std::string& trigger) { hub.start_prepare_candidates(trigger); };
    s.start_location_sync = [&hub] { hub.start_location_sync(); };
    s.preset = [&hub] { return hub.settings().get(setting::rev_filter_preset); };
    s.store_preset = [&hub](const std::string& code) {
        hub.settings().set(setting::rev_filter_preset, code);
        hub.save_settings_quietly("rev_filter_preset");
    };
    s.autoscan = [&hub] { return hub.settings().get(setting::discovery_autoscan); };
    // With no "wdb" result held by the hub the answer is nullopt, so the page can tell a missing
    // scan from a build number.
    s.wdb_build = [&hub]() -> std::optional<std::int64_t> {
        if (const auto* scan = hub.last_result_as<WdbScanResult>("wdb")) return scan->wdb_build;
        return std::nullopt;
    };
    s.verify = [&hub] { return verify_services(hub); };
    s.observation = [&hub] { return observation_services(hub); };
    // Both strings must match the registration in register_route_pages, which files this action
    // under the "routebuilder" entry. The compiler does not check the pair.
    s.refresh_route_map = [&hub] { hub.act_on_page("routebuilder", "refresh_map_route"); };
    return s;
}

WoEvidenceServices evidence_services(HelmdeckApp& hub) {
    WoEvidenceServices s;
    s.staging = hub.paths().staging_dir;
    s.endpoints = [&hub]() -> std::shared_ptr<const EndpointMap> {
        const auto snapshot = hub.game_data().refresh();
        // This is the aliasing constructor of shared_ptr: the pointer leads to the endpoints
        // member but shares ownership of the whole snapshot. The map therefore stays valid for as
        // long as the page holds it, even after a later refresh yields another snapshot.
        return std::shared_ptr<const EndpointMap>(snapshot, &snapshot->endpoints);
    };
    s.busy = [&hub] { return hub.busy(); };
    s.start_location_sync = [&hub] { hub.start_location_sync(); };
    s.verify = [&hub] { return verify_services(hub); };
    return s;
}

}  // namespace

ObservationOutbox& community_outbox(HelmdeckApp& hub) {
    return hub.feature<ObservationOutbox>([&hub] { return std::make_shared<ObservationOutbox>(hub.paths()); });
}

// Built anew for each caller: the review page, the evidence inbox and the Waypoint Studio each get
// their own set over the same hub. The corrections service is passed as a pointer, so the hub must
// outlive the editor that uses it.
VerifyServices verify_services(HelmdeckApp& hub) {
    VerifyServices s;
    s.corrections = &hub.corrections();
    s.game_data = [&hub]() -> std::shared_ptr<const GameDataSnapshot> { return hub.game_data().refresh(); };
    // The map folders are worked out once, as the lambda is made, and stored in it. Later calls
    // only look up the given map id in them.
    s.map_image = [folders = MapFolders::from_paths(hub.paths())](std::int64_t map_id) {
        return map_image_path(folders, map_id);
    };
    // A copy of the path, which both lambdas copy again, so that neither verdict nor proposal
    // lookups need the hub.
    const std::filesystem::path staging = hub.paths().staging_dir;
    s.advisory = [staging](QuestId qid) { return verdict_for(qid, staging); };
    s.proposal = [staging](QuestId qid) { return proposal_for(qid, staging); };
    s.open_url = system_browser();
    s.user_id = [] { return user_id(); };
    // The way back into the import feature: the editor passes itself, import_editor_of wraps it,
    // and the dialog opens over that wrapper. The Studio page in turn builds its editors with
    // verify_services, so the two features call each other, but only when a callback runs and not
    // while the services are built.
    s.open_import = [&hub](QuestVerifyDialog& editor) { open_wowhead_import(hub, import_editor_of(editor)); };
    return s;
}

void register_review_pages(PageRegistry& registry) {
    PageEntry& review = registry["newquests"];
    review.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<ReviewQuestsPage>(parent, hub, review_services(hub));
    };
    review.on_result["locations"] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<LocationSyncResult>())
            static_cast<ReviewQuestsPage&>(page).location_sync_done(*value);
    };
    PageEntry& inbox = registry["woevidence"];
    inbox.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<WoEvidencePage>(parent, hub, evidence_services(hub));
    };
    // The "locations" operation has a handler in both entries because each casts to its own page
    // class. One handler shared by the two would cast one of the pages to the wrong type.
    inbox.on_result["locations"] = [](Page& page, const OpResult& result) {
        if (const auto* value = result.value_as<LocationSyncResult>())
            static_cast<WoEvidencePage&>(page).location_sync_done(*value);
    };
}

}  // namespace helmdeck
