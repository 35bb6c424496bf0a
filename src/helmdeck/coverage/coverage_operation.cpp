/*
 * The launch step asks the supplied function for the cache and declines when a result is already
 * kept. Otherwise it hands the runner work that gets the index and returns only its Json summary.
 * That summary is the one thing passed to on_success, which turns it into a single log line for
 * success or failure.
 */
#include "helmdeck/coverage/coverage_operation.hpp"

#include <string>

namespace helmdeck {

Json coverage_summary(const CoverageIndex& index) {
    Json out = Json::object();
    out["ok"] = index.ok;
    out["profiles"] = index.coverage.size();
    out["sections"] = index.sections;
    out["quests"] = index.distinct_quests();
    if (index.reason) out["reason"] = *index.reason;
    return out;
}

OperationDescriptor official_coverage_operation(std::function<std::shared_ptr<CoverageIndexCache>()> cache) {
    OperationDescriptor d;
    d.name = COVERAGE_OPERATION;
    d.start_text = [](const Translator&, const OperationArgs&) {
        return OperationStartText{"Official coverage", "reading the official route bundle…",
                                  "Official coverage index started"};
    };
    d.launch = [cache = std::move(cache)](OperationHost&, const OperationArgs&) -> std::optional<OperationLaunch> {
        // Copying the shared pointer into the work below keeps the cache alive until that work is
        // done with it.
        std::shared_ptr<CoverageIndexCache> held = cache();
        // A kept failure counts as ready too, so a failed index is not tried again.
        if (held->ready()) return std::nullopt;
        return OperationLaunch{[held](OperationRunner& runner) -> std::any {
                                   runner.progress("indexing the official routes…");
                                   return coverage_summary(held->coverage());
                               },
                               {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        // The pointer form of any_cast gives null for another type instead of throwing.
        const Json* summary = std::any_cast<Json>(&result.value);
        if (!summary) return;
        if (summary->value("ok", false))
            host.log("Official coverage index: " + std::to_string(summary->value("profiles", 0)) + " profiles, " +
                     std::to_string(summary->value("quests", 0)) + " quests");
        else
            host.log("Official coverage index unavailable: " + summary->value("reason", std::string("unknown")));
    };
    return d;
}

}  // namespace helmdeck
