/*
 * Builds the descriptors of three background operations that update, restore or locally extend the
 * database. Each builder takes the shared parts from base, then adds a launch step and a success
 * handler. The launch step fetches its collaborators and the user's identity and packs them into a
 * job; the job's JSON result later reaches the success handler, which picks one member out of it
 * for the log line.
 */
#include "helmdeck/datasync/service/install_operations.hpp"

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/platform/identity.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

// The member of the result map, null when absent (written "None").
OrderedJson member_of(const OpResult& result, const char* key) {
    const auto* value = result.value_as<OrderedJson>();
    // A result of another type or a non-object also gives null, so a success handler can log
    // without checking first.
    if (!value || !value->is_object()) return nullptr;
    const auto it = value->find(key);
    return it == value->end() ? OrderedJson(nullptr) : *it;
}

// The lambda keeps the bare pointers detail and log_line, not copies, so callers must pass text
// that outlives the descriptor, as the string literals below do.
OperationDescriptor base(const char* name, const char* detail, const char* log_line) {
    OperationDescriptor d;
    d.name = name;
    d.start_text = [detail, log_line](const Translator&, const OperationArgs&) {
        return OperationStartText{"Update Database", detail, log_line};
    };
    d.result_pages = {"dbupdate"};
    return d;
}

}  // namespace

OperationDescriptor datasync_install_operation(DataSyncServiceSource service) {
    OperationDescriptor d = base("dsinstall", "installing\u2026", "Update Database: install started");
    d.launch = [service = std::move(service)](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        // The captures are evaluated when launch is called, not when the job runs, so the job
        // works with the service and identity of that moment. Its shared pointer keeps the service
        // alive until the job is destroyed.
        return OperationLaunch{[updates = service(), by = user_id()](OperationRunner&) -> std::any {
                                   return updates->install(std::nullopt, by).to_json();
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        host.log("Update Database: installed " + value_text(member_of(result, "dbVersion")));
    };
    return d;
}

OperationDescriptor datasync_rollback_operation(DataSyncServiceSource service) {
    OperationDescriptor d = base("dsrollback", "rolling back\u2026", "Update Database: rollback started");
    d.launch = [service = std::move(service)](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        return OperationLaunch{[updates = service(), by = user_id()](OperationRunner&) -> std::any {
                                   return updates->rollback(std::nullopt, by).to_json();
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        host.log("Update Database: rolled back to " + value_text(member_of(result, "dbVersion")));
    };
    return d;
}

OperationDescriptor datasync_local_operation(DataSyncServiceSource service,
                                             std::function<std::shared_ptr<CorrectionStore>()> corrections) {
    OperationDescriptor d =
        base("dslocal", "exporting fixes\u2026", "Update Database: local corrections export started");
    d.launch = [service = std::move(service),
                corrections = std::move(corrections)](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        // The correction store is fetched at launch as well and held by the job. It is
        // dereferenced unchecked, so the source must not return null.
        return OperationLaunch{
            [updates = service(), store = corrections(), by = user_id()](OperationRunner&) -> std::any {
                // The export comes before the install, so if it throws, the install is not
                // attempted.
                const LocalPackExport exported = updates->export_local_pack(*store);
                OrderedJson result = updates->install_local_pack(std::nullopt, by).to_json();
                // The record count is known only from the export, so it is added to the install's
                // result here for the success handler to read back.
                result["records"] = exported.records;
                return result;
            },
            {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        host.log("Update Database: local pack installed (" + value_text(member_of(result, "records")) + " fixes)");
    };
    return d;
}

}  // namespace helmdeck
