#pragma once
// The hub's background operation "dscheck": the update service's check on
// the runner's worker, its steps as progress lines ("datasync: manifest",
// "datasync: download", ...), the result map for the Update Database page.

#include <functional>
#include <memory>

#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

// `service` hands out the hub's one update service (created on first use).
OperationDescriptor datasync_check_operation(std::function<std::shared_ptr<DataSyncService>()> service);

}  // namespace helmdeck
