#pragma once
// The candidate engine: for every quest that a provider names and the
// baseline lacks, the merged evidence of the three providers, the resolved
// pickup and turn-in places (a shipped endpoint, else the pin consensus of
// the evidence model), the gates with their reason codes, the legal
// profiles, the level band and the decision "ACCEPT", "REVIEW" or "BLOCK".
// Coordinates are never invented: a place comes from a shipped endpoint or
// from agreeing pins of at least two families. Pure: nothing is read or
// written here.

#include <set>
#include <vector>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/gamedata/masks.hpp"

namespace helmdeck {

// Pin families and details of the three providers.
inline constexpr const char* FAMILY_EQ = "EQ";
inline constexpr const char* FAMILY_ATT = "ATT";
inline constexpr const char* FAMILY_QUESTIE = "QUESTIE";
inline constexpr const char* DETAIL_EQ_START = "EQ start";
inline constexpr const char* DETAIL_EQ_TURNIN = "EQ turnin";
inline constexpr const char* DETAIL_ATT_PIN = "ATT pin";
inline constexpr const char* DETAIL_QUESTIE_SPAWN = "questie npc spawn";
inline constexpr const char* DETAIL_QUESTIE_ENTITY = "questie entity only";

// The merged evidence of one quest: the fields up to `exclusions`, with
// `reasons` holding only "SELF_PREREQ_REMOVED" when it applies.
CandidateRecord collect_candidate(QuestId qid, const ProviderData& data);

// The gates over a collected candidate: the record with its decision
// ("KNOWN" when the baseline holds the quest), reasons, slots, legal
// profiles and band; `alreadyRouted` is left false.
CandidateRecord verify_candidate(CandidateRecord candidate, const std::set<QuestId>& baseline,
                                 const ShippedEndpoints& shipped, const std::vector<Profile>& profiles = legal_profiles());

// Every new quest, collected, verified, marked as routed and put into its
// bucket (ascending quest id).
CandidateRun build_candidates(const ProviderData& data, const std::set<QuestId>& baseline,
                              const ShippedEndpoints& shipped, const std::set<QuestId>& routed = {});

// The quest ids of a loaded route bundle: every action's `questId`, else its
// `completionCondition`'s, of every route under `routes`.
std::set<QuestId> routed_qid_set(const Json& bundle);

// The first band whose upper bound is at least the gate; none when the gate
// is none or above 60.
std::optional<int> band_index_for_gate(std::optional<std::int64_t> gate);

}  // namespace helmdeck
