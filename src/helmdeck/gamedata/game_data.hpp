#pragma once
// The canonical game data of the addon repository: quest catalogue,
// endpoints, solo-policy exclusions and zone tables, read once and kept
// until one of the data files changes on disk.
//
// Each load is one immutable GameDataSnapshot behind a shared pointer. A
// reload builds a complete new snapshot and swaps the pointer under the
// reload lock, so a reader on another thread keeps the snapshot it took and
// never meets a half-built table, nor the new catalogue beside the old
// endpoints.
//
// GameData is the cache object. Whoever needs the data (the hub, the
// services, a command-line tool) owns one per repository root and passes
// it on; there is no hidden process-wide instance.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_records.hpp"

namespace helmdeck {

// Path as text, size in bytes, modification time in nanoseconds since the
// Unix epoch (file_stamp); a file that cannot be examined is (path, 0, 0).
struct FileFingerprint {
    std::string path;
    std::uintmax_t size = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint file_fingerprint(const std::filesystem::path& file);

// quest.lua, endpoints.lua and the solo-policy file, in this order.
using DataFingerprint = std::array<FileFingerprint, 3>;

// uiMap id to zone name in the order in which the ids first occur.
class ZoneNames {
public:
    void add_first(std::int64_t ui_map, std::string name);  // later names for an id are ignored
    const std::vector<std::pair<std::int64_t, std::string>>& ordered() const { return ordered_; }
    const std::string* find(std::int64_t ui_map) const;
    std::size_t size() const { return ordered_.size(); }

private:
    std::vector<std::pair<std::int64_t, std::string>> ordered_;
    std::unordered_map<std::int64_t, std::size_t> index_;
};

struct ZoneTables {
    std::map<std::int64_t, std::int64_t> a2u;  // area id to uiMap id
    ZoneNames u2n;                             // uiMap id to zone name
};

// The exclusion map of a solo-policy file: quest id to reason. A missing
// file gives an empty map.
std::map<QuestId, std::string> solo_exclusions(const std::filesystem::path& path);
std::map<QuestId, std::string> solo_exclusions_text(std::string_view text);

// The zone tables of a zoneMap.lua file; a missing file gives empty tables.
ZoneTables load_zone_names(const std::filesystem::path& path);
ZoneTables load_zone_names_text(std::string_view text);

// Unicode case folding, for comparing zone names.
std::string fold_case(std::string_view text);

// One complete load of the repository's data. Never changed after it is built.
class GameDataSnapshot {
public:
    Catalog catalog;
    EndpointMap endpoints;
    std::map<QuestId, std::string> solo;
    ZoneTables zones;
    std::unordered_map<std::string, std::int64_t> zone_to_map;  // folded name to uiMap id
    DataFingerprint fingerprint;

    const CatalogRecord* quest(QuestId qid) const;
    // The endpoint pair of a quest; an empty pair when it has none.
    const EndpointPair& endpoint(QuestId qid) const;
    // The record's zone, else the zone of the first of zoneId, categoryId,
    // zoneOrSort that is an area of the zone table; else empty.
    std::string zone_name(const CatalogRecord& record) const;
    std::optional<std::int64_t> map_id_for_zone(std::string_view zone_name) const;
    std::string map_name(std::int64_t map_id) const;
};

class GameData {
public:
    explicit GameData(std::filesystem::path repo_root);

    const std::filesystem::path& repo() const { return layout_.root; }
    const RepoLayout& layout() const { return layout_; }

    // The reload check: when the fingerprints of the three data files equal
    // those of the current snapshot it is returned at once (three file-status
    // queries, no reading); otherwise everything is reloaded under the lock.
    // A failed reload throws (RepositoryDataError) and keeps the previous
    // snapshot; no fingerprint is recorded, so the next call tries again.
    std::shared_ptr<const GameDataSnapshot> refresh();

    // The snapshot of the last completed load without any check; null before
    // the first.
    std::shared_ptr<const GameDataSnapshot> current() const { return current_.load(); }

    // Forgets the recorded fingerprint: the next refresh() reloads.
    void reset_cache() { stale_.store(true); }

    // Completed loads so far (for tests and diagnostics).
    std::uint64_t load_count() const { return loads_.load(); }

private:
    DataFingerprint take_fingerprint() const;
    bool up_to_date(const std::shared_ptr<const GameDataSnapshot>& snap, const DataFingerprint& fp) const;
    std::shared_ptr<const GameDataSnapshot> load(const DataFingerprint& fp) const;

    RepoLayout layout_;
    std::mutex reload_mutex_;
    std::atomic<std::shared_ptr<const GameDataSnapshot>> current_;
    std::atomic<bool> stale_{false};
    std::atomic<std::uint64_t> loads_{0};
};

}  // namespace helmdeck
