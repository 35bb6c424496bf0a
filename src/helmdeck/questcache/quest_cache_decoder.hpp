#pragma once
// Decodes one folder of the game client's WDB cache files
// ("questcache.wdb", "creaturecache.wdb", "gameobjectcache.wdb") into
// CacheEvidence: every quest record's title, levels, zone-or-sort, next
// quest in chain, race mask, texts and objectives, every creature's and game
// object's name, and the files' build, hashes and snapshot id.
//
// It fails closed: a file of the wrong kind, files of different builds or a
// build whose layout has not been validated stop the whole decode with a
// WdbFormatError; a folder without the three files is a WdbNotFoundError. A
// quest record whose layout does not check out exactly is kept as a parse
// failure with its reason, never guessed at. Every offset and length read
// from a file is checked against the bytes that are there before it is used.
// The decoder only reads and keeps no state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/questcache/quest_cache_errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::size_t WDB_HEADER_SIZE = 24;
inline constexpr std::size_t Q_OBJECTIVES = 488;
inline constexpr std::array<std::uint32_t, 3> WDB_SUPPORTED_BUILDS = {69977, 70009, 70450};
inline constexpr std::array<int, 9> Q_TEXT_LENGTH_BITS = {9, 12, 12, 9, 10, 8, 10, 8, 11};
inline constexpr std::size_t TEXT_LENGTH_BYTES = 12;

// File name and magic, in the decoder's file order.
struct WdbKind {
    const char* file_name;
    const char* magic;
};
inline constexpr std::array<WdbKind, 3> WDB_MAGICS = {{
    {"questcache.wdb", "TSQW"},
    {"creaturecache.wdb", "BOMW"},
    {"gameobjectcache.wdb", "BOGW"},
}};

struct WdbHeader {
    std::string magic;       // the first four bytes, other than ASCII as U+FFFD
    std::uint32_t build = 0;
    std::string header_hex;  // the 24 header bytes as 48 lower-case hex digits
};

struct WdbFileInfo {
    std::string name;
    WdbHeader header;
    std::string sha256;
    std::int64_t records = 0;
};

struct WdbRecord {
    std::uint32_t id = 0;
    std::string_view payload;  // points into the file's bytes
};

struct CacheObjective {
    int index = 0;  // 1-based
    std::int32_t type = 0;
    std::int32_t amount = 0;
    std::string text;
    std::optional<std::string> entity_type;  // "NPC", "ITEM", "OBJECT" for types 0, 1, 2
    std::int32_t target_id = 0;              // entityID when typed, else targetID
};

struct CacheQuest {
    std::string name;
    std::int32_t required_level = 0;
    std::int32_t quest_level = 0;
    std::int32_t zone_or_sort = 0;
    std::optional<std::int32_t> next_in_chain;  // absent when 0
    std::uint64_t allowable_races_raw = 0;
    std::optional<std::string> objective_text;
    std::optional<std::string> quest_description;
    std::string text_layout = "STANDARD";  // or "CONDITIONAL_PREFIX_SCAN"
    std::int64_t unparsed_conditional_bytes = 0;
    std::vector<CacheObjective> objectives;
};

struct QuestParseFailure {
    std::uint32_t quest_id = 0;
    std::string reason;
    std::int64_t payload_size = 0;
};

struct CacheStats {
    std::int64_t quest_records = 0;
    std::int64_t parsed_quests = 0;
    std::int64_t parse_failures = 0;
    std::int64_t conditional_prefix_fallbacks = 0;
    std::int64_t creature_records = 0;
    std::int64_t gameobject_records = 0;
    std::int64_t objective_rows = 0;
    std::int64_t typed_objective_relations = 0;
    std::map<std::int32_t, std::int64_t> objective_types;
};

struct CacheEvidence {
    std::uint32_t build = 0;
    std::string locale = "enUS";
    std::vector<WdbFileInfo> files;  // in WDB_MAGICS order
    std::string snapshot_id;
    CacheStats stats;
    std::vector<std::pair<std::uint32_t, CacheQuest>> quests;      // record order, one per id
    std::vector<std::pair<std::uint32_t, std::string>> creatures;  // id, name
    std::vector<std::pair<std::uint32_t, std::string>> objects;    // id, name
    std::vector<QuestParseFailure> parse_failures;
};

// The evidence as its JSON document (schemaVersion, source, policy, stats,
// quests, creatures, objects, parseFailures).
OrderedJson to_json(const CacheEvidence& evidence);

// One cache file held in memory; `label` is the path its errors name.
struct WdbFileBytes {
    std::string label;
    std::string bytes;
};

// A path that names a regular file stands for the folder that holds it.
std::filesystem::path cache_folder_of(const std::filesystem::path& path);

// The first of the folder, <folder>/<locale>, <folder>/WDB/<locale> and
// <folder>/Cache/WDB/<locale> that holds all three files as regular files.
std::filesystem::path find_cache_files(const std::filesystem::path& folder, const std::string& locale = "enUS");

// Decodes the cache in the folder (or the folder of a named file).
CacheEvidence decode_cache(const std::filesystem::path& folder, const std::string& locale = "enUS");

// Decodes three files already read, in WDB_MAGICS order.
CacheEvidence decode_cache_files(const std::array<WdbFileBytes, 3>& files, const std::string& locale = "enUS");

// The pieces, for tests and other callers.
WdbHeader file_header(const WdbFileBytes& file);
std::vector<WdbRecord> iter_records(const WdbFileBytes& file);
CacheQuest parse_quest_payload(std::string_view payload);  // throws QuestPayloadError
std::string parse_creature_name(std::string_view payload);
std::string parse_gameobject_name(std::string_view payload);
std::array<std::uint32_t, 9> read_msb_bits(std::string_view payload, std::size_t offset);
std::string snapshot_id_of(std::uint32_t build, const std::vector<WdbFileInfo>& files);

}  // namespace helmdeck
