#pragma once
// The catalogue integrity audit: every canonical quest in exactly one
// reference group, which eligible quests a solo player can reach through
// their prerequisites, the shipped solo policy against a fresh run of the
// repository's classifier, availability evidence for quests no source
// confirms, quests only sources assert, legality per profile and class gates
// no profile can pass. Findings are reported, never applied.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/catalogaudit/audit_inputs.hpp"
#include "helmdeck/catalogaudit/or_prereqs.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/eligibility.hpp"
#include "helmdeck/verification/evidence/evidence_point.hpp"

namespace helmdeck::catalogaudit {

using QuestSet = std::set<std::int64_t>;

// One blocked eligible quest: offered only when the game server reports the
// blocking prerequisites as completed; never completed by the audit.
struct ConditionalRecord {
    std::vector<std::int64_t> requiresCompletedPrereqs;  // the root prerequisites, ascending
    bool transitiveOnly = false;
    OrderedJson blockDetail = OrderedJson::object();      // the non-empty blocker lists
};
OrderedJson to_json(const ConditionalRecord& record);

inline constexpr const char* PREREQ_SEMANTICS = "prereqs=AND(all); orPrereqs groups=ANY member each";
inline constexpr const char* CONDITIONAL_REMEDIATION = "OFFER_WHEN_SERVER_CONFIRMED_COMPLETE";

struct PrereqAudit {
    std::map<std::int64_t, ConditionalRecord> conditional;
    int directCrossings = 0;
    int transitiveOnly = 0;
    QuestSet reachable;
};
OrderedJson to_json(const PrereqAudit& audit);

// The reachable set is a fixpoint over the eligible quests (ascending): a
// quest joins once all its AND prerequisites are reachable and each OR group
// has a reachable member. Root prerequisites are collected over the blocked
// eligible AND prerequisites with a visited set, so shared prerequisites and
// cycles cost about linear time.
PrereqAudit prereq_audit(const Catalog& catalogue, const std::map<QuestId, std::string>& policy,
                         const QuestSet& eligible, const OrMap& or_map, const QuestSet& unknown);

// First match: level above 60, a policy tier, no confirming source, a
// conditional record, else "SOLO_ROUTE".
std::string reference_group(const CatalogRecord& record, const std::string* policy_reason, bool unknown,
                            bool conditional);

struct ExclusionAudit {
    OrderedJson json = OrderedJson::object();
    int suspect = 0;
    int policyNotInCatalog = 0;
    OrderedJson byTier = OrderedJson::object();
};
ExclusionAudit exclusion_audit(const Catalog& catalogue, const std::map<QuestId, std::string>& policy,
                               const ClassifierFacts& facts, bool available);

// {count, rows}
OrderedJson unknown_audit(const Catalog& catalogue, const QuestSet& unknown, const RepoEvidence& repo,
                          const QuestSet& sync_ids, const QuestSet& import_ids, const QuestSet& wdb_ids);

OrderedJson source_only_candidates(const Catalog& catalogue, const verification::EvidenceMap& evidence,
                                   const QuestSet& import_ids);

using MaskOverlays = std::map<std::int64_t, playable::MaskOverlay>;
// The QuestieDB masks of each quest's evidence.
MaskOverlays mask_overlays(const verification::EvidenceMap& evidence);

struct ProfileAudit {
    OrderedJson json = OrderedJson::object();  // profiles, perProfile, classAudit, impossibleGates
    std::vector<OrderedJson> impossibleGates;
};
ProfileAudit profile_audit(const Catalog& catalogue, const MaskOverlays& overlays, const QuestSet& eligible,
                           const QuestSet& reachable, const std::map<std::int64_t, ConditionalRecord>& conditional);

struct CatalogAudit {
    OrderedJson catalog = OrderedJson::object();            // the summary counts
    std::map<std::string, std::vector<std::int64_t>> groups;  // reference group -> ascending ids
    std::map<std::int64_t, std::string> groupOf;              // quest id -> its reference group
    OrderedJson exclusionAudit = OrderedJson::object();
    PrereqAudit prereqAudit;
    OrderedJson unknownAudit = OrderedJson::object();         // {count, rows}
    OrderedJson sourceOnlyCandidates = OrderedJson::array();
    OrderedJson profileAudit = OrderedJson::object();
    OrderedJson t119 = OrderedJson::object();
    OrderedJson blockers = OrderedJson::array();
    std::string status;                                       // "PASS" or "BLOCKED"

    OrderedJson to_json() const;
};

struct AuditInputs {
    const GameDataSnapshot* game = nullptr;
    std::filesystem::path repo;  // the addon repository's root
    const verification::EligibilityBuckets* buckets = nullptr;
    const verification::EvidenceMap* evidence = nullptr;
    const Json* sync = nullptr;  // the location sync document, or none
    QuestSet wdb_ids;
    const playable::T119Import* t119 = nullptr;  // none counts as not present
    // Without evidence or buckets the audit collects them from the provider
    // snapshots here, as the verification does.
    std::filesystem::path cache_root;
};

CatalogAudit build_audit(const AuditInputs& inputs, const RepoTools& tools);

// The integer keys of the sync document's `byQid` (or of `proposals` when
// that is empty or missing).
QuestSet sync_quest_ids(const Json* sync);

}  // namespace helmdeck::catalogaudit
