#pragma once
// The sample inputs the page-building self-check carries with it, so that
// its scenarios need no network and no game: saved quest-site pages (as a
// browser stores them) and a saved-variables file of the evidence
// collector with three records.

#include <string_view>

namespace helmdeck::selftest_samples {

// The quest page of the quest-site import: level, start and end NPC, one objective.
extern const std::string_view QUEST_PAGE;
// The same quest with the pins of zone 1440 in a map script.
extern const std::string_view QUEST_PAGE_WITH_PINS;
// The NPC page of Ruga Ragetotem (3412) with two spawn pins in zone 1440.
extern const std::string_view NPC_PAGE;
// The quest whose ending NPC, Onu (3616), stands in zone 947.
extern const std::string_view QUEST_PAGE_WITH_ENDER;

// "Wayloft.lua": quest 999001 given by Thork (3429) and turned in at Jorn
// (3387), quest 999002 turned in without attribution at target 99999.
extern const std::string_view SAVED_VARIABLES;

}  // namespace helmdeck::selftest_samples
