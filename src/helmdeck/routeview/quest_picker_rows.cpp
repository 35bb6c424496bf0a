/*
 * Turns recommendation rows into table rows and the top-bar choices into column filters. The
 * filter functions clear their own columns before setting anything, so a new choice replaces the
 * old one and filters on other columns survive. Row building is separate from filtering: it writes
 * symbols and translated text into the cells, using why_text for the reasons.
 */
#include "helmdeck/routeview/quest_picker_rows.hpp"

#include <algorithm>
#include <set>

namespace helmdeck {

namespace {

const char* const CHECK = "\u2713";
const char* const DASH = "\u2014";

FilterValueSet texts(std::initializer_list<const char*> values) {
    FilterValueSet set;
    for (const char* v : values) set.insert(FilterValue(std::string(v)));
    return set;
}

// A missing number leaves the cell unset, which keeps it distinct from a real 0.
void set_optional(TableRow& row, const char* key, const std::optional<std::int64_t>& value) {
    if (value) row.set(key, *value);
}

}  // namespace

void apply_picker_preset(FilterState& state, PickerPreset preset) {
    // Both columns are cleared for every preset; otherwise going from class quests to recommended
    // would leave the classq filter active.
    state.clear_column("status");
    state.clear_column("classq");
    switch (preset) {
    case PickerPreset::all:
        break;
    case PickerPreset::recommended:
        state.get("status").values = texts({"RECOMMENDED", "AVAILABLE"});
        break;
    case PickerPreset::unassigned:
        state.get("status").values = texts({"REVIEW", "AVAILABLE", "RECOMMENDED", "ACTIVE_QUEST"});
        break;
    case PickerPreset::class_quests:
        state.get("classq").values = texts({"YES"});
        break;
    }
}

void apply_zone_choice(FilterState& state, const std::optional<std::string>& zone) {
    state.clear_column("zone");
    if (zone) state.get("zone").values = FilterValueSet{FilterValue(*zone)};
}

void apply_hide_assigned(FilterState& state, bool hide) {
    state.clear_column("inroute");
    if (hide) state.get("inroute").values = texts({"NO"});
}

std::string why_text(const ReasonList& reasons, const Translator& tr) {
    std::vector<std::string> parts;
    for (const Reason& reason : reasons) {
        TrArgs args;
        // The same number is offered under all four names, so a reason with value 12 fills
        // whichever placeholder its text uses.
        if (reason.value)
            for (const char* name : {"tier", "band", "level", "fac"}) args.emplace_back(name, *reason.value);
        std::string text = tr.tr(reason.key, args);
        // Duplicates are judged after translation, so different reasons that read the same also
        // collapse into one. The linear search preserves their order.
        if (std::find(parts.begin(), parts.end(), text) == parts.end()) parts.push_back(std::move(text));
    }
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += "; ";
        joined += part;
    }
    return joined;
}

TableRow picker_row(const RecommendationRow& row, const Translator& tr) {
    TableRow out;
    out.set("qid", row.qid);
    out.set("name", row.name);
    out.set("zone", row.zone);
    set_optional(out, "minLevel", row.min_level);
    set_optional(out, "questLevel", row.quest_level);
    set_optional(out, "rewardXP", row.reward_xp);
    out.set("status", tr.tr(status_key(row.status)));
    // Completed is tested first, so a quest marked both completed and active shows the check mark.
    out.set("prog", row.wow_completed ? CHECK : row.wow_active ? "\u25b6" : DASH);
    out.set("official", row.in_official ? CHECK : DASH);
    out.set("inroute", row.in_route ? CHECK : DASH);
    out.set("classq", row.is_class_quest ? CHECK : DASH);
    out.set("fac", row.faction.empty() ? std::string(DASH) : row.faction);
    out.set("pick", row.pickup ? CHECK : DASH);
    out.set("why", why_text(row.reasons, tr));
    // The tag is built from the status name rather than the translated cell, so it stays the same
    // in every language.
    out.tags.push_back("st_" + std::string(status_name(row.status)));
    return out;
}

std::vector<std::string> picker_zones(const std::vector<RecommendationRow>& rows) {
    // The set both sorts and removes repeats: B, A, B comes out as A, B.
    std::set<std::string> zones;
    for (const RecommendationRow& row : rows)
        if (!row.zone.empty()) zones.insert(row.zone);
    return {zones.begin(), zones.end()};
}

}  // namespace helmdeck
