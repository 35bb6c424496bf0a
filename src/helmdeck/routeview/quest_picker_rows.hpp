#pragma once
// What the quest picker shows of the recommendation scan, without widgets:
// one table row per scan row, the translated reasons, the zone list and the
// top-bar controls (preset, zone, hide-assigned), which write into the
// same filter state as the column funnels.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

// The preset choice, in the order the picker offers it.
enum class PickerPreset { all, recommended, unassigned, class_quests };
inline constexpr std::string_view PICKER_PRESET_KEYS[] = {"qp.f.all", "qp.f.recommended", "qp.f.unassigned",
                                                          "qp.f.class"};

// Clears the status and class-quest filters, then sets the preset's:
// recommended: status RECOMMENDED or AVAILABLE; unassigned: REVIEW,
// AVAILABLE, RECOMMENDED or ACTIVE_QUEST; class quests: classq YES.
void apply_picker_preset(FilterState& state, PickerPreset preset);
// Clears the zone filter; sets it to the one zone when one is given.
void apply_zone_choice(FilterState& state, const std::optional<std::string>& zone);
// Clears the in-route filter; when on, only quests not in the route pass.
void apply_hide_assigned(FilterState& state, bool hide);

// Each reason translated (a reason with a value fills tier, band, level
// and fac with it), duplicates dropped keeping the first, joined by "; ".
std::string why_text(const ReasonList& reasons, const Translator& tr);

// The shown row of a scan row: qid, name, zone, minLevel, questLevel,
// rewardXP, status (translated), prog, official, inroute, classq, fac,
// pick, why; tagged "st_<STATUS>".
TableRow picker_row(const RecommendationRow& row, const Translator& tr);

// The distinct non-empty zone names of the rows, in plain text order.
std::vector<std::string> picker_zones(const std::vector<RecommendationRow>& rows);

}  // namespace helmdeck
