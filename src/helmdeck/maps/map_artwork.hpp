#pragma once
// Finding the artwork of a zone map, saying where it came from, and the
// coverage report over every map the game data knows.
//
// Nothing is cached: every call looks at the disk, so artwork that the map
// extraction has just written is found by the next call. A map without
// artwork is never an error; callers show their own no-map state.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

// Only files larger than this count as artwork (smaller ones are
// placeholders or half-written downloads).
inline constexpr std::uintmax_t MIN_ARTWORK_BYTES = 40000;

// The folders the lookup searches.
struct MapFolders {
    std::filesystem::path writable_hires;  // MAP_DIR_HI
    std::filesystem::path writable_lores;  // MAP_DIR: the map extraction writes here
    std::optional<std::filesystem::path> packaged_hires;  // installed builds only
    std::optional<std::filesystem::path> packaged_lores;
    std::filesystem::path dev_fallback;    // the workspace's development folder

    // An installed build writes into the workspace's "assets/maps(_hires)"
    // and also reads the package's; a source tree writes into the package's.
    static MapFolders from_paths(const Paths& paths);
};

// "<id>.jpg" in the writable hi-res (when `hires`), writable lo-res,
// packaged hi-res, packaged lo-res and development folders, then "<id>.png"
// in the writable lo-res folder: the first regular file larger than
// MIN_ARTWORK_BYTES.
std::optional<std::filesystem::path> map_image_path(const MapFolders& folders, long long map_id, bool hires = true);

struct MapImageInfo {
    std::optional<std::filesystem::path> path;
    std::optional<std::string> res;  // "<width>x<height>", "?" when unreadable
};
MapImageInfo map_image_info(const MapFolders& folders, long long map_id);

// "<width>x<height>" of an image file, "?" when its header cannot be read.
std::string image_resolution(const std::filesystem::path& file);

inline constexpr const char* SOURCE_CLIENT = "zozezod-client";
inline constexpr const char* SOURCE_CLASSIC = "classic-uprez";

struct MapProvenance {
    std::optional<std::string> source;  // SOURCE_CLIENT, SOURCE_CLASSIC or none
    // For client artwork: the sidecar's values as it holds them.
    Json client_tiles;  // null when absent
    Json absent_tiles;
    bool complete = false;
    Json build;
    std::optional<std::filesystem::path> path;  // the artwork found
};

// Client artwork is told by a "<id>.prov.json" sidecar beside it (the
// writable lo-res folder's sidecar first); any other artwork is adapted
// Classic art.
MapProvenance map_provenance(const MapFolders& folders, long long map_id);

// The one-line source label that map pages show under the map.
std::string map_source_label(const MapProvenance& provenance, const Translator& translator);
std::string map_source_label(const MapFolders& folders, long long map_id, const Translator& translator);

// What the canonical game data contributes to the known map ids: the zone
// names by uiMap id (in file order) and the map ids of its endpoints.
struct CanonicalMaps {
    std::vector<std::pair<long long, std::string>> zone_names;  // u2n
    std::set<long long> endpoint_maps;
};

// The zone names and the integer map ids of every canonical pickup and turn-in.
CanonicalMaps canonical_maps(const GameDataSnapshot& game_data);

// The name a zone is shown under: its canonical zone name, else its
// INSTANCE_MAPS, ZOZEZOD_ONLY or ZONE_FOLDERS name, else "map <id>".
std::string zone_display_name(long long map_id, const std::map<long long, std::string>& canonical_names);

// The ZONE_FOLDERS and ZOZEZOD_ONLY ids, every zone-name id and every
// endpoint map id, ascending. An instance interior is known only when the
// canonical data names it.
std::vector<long long> all_known_ids(const CanonicalMaps& canonical);

// Every known id that has artwork, with its file.
std::map<long long, std::filesystem::path> supported_maps(const MapFolders& folders, const CanonicalMaps& canonical);

// Builds the coverage report, writes it as "map_coverage.json" into
// `reports_dir` (indent 1, non-ASCII escaped; a failing write is ignored)
// and returns it.
OrderedJson coverage_report(const MapFolders& folders, const CanonicalMaps& canonical, const Translator& translator,
                            const std::filesystem::path& reports_dir);

inline constexpr const char* COVERAGE_FILE_NAME = "map_coverage.json";

}  // namespace helmdeck
