#pragma once
// The rebuild's work on the frozen official route bundle: load it once,
// count the elements of its sections, append the accepted quests as one
// more patch layer in place (earlier layers kept) and compare the counts
// afterwards, so that no section can shrink unnoticed. Key order is kept,
// so the patched bundle differs from the frozen one only by the new layer.

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr const char* PHASE2_PATCH_KIND = "PHASE2_ROUTE_PATCH";
inline constexpr const char* PHASE2_PATCH_POLICY = "added-quest eligibility only; frozen T65/T70/T84 untouched";

// The whole bundle, key order kept. A missing file throws FileNotFoundError
// "do not find frozen route bundle: <path>"; text that is not one JSON
// object throws ValueError; an unreadable file IoError.
OrderedJson load_frozen_bundle(const std::filesystem::path& bundle_path);

// Appends {kind, policy, apps} to the bundle's `patchLayers` (created when
// absent): `apps` maps each accepted quest id, as text, to {eligible,
// minLevel, faction, prereq, evidence (its provenance)}. Throws ValueError
// when `patchLayers` is there but not a list, or `accepted` is not a list.
void apply_phase2_patch(OrderedJson& bundle, const OrderedJson& accepted);

// The layer apply_phase2_patch appends: {kind, policy, apps}. Throws
// ValueError when `accepted` is not a list.
OrderedJson phase2_patch_layer(const OrderedJson& accepted);

// Section name -> number of elements (lists and maps; any other value
// counts 0): the bundle's `sections` map when it has one, else its
// top-level entries.
using SectionCounts = std::vector<std::pair<std::string, std::size_t>>;
SectionCounts count_sections(const OrderedJson& bundle);

// {shrunkSections, addedEligible, verdict}: every section (of either side)
// with fewer elements after than before, sorted; the number of `apps` of the
// newest patch layer of the phase-2 kind (in `patchLayers`, else in
// `patches`); "BLOCK" when anything shrank, else "OK".
OrderedJson compare_route_quality(const SectionCounts& before, const OrderedJson& after);

// The same gate over the counts after the patch and the number of added
// quests, when the patched document is not at hand.
OrderedJson compare_section_counts(const SectionCounts& before, const SectionCounts& after, std::size_t added);

}  // namespace helmdeck
