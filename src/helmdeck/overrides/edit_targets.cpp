/*
 * Checks the structure of an override edit and works out which profiles and level bands it
 * reaches. The shape check only collects problem codes and changes nothing. The two resolvers do
 * not depend on it: they drop bad band indexes and report unknown profile keys themselves, so they
 * also work on an edit that was never checked.
 */
#include "helmdeck/overrides/edit_targets.hpp"

#include <algorithm>
#include <set>

namespace helmdeck {

namespace {

// Taking the array by reference lets N be deduced, so mode lists of different lengths share this
// one check.
template <std::size_t N>
bool one_of(const std::string& value, const std::string_view (&allowed)[N]) {
    return std::find(std::begin(allowed), std::end(allowed), value) != std::end(allowed);
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Takes the full 64-bit value, so callers can test an index before narrowing it to int: 0 and 12
// pass, -1 and 13 do not.
bool is_band_index(std::int64_t index) { return index >= 0 && index < static_cast<std::int64_t>(CANONICAL_BANDS.size()); }

// Does not stop at the first problem: an otherwise sound NEAR_NPC edit with quest id 0 and no
// anchor gives BAD_QUEST_ID and MISSING_ANCHOR_NPC together.
std::vector<std::string> validate_edit_shape(const OverrideEdit& e) {
    std::vector<std::string> codes;
    if (e.questId <= 0) codes.emplace_back("BAD_QUEST_ID");
    if (!one_of(e.inclusion, ledger::INCLUSION_MODES)) codes.emplace_back("BAD_INCLUSION");
    if (!one_of(e.profiles.mode, ledger::PROFILE_MODES)) codes.emplace_back("BAD_PROFILE_MODE");
    if (!one_of(e.bands.mode, ledger::BAND_MODES)) codes.emplace_back("BAD_BAND_MODE");
    if (e.bands.mode == ledger::SELECTED)
        for (std::int64_t index : e.bands.bandIndexes)
            if (!is_band_index(index)) codes.push_back("BAD_BAND_INDEX:" + std::to_string(index));
    const std::string& mode = e.placement.mode;
    if (!one_of(mode, ledger::PLACEMENT_MODES)) codes.emplace_back("BAD_PLACEMENT_MODE");
    // An anchor id of 0 counts as missing, whereas a step index of 0 below is a real position and
    // only its absence is a problem.
    if (mode == ledger::NEAR_QUEST && e.placement.anchorQuestId.value_or(0) == 0) codes.emplace_back("MISSING_ANCHOR_QUEST");
    if (mode == ledger::NEAR_NPC && e.placement.anchorNpcId.value_or(0) == 0) codes.emplace_back("MISSING_ANCHOR_NPC");
    if ((mode == ledger::BEFORE_STEP || mode == ledger::AFTER_STEP) && !e.placement.anchorStepIndex)
        codes.emplace_back("MISSING_ANCHOR_STEP");
    // Only presence is checked; an index outside the bands passes here and makes edit_target_bands
    // return no band.
    if (mode == ledger::BAND && !e.placement.bandIndex) codes.emplace_back("MISSING_ANCHOR_BAND");
    return codes;
}

TargetProfiles resolve_target_profiles(const OverrideEdit& e, const std::vector<Profile>& profiles) {
    const ProfileSelector& s = e.profiles;
    // Sets remove duplicates and give the sorted order promised for the results.
    std::set<std::string> wanted;
    if (s.mode.empty() || s.mode == ledger::ALL_ELIGIBLE) {
        for (const Profile& p : profiles) wanted.insert(p.key());
    } else {
        wanted.insert(s.profileKeys.begin(), s.profileKeys.end());
        // Explicit keys and filter matches are joined. Within the filter an empty list matches
        // anything, so without this guard a selector holding only profileKeys would choose every
        // profile.
        if (!s.races.empty() || !s.classes.empty() || !s.factions.empty())
            for (const Profile& p : profiles)
                if ((s.races.empty() || contains(s.races, p.race)) && (s.classes.empty() || contains(s.classes, p.cls)) &&
                    (s.factions.empty() || contains(s.factions, p.faction)))
                    wanted.insert(p.key());
    }
    std::set<std::string> in_set;
    for (const Profile& p : profiles) in_set.insert(p.key());

    // With wanted {a, x} and profiles {a, b}, a is chosen, b is SELECTOR_EXCLUDED and x is
    // ILLEGAL_PROFILE.
    TargetProfiles out;
    for (const std::string& key : wanted)
        if (in_set.count(key)) out.chosen.push_back(key);
    for (const std::string& key : in_set)
        if (!wanted.count(key)) out.excluded.emplace_back(key, target_reason::SELECTOR_EXCLUDED);
    for (const std::string& key : wanted)
        if (!in_set.count(key)) out.excluded.emplace_back(key, target_reason::ILLEGAL_PROFILE);
    return out;
}

std::vector<int> resolve_target_bands(const OverrideEdit& e, std::optional<std::int64_t> min_level,
                                      std::optional<std::int64_t> quest_level) {
    std::vector<int> out;
    if (e.bands.mode == ledger::SELECTED) {
        for (std::int64_t index : e.bands.bandIndexes)
            if (is_band_index(index)) out.push_back(static_cast<int>(index));
        return out;
    }
    // A level of 0 is treated like an absent one, so a minimum of 0 with quest level 20 gives a
    // gate of 20.
    std::optional<std::int64_t> gate;
    if (min_level && *min_level != 0) gate = min_level;
    else if (quest_level && *quest_level != 0) gate = quest_level;
    if (!gate) {
        for (std::size_t i = 0; i < CANONICAL_BANDS.size(); ++i) out.push_back(static_cast<int>(i));
        return out;
    }
    // Relies on the bands being in ascending order. A gate equal to a band's upper bound stays in
    // that band, and one above the last bound leaves the list empty.
    for (std::size_t i = 0; i < CANONICAL_BANDS.size(); ++i)
        if (CANONICAL_BANDS[i].high >= *gate) {
            out.push_back(static_cast<int>(i));
            break;
        }
    return out;
}

std::vector<int> edit_target_bands(const OverrideEdit& e, std::optional<std::int64_t> min_level,
                                   std::optional<std::int64_t> quest_level) {
    // The placement band replaces the band selector altogether, even a SELECTED list; BAND without
    // an index falls through to the selector.
    if (e.placement.mode == ledger::BAND && e.placement.bandIndex) {
        if (!is_band_index(*e.placement.bandIndex)) return {};
        return {static_cast<int>(*e.placement.bandIndex)};
    }
    return resolve_target_bands(e, min_level, quest_level);
}

}  // namespace helmdeck
