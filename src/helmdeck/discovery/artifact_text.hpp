#pragma once
// The text forms of the staged candidate files: the platform's line break,
// map coordinates with four decimals, Lua string literals and the packed
// endpoint row of the addon's endpoint files.

#include <map>
#include <string>
#include <string_view>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The staged files' line break: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view LINE_BREAK = "\r\n";
#else
inline constexpr std::string_view LINE_BREAK = "\n";
#endif

// The text with every LF turned into the platform's line break.
std::string platform_lines(std::string_view text);

// Exactly four decimals, whatever the locale ("0.4124", "0.5000").
std::string fixed4(double value);

// A double-quoted Lua string: backslash and double quote escaped, every
// control character as a three-digit decimal escape ("\010"), all other
// bytes kept (Lua 5.1 and later read it back byte for byte).
std::string lua_quoted(std::string_view text);

// provider id -> snapshot id, plus "phase2" -> the baseline's digest.
using SourceHashes = std::map<std::string, std::string>;
// In Lua comment lines: one JSON object, keys sorted, ", " and ": ",
// non-ASCII escaped.
std::string source_hashes_comment(const SourceHashes& hashes);
// In the JSON files: everythingquests, zozezod_quest_markers,
// questiedb_zozezod (those present), phase2, then any other key.
OrderedJson source_hashes_json(const SourceHashes& hashes);

// The packed endpoint row of an accepted candidate: a record for each side
// whose slot is SHIPPED or CONSENSUS with a pin on a map, the pickup first,
// records joined by 0x1E and fields by 0x1F; 0x1E and 0x1F inside a field
// become blanks. Empty when no side qualifies. Not yet escaped.
std::string packed_endpoint_row(const CandidateRecord& candidate);
// The row as the content of a Lua string: backslashes doubled, double
// quotes and control characters other than the two separators escaped.
std::string escape_packed_row(std::string_view row);

}  // namespace helmdeck
