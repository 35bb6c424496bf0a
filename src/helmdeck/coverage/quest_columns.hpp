#pragma once
// The quest finder's filterable columns over recommendation rows (the
// quest picker's table). Each call returns fresh definitions, so a page may
// set labels and captions on them.

#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/column_def.hpp"

namespace helmdeck {

// qid, name, zone, minLevel, questLevel, rewardXP, status, completion,
// official, inroute, classq, verified, faction, why.
ColumnDefs<RecommendationRow> quest_columns();

}  // namespace helmdeck
