/*
 * Decides when the repository data must be read again, reads it, and answers lookups on the
 * result. refresh() compares fresh fingerprints with those of the current snapshot, first without
 * the lock and once more under it, and goes on to load() when they differ, the stale flag is set
 * or no snapshot exists. The lookups work on one snapshot alone and answer a miss with an empty
 * value or null.
 */
#include "helmdeck/gamedata/game_data.hpp"

#include <system_error>

#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

// The error_code overload makes a missing file an ordinary result: it gives the same (path, 0, 0)
// on each call, so it counts as unchanged until it appears.
FileFingerprint file_fingerprint(const std::filesystem::path& file) {
    FileFingerprint fp{file.string(), 0, 0};
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return fp;
    const FileStamp stamp = file_stamp(file, ec);
    if (ec) return fp;
    fp.size = stamp.size;
    fp.mtime_ns = stamp.mtime_ns;
    return fp;
}

const CatalogRecord* GameDataSnapshot::quest(QuestId qid) const {
    const auto it = catalog.find(qid);
    return it == catalog.end() ? nullptr : &it->second;
}

const EndpointPair& GameDataSnapshot::endpoint(QuestId qid) const {
    static const EndpointPair none;
    const auto it = endpoints.find(qid);
    return it == endpoints.end() ? none : it->second;
}

std::string GameDataSnapshot::zone_name(const CatalogRecord& record) const {
    if (record.zone && !record.zone->empty()) return *record.zone;
    for (const auto& area : {record.zoneId, record.categoryId, record.zoneOrSort}) {
        if (!area) continue;
        const auto it = zones.a2u.find(*area);
        if (it == zones.a2u.end()) continue;
        const std::string* name = zones.u2n.find(it->second);
        // The first id found in the area table decides, even when its uiMap id has no name: the
        // result is then empty and later ids are not tried.
        return name ? *name : std::string();
    }
    return {};
}

std::optional<std::int64_t> GameDataSnapshot::map_id_for_zone(std::string_view zone_name) const {
    if (zone_name.empty()) return std::nullopt;
    const auto it = zone_to_map.find(fold_case(zone_name));
    if (it == zone_to_map.end()) return std::nullopt;
    return it->second;
}

std::string GameDataSnapshot::map_name(std::int64_t map_id) const {
    const std::string* name = zones.u2n.find(map_id);
    return name ? *name : std::string();
}

GameData::GameData(std::filesystem::path repo_root) : layout_{std::move(repo_root)} {}

DataFingerprint GameData::take_fingerprint() const {
    return {file_fingerprint(layout_.quest_catalog()), file_fingerprint(layout_.endpoints()),
            file_fingerprint(layout_.solo_policy())};
}

bool GameData::up_to_date(const std::shared_ptr<const GameDataSnapshot>& snap, const DataFingerprint& fp) const {
    return snap && !stale_.load() && snap->fingerprint == fp;
}

std::shared_ptr<const GameDataSnapshot> GameData::refresh() {
    const DataFingerprint fp = take_fingerprint();
    if (auto snap = current_.load(); up_to_date(snap, fp)) return snap;

    std::lock_guard lock(reload_mutex_);
    // Another thread may have reloaded while this one waited.
    const DataFingerprint again = take_fingerprint();
    if (auto snap = current_.load(); up_to_date(snap, again)) return snap;

    // Cleared before the load, not after it: a reset_cache() that arrives while the files are
    // being read sets it again and is not lost.
    stale_.store(false);
    try {
        // The fingerprint was taken before the files are read, so a file rewritten during the load
        // differs from it at the next check.
        auto fresh = load(again);
        current_.store(fresh);
        loads_.fetch_add(1);
        return fresh;
    } catch (...) {
        stale_.store(true);  // nothing recorded: the next call tries again
        throw;
    }
}

std::shared_ptr<const GameDataSnapshot> GameData::load(const DataFingerprint& fp) const {
    auto snap = std::make_shared<GameDataSnapshot>();
    snap->catalog = parse_quest_catalog(layout_.quest_catalog());
    snap->endpoints = parse_runtime_endpoints(layout_.endpoints());
    snap->solo = solo_exclusions(layout_.solo_policy());
    snap->zones = load_zone_names(layout_.zone_map());
    // When two uiMap ids fold to the same name, the later one in file order wins.
    for (const auto& [map_id, name] : snap->zones.u2n.ordered()) snap->zone_to_map[fold_case(name)] = map_id;
    snap->fingerprint = fp;
    return snap;
}

}  // namespace helmdeck
