#pragma once
// Client map extraction: zone map artwork built from the world-map tiles of
// the local client's archive storage. Each zone's tiles are read through its
// folder chain, decoded from BLP2, laid out 4 x 3 at 256 pixels, and the
// cells the client lacks are filled with a parchment tone made from the
// zone's lightest tile. The picture "<id>.jpg" and its provenance sidecar
// "<id>.prov.json" are written into the artwork folder.
//
// One object serves one extraction on one thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "helmdeck/archive/casc_archive.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/clientmaps/tile_manifest.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

inline constexpr int TILE_SIZE = 256;
inline constexpr int TILE_COLUMNS = 4;
inline constexpr int TILE_ROWS = 3;
inline constexpr int TILE_COUNT = TILE_COLUMNS * TILE_ROWS;

inline constexpr const char* MAP_REPORT_NAME = "zozezod_map_report.json";
inline constexpr const char* MAP_NOTE_NAME = "MAP_SOURCE.txt";
inline constexpr const char* LICENSE_NOTE =
    "Private testing only: zone artwork extracted read-only from the locally installed Zozezod client (CASC "
    "store).  Artwork is Blizzard Entertainment intellectual property; do NOT include in a public distributable "
    "before a rights review.\n";

// The index folders of "Data" that the extraction loads after the
// archive's own, each when present.
inline constexpr const char* EXTRACTION_INDEX_DIRS[] = {"ecache", "wow", "wow_anniversary", "wow_classic_era"};

using MapLog = std::function<void(const std::string& line)>;

struct ComposedZone {
    RgbaImage picture;       // 1024 x 768, opaque
    OrderedJson provenance;  // the sidecar's content
    bool complete = false;
};

class ClientMaps {
public:
    // Opens the archive storage of `wow_dir` (none: "no local Zozezod
    // client found"), adds the extraction's index folders and loads the
    // tile manifest.
    ClientMaps(const std::optional<std::filesystem::path>& wow_dir, const std::filesystem::path& manifest_file,
               const std::string& product = DEFAULT_CASC_PRODUCT);

    CascArchive& archive() { return *archive_; }
    const TileManifest& manifest() const { return manifest_; }

    // The zone's picture and provenance, or nothing when the id is not an
    // extraction zone or no tile of it is in the client.
    std::optional<ComposedZone> compose_zone(long long map_id, const MapLog& log);

    // Writes "<id>.jpg" and "<id>.prov.json" into `dest`; the picture's path,
    // or nothing when the zone has no client artwork.
    std::optional<std::filesystem::path> extract_zone(long long map_id, const std::filesystem::path& dest,
                                                      const MapLog& log);

    // Every zone, then the rights note and the report (also returned).
    OrderedJson extract_all(const std::filesystem::path& dest, const MapLog& log);

    // folder -> tile number -> "local", "absent" or "unresolved".
    std::map<std::string, std::map<int, std::string>> tile_status();

    // The tile's decoded texture, or nothing when the client does not hold it.
    std::optional<RgbaImage> read_tile(const std::string& folder, int tile);

private:
    std::unique_ptr<CascArchive> archive_;
    TileManifest manifest_;
    std::optional<std::map<FileDataId, std::string>> content_keys_;

    const std::map<FileDataId, std::string>& content_keys();
    std::optional<std::string> held_ekey(const std::string& ckey);
};

// The artwork lookup's writable lo-res folder, where the extraction writes.
std::filesystem::path default_map_dest(const Paths& paths);

// The packaged tile manifest "assets/zozezod_tiles.json".
std::filesystem::path default_tile_manifest(const Paths& paths);

// The client folder that find_client gives when it also holds "Data".
std::optional<std::filesystem::path> client_available(const std::optional<std::filesystem::path>& configured);

// What the sidecars in `dest` say, without opening the archive storage:
// `zones` (the extraction's zone count), `extracted`, `complete`, `partial`.
OrderedJson extraction_status(const std::filesystem::path& dest);

}  // namespace helmdeck
