/*
 * Maps each column kind to its fixed name, with "text" for a value outside the enumeration.
 */
#include "helmdeck/datatable/column_def.hpp"

namespace helmdeck {

std::string_view column_kind_name(ColumnKind kind) {
    switch (kind) {
        case ColumnKind::category: return "category";
        case ColumnKind::number: return "number";
        case ColumnKind::text: return "text";
    }
    return "text";
}

}  // namespace helmdeck
