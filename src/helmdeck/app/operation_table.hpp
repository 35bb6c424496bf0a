#pragma once
// The hub's table of background operations: one descriptor per operation
// name (see frame/operation_descriptor.hpp). The hub starts, routes and logs
// every operation through this table.

#include <any>
#include <optional>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class HelmdeckApp;

// The program's table, for the hub `hub`.
OperationTable hub_operation_table(HelmdeckApp& hub);

// The operations whose work a service of a later subsystem provides (their
// start comes with that service): their routing and success log lines.
OperationTable routed_only_operations();

// The regression suite (CTest over `suite`, the build folder).
OperationDescriptor test_suite_operation(std::filesystem::path suite);

// A JSON-shaped operation value, or none.
std::optional<Json> json_value(const std::any& value);

}  // namespace helmdeck
