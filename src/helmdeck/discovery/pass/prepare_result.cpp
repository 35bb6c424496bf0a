/*
 * Derives provider lists and counts from a pass summary, writes the summary as ordered JSON and
 * reads a stored pass back. to_json calls the derived getters itself, so their values follow
 * sourceShas and providerStatus. Reading is not the mirror image: the summary comes back as JSON,
 * not as a PrepareSummary.
 */
#include "helmdeck/discovery/pass/prepare_result.hpp"

#include "helmdeck/discovery/artifact_text.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

std::vector<std::string> PrepareSummary::providers() const {
    std::vector<std::string> out;
    for (const auto& [id, _] : sourceShas) out.push_back(id);
    return out;
}

// A row whose state is absent or some third value is neither in this count nor in
// providers_missing, so the two need not add up to the number of rows.
std::int64_t PrepareSummary::providers_installed() const {
    std::int64_t n = 0;
    for (const OrderedJson& row : providerStatus) n += row.value("state", "") == "installed";
    return n;
}

std::vector<std::string> PrepareSummary::providers_missing() const {
    std::vector<std::string> out;
    for (const OrderedJson& row : providerStatus)
        if (row.value("state", "") == "missing") out.push_back(row.value("id", ""));
    return out;
}

OrderedJson PrepareSummary::to_json() const {
    OrderedJson out = OrderedJson::object();
    // The order of these assignments is the key order of the written file.
    out["providers"] = providers();
    out["sourceShas"] = source_hashes_json(sourceShas);
    out["baselineQuests"] = baselineQuests;
    out["shippedEndpoints"] = shippedEndpoints;
    out["alreadyRouted"] = alreadyRouted;
    out["routedCoverageOk"] = routedCoverageOk;
    out["providerStatus"] = OrderedJson(providerStatus);
    out["providersInstalled"] = providers_installed();
    out["providersMissing"] = providers_missing();
    out["totalScanned"] = totalScanned;
    out["totalNewToBaseline"] = totalNewToBaseline;
    out["accepted"] = accepted;
    out["review"] = review;
    out["blocked"] = blocked;
    out["acceptedWithShippedEndpoints"] = acceptedWithShippedEndpoints;
    out["acceptedWithConsensus"] = acceptedWithConsensus;
    OrderedJson verdicts = OrderedJson::object();
    for (const auto& [verdict, n] : advisoryVerdicts) verdicts[verdict] = n;
    out["advisoryVerdicts"] = verdicts;
    // The key is left out rather than written as null when nothing was staged.
    if (staging) out["staging"] = *staging;
    return out;
}

PrepareResult prepare_result_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("a candidate pass result must be an object");
    PrepareResult r;
    // The summary is taken over without a check of its shape, while the candidates below must be
    // an object.
    if (const Json* s = json_present(value, "summary")) r.summary = *s;
    if (const Json* candidates = json_present(value, "candidates")) {
        if (!candidates->is_object()) throw ValueError("the candidates of a pass must be an object");
        r.candidates = candidate_run_from_json(*candidates);
    }
    return r;
}

}  // namespace helmdeck
