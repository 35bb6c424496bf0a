#pragma once
// Parsers of the provider Lua data files. They read the files as text with
// hand scanners and brace counting and never run them. Shared rules: quest
// ids are the digits inside "[" and "]"; a later row of an id replaces an
// earlier one; a double-quoted text ends at the first quote not escaped by
// a backslash and keeps its escapes as written; coordinates stay in percent
// of the zone map as the files give them; a digit run beyond 64 bits leaves
// its value absent (never wrapped).
//
// The QuestieDB and EverythingQuests parsers refuse text they do not
// recognise with a ValueError; the generic, marker and builds parsers never
// refuse and return what matched.

#include <map>
#include <string>
#include <string_view>

#include "helmdeck/online/parsers/provider_records.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// quest id -> fields; every "[" digits "]" "=" "{" anywhere (nested too)
// is a record of `name = whole number` fields (the last one winning) and
// `name = "text"` fields (the first one winning, only where no number was
// set). Decimals are not whole numbers and leave the field absent.
std::map<QuestId, GenericRecord> parse_generic_records(std::string_view text);

// The QuestieDB quest file: the field positions from `QuestieDB.questKeys`,
// then one quest per line of the form `[id] = {...},`.
std::map<QuestId, QuestieQuestRecord> parse_questiedb_quest(std::string_view text);

// The EverythingQuests files by file key: "available" (the `names` and
// `gates` tables) and "turnin" (packed turn-in values, flat or per map);
// other keys are ignored and a missing key reads as empty.
std::map<QuestId, EqQuestRecord> parse_everythingquests(const std::map<std::string, std::string>& texts_by_key);

// One packed EverythingQuests turn-in value.
EqTurninPoint decode_eq_turnin(std::uint64_t value);

// The forever-quest-markers rows: `[id] = {mapID=..,x=..,y=.., ...}`.
std::map<QuestId, MarkerRecord> parse_marker_records(std::string_view text);

// The WoWZozezodBuilds quest rows: `{ id = .., title = "..", slug = "..",
// level = .., req = .., side = ".." ...}`.
std::map<QuestId, BuildsQuestRecord> parse_wowforever_builds(std::string_view text);

}  // namespace helmdeck
