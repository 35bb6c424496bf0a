#pragma once
// The fixed vocabulary of the catalogue integrity audit.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace helmdeck::catalogaudit {

// Both in the export's staging folder.
inline constexpr std::string_view REFERENCE_FILE = "catalog_reference.json";
inline constexpr std::string_view GATE_FILE = "t118_exclusion_integrity_gate.json";
inline constexpr std::string_view REFERENCE_FORMAT = "hk30-reference-v1";
inline constexpr int GATE_SCHEMA = 2;
inline constexpr std::int64_t KNOWN_CLASS_BITS = 2047;  // class bits 0 to 10

// The reference group of a solo-policy tier (upper-cased); a tier the table
// does not know groups as a dungeon.
std::string group_for_tier(std::string_view tier);

// Lower-case fragments that mark a quest name as a likely class or mount quest.
inline constexpr std::array<std::string_view, 21> CLASS_SUSPECT_WORDS{
    "totem",         "taming",       "poison",       "redemption",   "aquatic", "bear form", "cat form",
    "resurrection",  "divinity",     "moonglade",    "wand",         "call of water", "call of fire",
    "call of earth", "call of air",  "sapta",        "mount",        "barding", "felsteed", "dreadsteed",
    "charger"};

// Whether the name, lower-cased, holds one of the fragments.
bool name_is_class_suspect(std::string_view name);

// "level>60" above level 60; else "solo:" and the policy reason upper-cased
// when there is one; else empty.
std::string solo_reason(const std::int64_t* quest_level, const std::string* policy_reason);

}  // namespace helmdeck::catalogaudit
