#pragma once
// The two column-spec sets of the program's filtering tables: the quest
// finder set over recommendation rows (the quest picker) and the review set
// over the table rows of the review page of new quests. Each call returns
// fresh specs, so a page may set labels and captions on them.

#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/column_spec.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// qid, name, zone, minLevel, questLevel, rewardXP, status, completion,
// official, inroute, classq, verified, faction, why.
ColumnSpecs<RecommendationRow> quest_column_specs();

// Over the review page's row maps: qid, name, decision, reasons, providers,
// level, routed (from the row's "alreadyRouted").
ColumnSpecs<OrderedJson> review_column_specs();

// A caption rule that looks `prefix` followed by the value's text up in a
// translation function ("st." + "REVIEW" gives the text of "st.REVIEW").
template <class Tr>
std::function<std::string(const FilterValue&)> captions_by_key(std::string prefix, Tr tr) {
    return [prefix = std::move(prefix), tr = std::move(tr)](const FilterValue& v) {
        return std::string(tr(prefix + filter_value_text(v)));
    };
}

}  // namespace helmdeck
