#pragma once
// The developer downloader of adapted Classic zone artwork: for every zone
// of ZONE_FOLDERS it fetches the 12 BLP tiles of the upstream map-tile
// repository over HTTPS, lays them out 4 x 3 and writes "<id>.jpg" into the
// writable artwork folder (lo-res 1024 x 768, or hi-res 4096 x 3072 into the
// hi-res folder), with the rights note "MAP_SOURCE.txt". A command of its
// own (map_fetch) runs it; the window never does.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// The upstream repository's "Interface/Worldmap" folder on the raw-file host.
inline constexpr const char* MAP_TILE_ORIGIN =
    "https://raw.githubusercontent.com/WoWMapUprezClassic/WoWMapUprezClassic/master/Interface/Worldmap";
inline constexpr const char* MAP_FETCH_USER_AGENT = "WayloftPrivateQA/1.0";
inline constexpr int MAP_FETCH_TIMEOUT_SECONDS = 24;
// No tile of the upstream layers comes near this; a larger answer is refused.
inline constexpr std::uint64_t MAP_FETCH_MAX_BYTES = 32ull << 20;
inline constexpr const char* MAP_FETCH_NOTE =
    "Private testing only: adapted zone map tiles from the upstream WoWMapUprezClassic repository. Map artwork is "
    "Blizzard Entertainment intellectual property; do NOT include in a public distributable before a rights "
    "review.\n";

class MapDownloader {
public:
    using Output = std::function<void(const std::string& line)>;

    MapDownloader(MapFolders folders, const HttpsClient& client, Output output, std::string origin = MAP_TILE_ORIGIN);

    // Every ZONE_FOLDERS zone in ascending id order (a failing zone is
    // logged "map <id>: FAILED <error>" and the next follows), then the
    // rights note. `dest` defaults to the writable lo-res folder; the
    // hi-res layer always goes into the writable hi-res folder.
    std::vector<std::filesystem::path> fetch_all(const std::optional<std::filesystem::path>& dest, bool hires);

    // One zone's picture, or nothing for an id without an upstream folder.
    // A picture already there and large enough is kept.
    std::optional<std::filesystem::path> fetch_zone(long long map_id, const std::optional<std::filesystem::path>& dest,
                                                    bool hires);

    // Tile `index` of a folder through its prefixes in order, as RGB at the
    // layer's tile edge; throws "<folder><index>: <last error>" when every
    // prefix fails.
    RgbaImage fetch_tile(std::string_view folder, int index, const std::vector<std::string_view>& prefixes, bool hires);

    // The body of a GET of the address; throws HttpsError, or HttpsError
    // "HTTP <status> for <url>" for an answer outside 2xx.
    std::string request(const std::string& url);

private:
    MapFolders folders_;
    const HttpsClient& client_;
    Output output_;
    std::string origin_;

    void say(const std::string& line) const {
        if (output_) output_(line);
    }
};

}  // namespace helmdeck
