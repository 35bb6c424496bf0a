#pragma once
// The OR-prerequisite groups of the canonical catalogue: a quest's groups
// are all required, each satisfied by any one of its members.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::catalogaudit {

using OrGroups = std::vector<std::vector<std::int64_t>>;
using OrMap = std::map<std::int64_t, OrGroups>;

// The groups of a catalogue Lua text, one record per line: a line that
// starts with "[id] = {" and holds "orPrereqs = {...}" closing on that line;
// every innermost brace pair of digits, commas and blanks is one group.
OrMap parse_or_prereqs(std::string_view text);

// parse_or_prereqs of "DB/zozezod/quest.lua" under the root (undecodable
// bytes replaced); an empty map when the file is missing.
OrMap load_or_prereqs(const std::filesystem::path& repo_root);

// The groups of one record's `orPrereqs` field: a text is read like the
// catalogue (falling back to all its digit runs as one group, so "{{792"
// gives [[792]]); a list gives a group per list element (numbers cut to
// integers) and a one-member group per bare number; anything else none.
OrGroups normalize_or_prereqs(const Json& field);

}  // namespace helmdeck::catalogaudit
