#pragma once
// The hub's background operations that change the game folder: "dsinstall"
// (the checked plan), "dsrollback" (the latest backup) and "dslocal" (the
// player's approved fixes exported as a local pack and installed), each by
// the writer identity taken when it starts, with its log line after a
// success and its result for the Update Database page. A refusal
// (UpdateError) makes the operation fail with the code as its message.

#include <functional>
#include <memory>

#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

class CorrectionStore;

using DataSyncServiceSource = std::function<std::shared_ptr<DataSyncService>()>;

// The result: {installed, backup, dbVersion}; log "Update Database: installed <dbVersion>".
OperationDescriptor datasync_install_operation(DataSyncServiceSource service);
// The result: {restored, dbVersion, newBackup}; log "Update Database: rolled back to <dbVersion>".
OperationDescriptor datasync_rollback_operation(DataSyncServiceSource service);
// `corrections` hands out the hub's correction store. The result: the
// install's with `records`; log "Update Database: local pack installed (<records> fixes)".
OperationDescriptor datasync_local_operation(DataSyncServiceSource service,
                                             std::function<std::shared_ptr<CorrectionStore>()> corrections);

}  // namespace helmdeck
