/*
 * Holds the choices and the request of the one-quest form. The order is missing_choice first, then
 * quick_add_spec, since the latter guards against empty optionals but reports nothing.
 * reason_word_key and band_ranges_text then turn reason codes and band indexes into wording for
 * the reader.
 */
#include "helmdeck/routeedit/quick_add.hpp"

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/routeedit/editor_form.hpp"

namespace helmdeck {

namespace {

std::string range_text(const LevelBand& band) {
    return std::to_string(band.low) + "–" + std::to_string(band.high);
}

// substr clamps to the text's length, so a text shorter than the prefix just compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::vector<CharacterChoice> character_choices() {
    std::vector<CharacterChoice> out;
    for (const Profile& p : legal_profiles()) {
        std::string race = p.race;
        for (char& c : race)
            if (c == '_') c = ' ';
        out.push_back({p.faction + "  ·  " + title_case_token(race) + " / " + title_case_token(p.cls), p.key()});
    }
    return out;
}

std::vector<std::string> level_choice_labels() {
    std::vector<std::string> out;
    for (const LevelBand& band : CANONICAL_BANDS) out.push_back("Level " + range_text(band));
    return out;
}

std::optional<std::string> missing_choice(const QuickAddForm& form) {
    if (!form.qid) return "qa.pick_quest";
    if (!form.profile_key || form.profile_key->empty()) return "qa.pick_rc";
    // The band count itself is valid because choice i means band i - 1; -1, nothing chosen, is
    // refused.
    if (form.level_choice < 0 || form.level_choice > static_cast<int>(CANONICAL_BANDS.size())) return "qa.pick_band";
    return std::nullopt;
}

EditSpec quick_add_spec(const QuickAddForm& form) {
    EditSpec spec;
    if (form.qid) spec.qids = {*form.qid};
    spec.inclusion = form.required ? ledger::REQUIRE : ledger::PREFER;
    spec.profileMode = ledger::SELECTED;
    if (form.profile_key) spec.profileKeys = {*form.profile_key};
    // A level_choice of -1 would end as AUTO here, the same as 0, which is why missing_choice has
    // to run first.
    if (form.level_choice > 0) {
        spec.bandMode = ledger::SELECTED;
        spec.bandIndexes = {form.level_choice - 1};
    } else {
        spec.bandMode = ledger::AUTO;
    }
    spec.placement = ledger::PLANNER;
    spec.note = QUICK_ADD_NOTE;
    return spec;
}

// The note counts as well, so requests differing only there are not the same. The qids compare in
// order: {1, 2} and {2, 1} differ. A field added to EditSpec matters only once it is added here.
bool same_request(const EditSpec& a, const EditSpec& b) {
    return a.qids == b.qids && a.inclusion == b.inclusion && a.profileMode == b.profileMode &&
           a.profileKeys == b.profileKeys && a.races == b.races && a.classes == b.classes && a.factions == b.factions &&
           a.bandMode == b.bandMode && a.bandIndexes == b.bandIndexes && a.placement == b.placement &&
           a.anchorQuestId == b.anchorQuestId && a.anchorNpcId == b.anchorNpcId &&
           a.anchorStepIndex == b.anchorStepIndex && a.bandIndex == b.bandIndex && a.note == b.note;
}

std::optional<std::string> reason_word_key(std::string_view code) {
    if (code == "NO_LEGAL_PROFILE") return "qa.r_illegal";
    if (code == "NO_TARGET_BAND") return "qa.r_band";
    // The codes above must match exactly; from here on a prefix is enough, so a code may carry
    // more text after its stem.
    if (starts_with(code, "ENDPOINT_") || starts_with(code, "WAYPOINT_")) return "qa.r_endpoint";
    if (starts_with(code, "PATCH_PROTECTED_BAND")) return "qa.r_protected";
    if (starts_with(code, "PREREQ_UNKNOWN")) return "qa.r_prereq";
    if (starts_with(code, "CONFLICTING_EDIT")) return "qa.r_conflict";
    if (starts_with(code, "DUPLICATE_EDIT")) return "qa.r_dup";
    return std::nullopt;
}

std::string band_ranges_text(const std::vector<int>& bands) {
    std::string out;
    for (int b : bands) {
        // The check has to precede the cast, which would turn -1 into a huge index. Skipped bands
        // leave no stray comma: {0, 99, 2} gives "1–7, 12–17".
        if (b < 0 || b >= static_cast<int>(CANONICAL_BANDS.size())) continue;
        if (!out.empty()) out += ", ";
        out += range_text(CANONICAL_BANDS[static_cast<std::size_t>(b)]);
    }
    return out;
}

}  // namespace helmdeck
