/*
 * Turns ledger edits into band indexes and target profiles, then derives the replan set, the
 * opt-outs, the mandatory groups and the proof cells from them. All four queries walk the ledger
 * through each_usable_edit, so they agree on which edits count. They differ in reach:
 * compute_affected spreads an edit to the last band, while the REQUIRE queries look only at its
 * smallest band. Nothing is cached, so each call resolves bands and profiles afresh from its
 * arguments.
 */
#include "helmdeck/rebuild/affected_cells.hpp"

#include <algorithm>

#include "helmdeck/overrides/edit_targets.hpp"

namespace helmdeck {

namespace {

const QuestIndexRow* row_of(const QuestRowLookup& lookup, std::int64_t qid) { return lookup ? lookup(qid) : nullptr; }

// Binary search needs targets.chosen in ascending order; on an unsorted list it could miss a key
// that is present.
bool includes(const TargetProfiles& targets, const std::string& key) {
    return std::binary_search(targets.chosen.begin(), targets.chosen.end(), key);
}

// The active edits that take part in the rebuild, with their bands.
template <class F>
void each_usable_edit(const OverrideLedger& ledger, const QuestRowLookup& lookup, F&& visit) {
    for (const OverrideEdit& edit : ledger.edits) {
        if (!edit.active() || edit.questId <= 0) continue;
        const std::vector<int> bands = edit_bands(edit, lookup);
        // Visitors dereference std::min_element over the bands, which is undefined for an empty
        // list, so this skip is what lets them do it unchecked.
        if (bands.empty()) continue;
        visit(edit, bands);
    }
}

}  // namespace

std::vector<int> edit_bands(const OverrideEdit& edit, const QuestRowLookup& lookup) {
    const QuestIndexRow* row = row_of(lookup, edit.questId);
    // Without a lookup, or for a quest it doesn't know, both levels are passed as unknown and the
    // edit's own placement has to decide.
    return edit_target_bands(edit, row ? row->minLevel : std::nullopt, row ? row->questLevel : std::nullopt);
}

OrderedJson to_json(const AffectedCells& affected) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [key, p] : affected) {
        OrderedJson edits = OrderedJson::array();
        // Only the edit ids are written, in ledger order; the edits themselves stay out of the
        // JSON.
        for (const OverrideEdit& e : p.edits) edits.push_back(e.editId);
        out[key] = {{"bands", std::vector<int>(p.bands.begin(), p.bands.end())}, {"edits", std::move(edits)}};
    }
    return out;
}

AffectedCells compute_affected(const OverrideLedger& ledger, const QuestRowLookup& lookup,
                               const std::vector<Profile>& profiles) {
    AffectedCells out;
    each_usable_edit(ledger, lookup, [&](const OverrideEdit& edit, const std::vector<int>& bands) {
        const TargetProfiles targets = resolve_target_profiles(edit, profiles);
        // The smallest band is searched for, so the order of the resolved bands doesn't matter.
        const int first = *std::min_element(bands.begin(), bands.end());
        for (const std::string& key : targets.chosen) {
            AffectedProfile& p = out[key];
            // With 13 bands, an edit on bands 10 and 11 marks 10, 11 and 12. Edits of one profile
            // unite in the set, so it always runs without gaps from the earliest edited band to
            // the last one; BundleMerger relies on this when it treats an absent band as part of
            // the unchanged prefix.
            for (int b = first; b < static_cast<int>(CANONICAL_BANDS.size()); ++b) p.bands.insert(b);
            p.edits.push_back(edit);
        }
    });
    return out;
}

std::vector<std::int64_t> optout_for_profile(const OverrideLedger& ledger, const std::string& profile_key,
                                             const QuestRowLookup& lookup, const std::vector<Profile>& profiles) {
    // The ordered set drops a quest that several REMOVE edits name and gives the ascending order
    // of the result.
    std::set<std::int64_t> ids;
    each_usable_edit(ledger, lookup, [&](const OverrideEdit& edit, const std::vector<int>&) {
        if (edit.inclusion == ledger::REMOVE && includes(resolve_target_profiles(edit, profiles), profile_key))
            ids.insert(edit.questId);
    });
    return {ids.begin(), ids.end()};
}

OrderedJson to_json(const RequireGroup& g) {
    OrderedJson out = OrderedJson::object();
    out["id"] = g.id;
    out["class"] = g.cls;
    out["races"] = g.races;
    out["gate"] = g.gate;
    out["teaches"] = g.teaches;
    out["evidence"] = g.evidence;
    out["members"] = g.members;
    return out;
}

OrderedJson to_json(const std::vector<RequireGroup>& groups) {
    OrderedJson out = OrderedJson::array();
    for (const RequireGroup& g : groups) out.push_back(to_json(g));
    return out;
}

std::vector<RequireGroup> require_groups_for_profile(const OverrideLedger& ledger, const std::string& profile_key,
                                                     const QuestRowLookup& lookup, const std::vector<Profile>& profiles) {
    std::vector<RequireGroup> out;
    const auto profile = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.key() == profile_key; });
    // An unknown profile key yields no groups. The visitor below dereferences this iterator, so
    // the check has to come first.
    if (profile == profiles.end()) return out;
    each_usable_edit(ledger, lookup, [&](const OverrideEdit& edit, const std::vector<int>& bands) {
        if (edit.inclusion != ledger::REQUIRE || !includes(resolve_target_profiles(edit, profiles), profile_key)) return;
        const QuestIndexRow* row = row_of(lookup, edit.questId);
        std::int64_t level = 1;
        // A level of 0 counts as unknown: minimum level 0 with quest level 14 gives 14, and with
        // no usable level at all the value stays 1.
        if (row && row->minLevel && *row->minLevel != 0) level = *row->minLevel;
        else if (row && row->questLevel && *row->questLevel != 0) level = *row->questLevel;
        const int first = *std::min_element(bands.begin(), bands.end());
        // The group can't be due before its band begins: level 22 in a band starting at 30 gives
        // gate 30, level 33 gives 33. The band number is used as an array index without a check,
        // so edit_bands must return valid indexes.
        const std::int64_t gate = std::max<std::int64_t>(level, CANONICAL_BAND_LO[static_cast<std::size_t>(first)]);
        if (gate >= 60) return;
        RequireGroup g;
        // The id comes from the edit, not the quest, so two REQUIRE edits of one quest form two
        // distinct groups.
        g.id = "HK_REQ_" + edit.editId;
        g.cls = profile->cls;
        g.races = {profile->race};
        g.gate = gate;
        g.teaches = "Manual REQUIRE q" + std::to_string(edit.questId);
        g.evidence = {"helmdeck manual route override"};
        g.members = {edit.questId};
        out.push_back(std::move(g));
    });
    return out;
}

RequireCells require_cells(const OverrideLedger& ledger, const QuestRowLookup& lookup, const std::vector<Profile>& profiles) {
    RequireCells out;
    each_usable_edit(ledger, lookup, [&](const OverrideEdit& edit, const std::vector<int>& bands) {
        if (edit.inclusion != ledger::REQUIRE) return;
        const int first = *std::min_element(bands.begin(), bands.end());
        const std::int64_t lo = CANONICAL_BAND_LO[static_cast<std::size_t>(first)];
        // The cell is keyed by the band's lower bound, not its index, because BundleMerger looks
        // it up with the cell read from a route. Quests of a cell keep ledger order, and one named
        // by two edits is listed twice.
        for (const std::string& key : resolve_target_profiles(edit, profiles).chosen) out[RouteCell{key, lo}].push_back(edit.questId);
    });
    return out;
}

}  // namespace helmdeck
