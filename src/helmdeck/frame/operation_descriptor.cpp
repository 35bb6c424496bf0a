#include "helmdeck/frame/operation_descriptor.hpp"

namespace helmdeck {

const OperationDescriptor* find_operation(const OperationTable& table, std::string_view name) {
    for (const OperationDescriptor& d : table)
        if (d.name == name) return &d;
    return nullptr;
}

}  // namespace helmdeck
