#pragma once
// Writes game client cache files of the WDB kind ("questcache.wdb",
// "creaturecache.wdb", "gameobjectcache.wdb") in their binary layout, for
// tests and the demo game folder. Every byte the client's reader does not
// interpret is filled from a fixed pattern, so the files are deterministic.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quest_world.hpp"

namespace fixturegen::wdb {

inline constexpr std::uint32_t kDefaultBuild = 70450;
inline constexpr int kTextWidths[9] = {9, 12, 12, 9, 10, 8, 10, 8, 11};

struct Objective {
    std::int32_t type = 0;
    std::int32_t target_id = 0;
    std::int32_t amount = 1;
    std::vector<std::int32_t> visuals;
    std::string text;  // at most 255 bytes
};

struct QuestPayload {
    std::int32_t quest_level = 1;
    std::int32_t required_level = 1;
    std::int32_t zone_or_sort = 0;
    std::int32_t next_in_chain = 0;
    std::uint64_t allowable_races = 0;
    std::int32_t display_spell_count = 0;
    std::int32_t objective_count = -1;  // -1: the number of objectives below
    std::vector<Objective> objectives;
    std::string conditional_prefix;     // bytes between the objectives and the text lengths
    std::array<std::string, 9> texts;   // title, objective text, description, six more
};

// The payload bytes. Text lengths wider than their bit field throw
// std::invalid_argument.
std::string encode_quest(const QuestPayload& quest);
std::string encode_creature(const std::string& name);      // name length counts a terminator
std::string encode_gameobject(const std::string& name);

struct Record {
    Record() = default;
    Record(std::uint32_t record_id, std::string bytes) : id(record_id), payload(std::move(bytes)) {}
    std::uint32_t id = 0;
    std::string payload;
    std::optional<std::uint32_t> declared_size;  // the size field when it must lie
};

struct CacheFile {
    explicit CacheFile(std::string file_magic = "") : magic(std::move(file_magic)) {}
    std::string magic;            // four bytes as stored
    std::uint32_t build = kDefaultBuild;
    std::vector<Record> records;
    bool end_marker = false;      // write an id 0 / size 0 record after the last one
    std::string trailer;          // bytes written after everything else
};

std::string encode_file(const CacheFile& file);

// The three files of one cache, in the decoder's order.
struct CacheFiles {
    CacheFile quests{"TSQW"};
    CacheFile creatures{"BOMW"};
    CacheFile objects{"BOGW"};
};

// The cache a client would have after seeing the world's quests: every
// quest with `in_client_cache`, with the client's names and levels, and
// every creature and game object its objectives name.
CacheFiles cache_from_world(const QuestWorld& world, std::uint32_t build = kDefaultBuild);

// The quest payload of one world quest.
QuestPayload quest_payload(const Quest& quest);

// Writes the three files into the folder (created if needed).
void write_cache(const CacheFiles& files, const std::filesystem::path& folder);

}  // namespace fixturegen::wdb
