#pragma once
// The evidence of the field verification: one located (or entity-only)
// claim of one source about one role of a quest, and the merged evidence of
// one quest with the gate facts each lineage family claims.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::verification {

struct EvidencePoint {
    std::string provider;  // "questiedb", "everythingquests", "markers", "wowforever_builds", "owner_client"
    std::string family;    // the provider's lineage family
    std::string revision;  // the snapshot folder's name; for client points the sync's generatedUtc, else "local"
    std::string fileSha;   // SHA-256 hex of the source file; empty for client points
    std::optional<std::string> entityKind;  // "NPC", "OBJECT", "ITEM" or "AREA"
    std::optional<std::int64_t> entityId;
    std::optional<std::string> entityName;
    std::optional<std::int64_t> mapID;  // uiMap id
    std::optional<double> x;            // fractions of the zone map
    std::optional<double> y;
    bool approx = false;
    bool mapUnresolved = false;

    // The record form: every field that is set; none values, and the flags
    // when false, left out.
    OrderedJson to_dict() const;
    bool operator==(const EvidencePoint&) const = default;
};

// The gate facts one family claims for a quest; a field only where the
// family gave a value ("questie" always names all six, `uiMap` possibly none).
struct GateFacts {
    std::optional<std::string> name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<std::int64_t> raceMask;
    std::optional<std::int64_t> classMask;
    std::optional<std::int64_t> uiMap;
    std::optional<std::string> faction;
    bool operator==(const GateFacts&) const = default;
};

struct QuestEvidence {
    std::int64_t qid = 0;
    std::set<std::string> existence;  // families whose source lists the quest
    // family -> claimed gate facts, in the order the families were recorded.
    std::vector<std::pair<std::string, GateFacts>> gateFields;
    std::vector<EvidencePoint> start;
    std::vector<EvidencePoint> end;
    std::vector<EvidencePoint> objectives;
    std::set<std::string> nonSpatial;  // families that call the objectives non-spatial
    std::set<std::string> providers;   // providers that contributed anything ("wdb" for the quest cache)

    // The family's gate facts, added (empty) when missing.
    GateFacts& gate(const std::string& family);
    const GateFacts* find_gate(const std::string& family) const;
};

using EvidenceMap = std::map<std::int64_t, QuestEvidence>;

OrderedJson to_json(const GateFacts& facts, const std::string& family);
OrderedJson to_json(const QuestEvidence& evidence);

}  // namespace helmdeck::verification
