#pragma once
// The phase-2 verification: per quest id the gate facts gathered from the
// provider records, then one candidate per quest outside the baseline with
// its decision ("ACCEPT", "REVIEW" or "BLOCK"), its reason codes and its
// pickup, and the route impact of the accepted ones. These verdicts and
// codes are the pipeline's own; the window's candidate pass has others.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/phase2/phase2_sources.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The facts of one quest. Each destination field holds the first value (in
// provider order) of its source fields that is set and not empty or zero;
// null when no provider has one.
struct GateFacts {
    QuestId qid = 0;
    std::vector<std::string> provenance;  // providers with a non-empty record, in provider order
    std::size_t providers_with_record = 0;  // providers with any record of the quest, an empty one too
    OrderedJson name;        // from name, attTitle, title
    OrderedJson questLevel;  // from questLevel, level
    OrderedJson minLevel;    // from minLevel, requiredLevel
    OrderedJson faction;     // from faction, side
    OrderedJson waypoint;    // {mapID, x, y (percent), ...}
    OrderedJson startAt;
    OrderedJson turnInAt;
    OrderedJson pickupNpc;
    OrderedJson prereq;
    OrderedJson next;
};

GateFacts gates_for(QuestId qid, const Phase2Sources& sources);

// The planner race mask of a faction's races.
inline constexpr std::array<std::pair<std::string_view, Mask>, 2> FACTION_RACEMASK{{
    {HORDE, HORDE_ALL},        // 8589934770
    {ALLIANCE, ALLIANCE_ALL},  // 4294967373
}};
std::optional<Mask> faction_racemask(std::string_view faction);

struct Phase2Pickup {
    std::string entity;  // "NPC:" and the giver id
    std::int64_t mapID = 0;
    double x = 0;  // percent of the zone map, as the waypoint gives it
    double y = 0;
    std::string family = "ATT_PINS";
};

struct Phase2Candidate {
    QuestId qid = 0;
    std::optional<std::string> name;
    std::optional<std::int64_t> questLevel;
    std::optional<std::int64_t> minLevel;
    std::optional<std::string> faction;
    std::optional<Mask> raceMask;
    std::optional<std::int64_t> prereq;
    std::optional<std::int64_t> next;
    bool newToCanonical = true;
    std::optional<std::string> waypointConfidence;  // "CONSENSUS_CANDIDATE" or "SINGLE_REFERENCE"
    std::string decision = "ACCEPT";
    std::vector<std::string> reasons;     // in the order added
    std::vector<std::string> provenance;  // sorted
    std::optional<Phase2Pickup> pickup;   // the turn-in is never known here

    OrderedJson to_json() const;
};

// Verifies the facts of every quest outside the baseline, ascending by id.
std::vector<Phase2Candidate> verify_candidates(const std::map<QuestId, GateFacts>& facts, const Baseline& baseline);

// {impactedBands, impactedFactions, profilesTotal, bandsTotal} of the
// accepted candidates: a band is (minimum level, 0 when none) div 5 x 5 + 1;
// a candidate without faction impacts "both".
OrderedJson select_route_impact(const std::vector<Phase2Candidate>& accepted);

// The text trimmed and case-folded, keeping only the ASCII letters a to z
// and the digits 0 to 9 (blanks between words go too).
std::string normalize_title(std::string_view text);

// The validation of an accepted list as read back from its file, failing
// closed (an entry that is no record misses its name and decision): per
// candidate in order, {qid, issue} for "MISSING_NAME", "DECISION_DOWNGRADED"
// (decision not "ACCEPT"), "BAD_PICKUP" (a pickup without entity or map id)
// and "NEEDS_WAYPOINT_REVIEW" (a single-reference waypoint); the verdict is
// "BLOCK" when an issue other than the last kind was found, else "OK".
struct AcceptedCheck {
    OrderedJson issues = OrderedJson::array();
    std::string verdict = "OK";
};
AcceptedCheck check_accepted(const OrderedJson& accepted);

}  // namespace helmdeck
