#pragma once
// The filterable columns of the review page of new quests over its row
// maps. Each call returns fresh definitions, so a page may set labels and
// captions on them.

#include "helmdeck/datatable/column_def.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// qid, name, decision, reasons, providers, level, routed (from the row's
// "alreadyRouted").
ColumnDefs<OrderedJson> review_columns();

}  // namespace helmdeck
