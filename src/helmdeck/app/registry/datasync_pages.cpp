// The registry entry of the Update Database page: what it is handed of the
// hub (the one update service, the settings, the one start, the last
// candidate pass, the discovery journal's last scan, the correction
// records, the provider status) and how the hub hands it the results of
// "dscheck", "dsinstall", "dsrollback", "dslocal", "prepare" and the
// snapshot import.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/discovery/journal/discovery_state.hpp"
#include "helmdeck/gui/pages/datasync/db_update_page.hpp"
#include "helmdeck/gui/pages/datasync/db_update_texts.hpp"
#include "helmdeck/online/snapshot_import_operation.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"

namespace helmdeck {

namespace {

DbUpdateServices db_update_services(HelmdeckApp& hub) {
    DbUpdateServices s;
    s.datasync = [&hub] { return hub.datasync_shared(); };
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("update database fields"); };
    s.start = [&hub](const std::string& name, const OperationArgs& args) { return hub.start(name, args); };
    s.scan_offered = static_cast<bool>(hub.services().prepare_candidates);
    s.last_pass = [&hub] { return hub.last_result_as<PrepareResult>("prepare"); };
    s.journal_scan = [state_dir = hub.paths().state_dir] {
        return summary_of_journal_scan(DiscoveryState(discovery_state_path(state_dir)).data);
    };
    s.corrections = [&hub] { return hub.corrections().store().records(); };
    s.provider_status = [&hub] {
        return hub.services().provider_status ? hub.services().provider_status() : std::vector<Json>{};
    };
    s.show_page = [&hub](const std::string& page_id) { hub.show_page(page_id); };
    return s;
}

// The operation's value as a result map (an empty object when it holds none).
OrderedJson result_map(const OpResult& result) {
    if (const auto* ordered = result.value_as<OrderedJson>()) return *ordered;
    if (const auto* plain = result.value_as<Json>()) return OrderedJson::parse(plain->dump());
    return OrderedJson::object();
}

DbUpdatePage& db_page(Page& page) { return static_cast<DbUpdatePage&>(page); }

}  // namespace

void register_datasync_pages(PageRegistry& registry) {
    PageEntry& entry = registry["dbupdate"];
    entry.factory = [](QWidget* parent, HelmdeckApp& hub) -> Page* {
        return make_page<DbUpdatePage>(parent, hub, db_update_services(hub));
    };
    entry.on_result["dscheck"] = [](Page& page, const OpResult& result) { db_page(page).show_check(result_map(result)); };
    entry.on_result["dsinstall"] = [](Page& page, const OpResult& result) { db_page(page).show_install(result_map(result)); };
    entry.on_result["dsrollback"] = [](Page& page, const OpResult& result) { db_page(page).show_rollback(result_map(result)); };
    entry.on_result["dslocal"] = [](Page& page, const OpResult& result) { db_page(page).show_local(result_map(result)); };
    for (const char* name : {"dscheck", "dsinstall", "dsrollback", "dslocal"})
        entry.on_failure[name] = [](Page& page, const OpResult& result) {
            db_page(page).show_check(OrderedJson::parse(failed_check_record(result).dump()));
        };
    entry.on_result["prepare"] = [](Page& page, const OpResult& result) {
        db_page(page).show_scan_result(result.value_as<PrepareResult>());
    };
    entry.on_result[SNAPSHOT_IMPORT_OPERATION] = [](Page& page, const OpResult& result) {
        db_page(page).show_import(result_map(result));
    };
}

}  // namespace helmdeck
