/*
 * Moves marker positions into the staged quest fields in two passes. The first groups the usable
 * markers by slot; the second settles each slot, converts percentages to fractions of the map and
 * records a label for what was written. An undecided slot leaves its field as it was. Markers need
 * their role and status before the call, and objectives must already be staged, since none are
 * created here.
 */
#include "helmdeck/questsite/marker_fields.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace helmdeck {

namespace {

// Scales to whole ten-thousandths before rounding, which leaves four decimals: 61.6 percent
// becomes 0.616.
double fraction(double pct) { return std::round(pct / 100.0 * 10000.0) / 10000.0; }

}  // namespace

std::vector<std::string> markers_to_fields(StagedImport& staged) {
    std::vector<std::string> applied;
    if (!staged.markers) return applied;
    using Slot = std::pair<std::string, std::optional<std::int64_t>>;
    // A vector keeps slots in the order of their first marker, which is also the order of the
    // returned labels. The pointers stay valid because staged.markers isn't changed in this
    // function.
    std::vector<std::pair<Slot, std::vector<const LocationMarker*>>> slots;
    for (const LocationMarker& m : *staged.markers) {
        if (!m.role || !m.verificationStatus || !status_may_land(*m.verificationStatus)) continue;
        // The index counts for objectives alone; a leftover index on a pickup marker must not
        // split the pickup slot in two.
        const Slot slot{*m.role, *m.role == "OBJECTIVE" ? m.objectiveIndex : std::nullopt};
        auto it = std::find_if(slots.begin(), slots.end(), [&slot](const auto& s) { return s.first == slot; });
        if (it == slots.end()) {
            slots.emplace_back(slot, std::vector<const LocationMarker*>{});
            it = slots.end() - 1;
        }
        it->second.push_back(&m);
    }
    for (const auto& [slot, markers] : slots) {
        const LocationMarker* taken = nullptr;
        std::size_t selected = 0;
        for (const LocationMarker* m : markers)
            if (m->selected) {
                ++selected;
                taken = m;
            }
        // With no selection a lone marker is taken, but two leave the slot open. With exactly one
        // selected, `taken` already points to it; with two or more it is cleared, as the loop kept
        // just the last.
        if (selected == 0 && markers.size() == 1) taken = markers.front();
        else if (selected != 1) taken = nullptr;
        if (!taken || !taken->xPct || !taken->yPct) continue;
        const double x = fraction(*taken->xPct);
        const double y = fraction(*taken->yPct);
        std::string label;
        if (slot.first == "PICKUP" || slot.first == "TURNIN") {
            std::optional<StagedSlot>& side = slot.first == "PICKUP" ? staged.fields.pickup : staged.fields.turnin;
            // A side that wasn't staged is created with a point alone; an existing one keeps its
            // entity and name.
            if (!side) side.emplace();
            side->mapID = taken->uiMapId;
            side->x = x;
            side->y = y;
            label = slot.first == "PICKUP" ? import_label::PICKUP_XY : import_label::TURNIN_XY;
        } else {
            // The sign is tested before the cast, because a negative index would turn into a huge
            // unsigned one. An objective marker without a valid index writes nothing and gets no
            // label.
            if (!slot.second || !staged.fields.objectives || *slot.second < 0 ||
                static_cast<std::uint64_t>(*slot.second) >= staged.fields.objectives->size())
                continue;
            const auto index = static_cast<std::size_t>(*slot.second);
            StagedObjective& objective = (*staged.fields.objectives)[index];
            objective.mapID = taken->uiMapId;
            objective.x = x;
            objective.y = y;
            label = objective_xy_label(index);
        }
        applied.push_back(label);
        // A label may already be there from staging or an earlier call, so it is added to
        // `supported` just once, while `applied` still reports it.
        if (std::find(staged.supported.begin(), staged.supported.end(), label) == staged.supported.end())
            staged.supported.push_back(label);
    }
    return applied;
}

}  // namespace helmdeck
