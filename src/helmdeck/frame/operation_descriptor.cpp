/*
 * Looks up operations by name in the hub's table and turns an operation's untyped result into
 * JSON.
 */
#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

const OperationDescriptor* find_operation(const OperationTable& table, std::string_view name) {
    for (const OperationDescriptor& d : table)
        if (d.name == name) return &d;
    return nullptr;
}

std::optional<Json> json_value(const std::any& value) {
    if (const Json* j = std::any_cast<Json>(&value)) return *j;
    // An ordered value is dumped and parsed again to become Json.
    if (const OrderedJson* o = std::any_cast<OrderedJson>(&value)) return Json::parse(o->dump());
    return std::nullopt;
}

}  // namespace helmdeck
