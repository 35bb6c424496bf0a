#pragma once
// What the ledger's active edits ask of the rebuild, per profile: the bands
// to replan (every band from an edit's smallest band on, since later bands
// carry the progress of earlier ones), the quests to opt out, the synthetic
// mandatory groups that force each REQUIRE quest into the plan, and the
// cells where each REQUIRE quest must be proven.
//
// Edits of a hand-edited ledger that never passed the structural check
// take part only as far as they make sense: an edit without a quest id, or
// whose bands resolve to none (an index outside 0 to 12), is skipped.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/routebundle/route_cell.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct AffectedProfile {
    std::set<int> bands;              // band indexes to replan
    std::vector<OverrideEdit> edits;  // the active edits that touch the profile, in ledger order
};

// Profile key -> what to replan; empty when no active edit affects anything.
using AffectedCells = std::map<std::string, AffectedProfile>;

OrderedJson to_json(const AffectedCells& affected);

// The bands an edit works on for its quest (placement "BAND" wins; levels
// from the lookup, unknown without it).
std::vector<int> edit_bands(const OverrideEdit& edit, const QuestRowLookup& lookup);

AffectedCells compute_affected(const OverrideLedger& ledger, const QuestRowLookup& lookup,
                               const std::vector<Profile>& profiles = legal_profiles());

// The quest ids of the active REMOVE edits whose profiles include the
// profile, unique and ascending.
std::vector<std::int64_t> optout_for_profile(const OverrideLedger& ledger, const std::string& profile_key,
                                             const QuestRowLookup& lookup,
                                             const std::vector<Profile>& profiles = legal_profiles());

struct RequireGroup {
    std::string id;  // "HK_REQ_" + edit id
    std::string cls;
    std::vector<std::string> races;
    std::int64_t gate = 1;
    std::string teaches;
    std::vector<std::string> evidence;
    std::vector<std::int64_t> members;
};

OrderedJson to_json(const RequireGroup& group);
OrderedJson to_json(const std::vector<RequireGroup>& groups);

// The profile's groups: one per active REQUIRE edit that includes it and
// has a band, due from max(minimum level, else quest level, else 1; the
// smallest band's lower bound) on; none when that gate is 60 or more.
std::vector<RequireGroup> require_groups_for_profile(const OverrideLedger& ledger, const std::string& profile_key,
                                                     const QuestRowLookup& lookup,
                                                     const std::vector<Profile>& profiles = legal_profiles());

// (profile key, band lower bound) -> the REQUIRE quests to prove in that
// cell: each active REQUIRE edit is proven at its own smallest band, where
// its group's gate puts it.
using RequireCells = std::map<RouteCell, std::vector<std::int64_t>>;
RequireCells require_cells(const OverrideLedger& ledger, const QuestRowLookup& lookup,
                           const std::vector<Profile>& profiles = legal_profiles());

}  // namespace helmdeck
