#pragma once
// One quest of the playable export: its QuestHelper waypoints, the start and
// end waypoints with their contests and fallback points, up to four
// objective areas, the guidance entry when nothing is spatial, and the
// eligibility with the 56-profile gate.

#include <cstdint>
#include <string>
#include <vector>

#include "helmdeck/catalogaudit/catalog_audit.hpp"
#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"
#include "helmdeck/playable/waypoint_cluster.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"

namespace helmdeck::playable {

// A QuestHelper entry whose map id or coordinates are not numbers.
HELMDECK_ERROR_TYPE(ExportInputError, HelmdeckError);

// The export's counters, summed over its quests.
struct ExportStats {
    OrderedJson waypointConfidence = OrderedJson::object();
    int usable = 0, verified = 0, conflicted = 0, nonspatial = 0, noSpatialData = 0;
    int fallbackApplied = 0, fallbackQuests = 0, fallbackResolvedConflicts = 0;
};

struct QuestContext {
    const CatalogRecord* record = nullptr;                        // required
    const verification::QuestEvidence* evidence = nullptr;       // none without evidence
    const MaskOverlay* overlay = nullptr;
    const catalogaudit::ConditionalRecord* conditional = nullptr;
    const T119Import* t119 = nullptr;                              // required
    const OrderedJson* fallback = nullptr;                         // the fallback records; required
};

// The quest's entry; its conflicts are appended to the queue.
OrderedJson quest_entry(std::int64_t qid, const QuestContext& quest, ExportStats& stats, OrderedJson& conflict_queue);

}  // namespace helmdeck::playable
