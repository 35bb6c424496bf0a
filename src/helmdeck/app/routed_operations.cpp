// Operations whose work later services provide. Until a service lands, its
// operation can only be started through the hub's general start (by a page
// or a test); its routing and success log line are fixed here, and the
// descriptor moves beside its feature with the service. Every operation has
// its service now, so the table is empty.

#include "helmdeck/app/operation_table.hpp"

namespace helmdeck {

OperationTable routed_only_operations() { return {}; }

}  // namespace helmdeck
