/*
 * Turns the JSON form of a candidate pass into a PrepareResult, checking the outer shapes itself
 * and leaving the bucket contents to candidate_run_from_json.
 */
#include "helmdeck/questindex/quest_index_candidates.hpp"

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

PrepareResult prepare_result_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate pass result must be an object");
    PrepareResult r;
    // When json_present finds nothing, the default empty object stays.
    if (const Json* s = json_present(value, "summary")) r.summary = *s;
    if (const Json* candidates = json_present(value, "candidates")) {
        if (!candidates->is_object()) throw ValueError("the candidates of a pass must be an object");
        r.candidates = candidate_run_from_json(*candidates);
    }
    return r;
}

}  // namespace helmdeck
