/*
 * Answers which race, class and faction go together, and converts between tokens, mask bits and
 * names. The lookups are linear scans of small constant tables: the legal classes per race defined
 * here, and the bit and faction lists of the header. The profile functions join the two sets,
 * taking classes from the first and the faction from the second, so a race has to be added to
 * both. No state changes at run time, and the spans handed out view static arrays.
 */
#include "helmdeck/gamedata/masks.hpp"

#include <algorithm>

namespace helmdeck {

namespace {

using sv = std::string_view;

// The order inside each class list is kept in the profiles built from it, so moving an entry
// changes their numbering.
constexpr std::array<sv, 6> DWARF_CLASSES{"WARRIOR", "PALADIN", "HUNTER", "ROGUE", "PRIEST", "SHAMAN"};
constexpr std::array<sv, 5> GNOME_CLASSES{"WARRIOR", "ROGUE", "MAGE", "WARLOCK", "PRIEST"};
constexpr std::array<sv, 5> HIGH_ORDER_CLASSES{"WARRIOR", "HUNTER", "ROGUE", "MAGE", "DRUID"};
constexpr std::array<sv, 7> HUMAN_CLASSES{"WARRIOR", "PALADIN", "ROGUE", "PRIEST", "MAGE", "WARLOCK", "HUNTER"};
constexpr std::array<sv, 5> NIGHTELF_CLASSES{"WARRIOR", "HUNTER", "ROGUE", "PRIEST", "DRUID"};
constexpr std::array<sv, 6> ORC_CLASSES{"WARRIOR", "HUNTER", "ROGUE", "SHAMAN", "WARLOCK", "MAGE"};
constexpr std::array<sv, 4> TAUREN_CLASSES{"WARRIOR", "HUNTER", "SHAMAN", "DRUID"};
constexpr std::array<sv, 7> TROLL_CLASSES{"WARRIOR", "HUNTER", "ROGUE", "PRIEST", "SHAMAN", "MAGE", "WARLOCK"};
constexpr std::array<sv, 6> UNDEAD_CLASSES{"WARRIOR", "ROGUE", "PRIEST", "MAGE", "WARLOCK", "PALADIN"};
constexpr std::array<sv, 5> WINDSHAPER_CLASSES{"WARRIOR", "HUNTER", "ROGUE", "SHAMAN", "DRUID"};

// The row order is the output order of legal_profiles_alphabetical. Each race here must also stand
// in RACES_ALLIANCE or RACES_HORDE, because the faction is dereferenced without a check below.
const std::array<RaceClasses, 10> LEGAL_BY_RACE{{
    {"DWARF", DWARF_CLASSES},
    {"GNOME", GNOME_CLASSES},
    {"HIGH_ORDER_SKYBORNE", HIGH_ORDER_CLASSES},
    {"HUMAN", HUMAN_CLASSES},
    {"NIGHTELF", NIGHTELF_CLASSES},
    {"ORC", ORC_CLASSES},
    {"TAUREN", TAUREN_CLASSES},
    {"TROLL", TROLL_CLASSES},
    {"UNDEAD", UNDEAD_CLASSES},
    {"WINDSHAPER_SKYBORNE", WINDSHAPER_CLASSES},
}};

template <std::size_t N>
Mask bit_of(const std::array<TokenBit, N>& table, sv token) {
    for (const auto& entry : table)
        if (entry.token == token) return entry.bit;
    return 0;
}

template <std::size_t N>
std::vector<std::string> names_of(const std::array<TokenBit, N>& table, Mask mask) {
    // Bits that have no row in the table are ignored, and the names follow the table's order.
    std::vector<std::string> out;
    for (const auto& entry : table)
        if (mask & entry.bit) out.emplace_back(entry.token);
    return out;
}

void append_race(std::vector<Profile>& out, sv race, sv faction) {
    for (const sv cls : legal_classes(race)) out.push_back({std::string(race), std::string(cls), std::string(faction)});
}

}  // namespace

std::span<const RaceClasses> legal_by_race() { return LEGAL_BY_RACE; }

std::span<const sv> legal_classes(sv race) {
    for (const auto& entry : LEGAL_BY_RACE)
        if (entry.race == race) return entry.classes;
    return {};
}

Mask race_bit(sv race) { return bit_of(RACE_BIT, race); }
Mask class_bit(sv cls) { return bit_of(CLASS_BIT, cls); }

std::optional<sv> faction_of_race(sv race) {
    if (std::find(RACES_ALLIANCE.begin(), RACES_ALLIANCE.end(), race) != RACES_ALLIANCE.end()) return ALLIANCE;
    if (std::find(RACES_HORDE.begin(), RACES_HORDE.end(), race) != RACES_HORDE.end()) return HORDE;
    return std::nullopt;
}

// A race mask of 77 refuses ORC, since 77 & 2 is 0, and admits DWARF, since 77 & 4 is 4. An
// unknown token has bit 0, so it passes a mask of 0 and fails any other.
bool quest_legal_for(sv race, sv cls, Mask race_mask, Mask class_mask) {
    if (race_mask != 0 && (race_mask & race_bit(race)) == 0) return false;
    if (class_mask != 0 && (class_mask & class_bit(cls)) == 0) return false;
    return true;
}

Mask eq_race_mask_to_planner(Mask mask) {
    // Zero needs this case, as the steps below would leave it 0 instead of naming all ten races.
    if (mask == 0 || (mask & CLASSIC_8) == CLASSIC_8) return ALLIANCE_ALL | HORDE_ALL;
    Mask out = 0;
    // Each faction is widened on its own, and only when complete: 77 gains bit 32, 5 stays 5, and
    // 79 becomes ALLIANCE_ALL plus the ORC bit. Bits above the classic eight are dropped.
    out |= (mask & ALLIANCE_CLASSIC) == ALLIANCE_CLASSIC ? ALLIANCE_ALL : (mask & ALLIANCE_CLASSIC);
    out |= (mask & HORDE_CLASSIC) == HORDE_CLASSIC ? HORDE_ALL : (mask & HORDE_CLASSIC);
    return out;
}

Mask eq_class_mask_to_planner(Mask mask) { return mask; }

std::optional<sv> faction_from_race_mask(Mask mask) {
    const bool alliance = (mask & ALLIANCE_ALL) != 0;
    const bool horde = (mask & HORDE_ALL) != 0;
    if (alliance && !horde) return ALLIANCE;
    if (horde && !alliance) return HORDE;
    return std::nullopt;
}

std::vector<std::string> race_names(Mask mask) { return names_of(RACE_BIT, mask); }
std::vector<std::string> class_names(Mask mask) { return names_of(CLASS_BIT, mask); }

std::vector<Profile> legal_profiles() {
    std::vector<Profile> out;
    // 56 is the sum of the class lists (6+5+5+7+5+6+4+7+6+5). It only sizes the buffer; the tables
    // decide the real count.
    out.reserve(56);
    for (const sv race : RACES_ALLIANCE) append_race(out, race, ALLIANCE);
    for (const sv race : RACES_HORDE) append_race(out, race, HORDE);
    return out;
}

std::vector<Profile> legal_profiles_alphabetical() {
    std::vector<Profile> out;
    out.reserve(56);
    for (const auto& entry : LEGAL_BY_RACE) append_race(out, entry.race, *faction_of_race(entry.race));
    return out;
}

bool is_legal_profile(sv race, sv cls) {
    const auto classes = legal_classes(race);
    return std::find(classes.begin(), classes.end(), cls) != classes.end();
}

std::optional<Profile> profile_from_key(sv key) {
    // The split is at the first colon. "HUMAN:MAGE:X" gives the class "MAGE:X", which matches no
    // token and is refused.
    const auto colon = key.find(':');
    if (colon == sv::npos) return std::nullopt;
    const sv race = key.substr(0, colon);
    const sv cls = key.substr(colon + 1);
    if (!is_legal_profile(race, cls)) return std::nullopt;
    // The legality check has already found the race in LEGAL_BY_RACE, so faction_of_race holds a
    // value here.
    return Profile{std::string(race), std::string(cls), std::string(*faction_of_race(race))};
}

std::string LevelBand::text() const { return std::to_string(low) + "-" + std::to_string(high); }

}  // namespace helmdeck
