#pragma once
// Resolved markers into the staged fields: a slot (role and objective index)
// takes a marker only when it is the one selected usable marker of that
// slot, or the only usable one when none is selected. No marker ever wins
// by its position in the list.

#include <string>
#include <vector>

#include "helmdeck/questsite/staged_import.hpp"

namespace helmdeck {

// Writes the points of the resolved markers into the staged fields and
// `supported`; returns the labels applied ("pickup.xy", "objective[0].xy").
std::vector<std::string> markers_to_fields(StagedImport& staged);

}  // namespace helmdeck
