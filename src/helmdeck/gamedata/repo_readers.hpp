#pragma once
// Native readers of the addon repository's catalogue and endpoint files.
// The repository's own readers are not loaded into the program: both files
// are literal Lua tables, read here with the Lua data reader.
//
// Catalogue ("DB/zozezod/quest.lua"): the table assigned to `questCatalog`
// (also written `addon.questCatalog` or `local questCatalog`), whose entries
// are `[questId] = { name = ..., questLevel = ..., prereqs = ..., ... }`.
//
// Endpoints ("DB/zozezod/endpoints.lua"): the first table assigned in the
// file, whose entries are `[questId] = "<packed rows>"`. The text holds one
// record per side, records joined by the byte 0x1E; a record is nine fields
// joined by the byte 0x1F, mapped onto `CanonicalEndpoint` as follows:
//
//   field 0  side letter      "p" = pickup, "t" = turn-in (chooses the side)
//   field 1  record kind      "E" (an endpoint; other kinds are skipped)
//   field 2  uiMap id         -> mapID (decimal; empty = absent)
//   field 3  x, 4 decimals    -> x     (fraction of the map; empty = absent)
//   field 4  y, 4 decimals    -> y
//   field 5  "TYPE:id"        -> entity
//   field 6  entity name      -> name
//   field 7  grade letter     -> confidence
//   field 8  families by "+"  -> families (empty text = none)
//
// A side given twice keeps the later record.

#include <filesystem>
#include <string>
#include <string_view>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Reads a catalogue file. Throws RepositoryDataError when the file cannot be
// read, has no catalogue table or is not literal Lua data.
Catalog parse_quest_catalog(const std::filesystem::path& path);
Catalog parse_quest_catalog_text(std::string_view text, const std::string& label = "quest.lua");

// Reads an endpoint file; throws RepositoryDataError as above and for a
// malformed packed row.
EndpointMap parse_runtime_endpoints(const std::filesystem::path& path);
EndpointMap parse_runtime_endpoints_text(std::string_view text, const std::string& label = "endpoints.lua");

// The packed text of one quest to its endpoint pair; throws
// RepositoryDataError naming the problem.
EndpointPair decode_packed_endpoints(std::string_view packed);
// The packed text of a pair (x and y written with four decimals).
std::string encode_packed_endpoints(const EndpointPair& pair);

// A prerequisite field in any stored shape to quest ids: a list element by
// element; any other value as text, trimmed of blanks and of braces at
// either end, split at commas. What does not convert is skipped; order and
// duplicates are kept.
std::vector<QuestId> parse_prereqs(const lua::Value& raw);

// The readers over the repository's own files (DB/zozezod/quest.lua and
// DB/zozezod/endpoints.lua under the root).
Catalog canonical_catalog(const std::filesystem::path& repo_root);
EndpointMap canonical_endpoints(const std::filesystem::path& repo_root);

// The frozen route bundle "reports/v3_route_sections.json", read whole.
// Throws RepositoryDataError when it is missing or not JSON.
Json frozen_bundle(const std::filesystem::path& repo_root);

// The byte offset of the '{' of the first table assigned to a name whose
// last dotted part is `name` (any name when empty), skipping comments and
// strings; npos when there is none.
std::size_t find_assigned_table(std::string_view text, std::string_view name);

}  // namespace helmdeck
