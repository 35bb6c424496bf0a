/*
 * Builds zone pictures from 12 downloaded tiles each. fetch_all walks the zone table and calls
 * fetch_zone, which returns early for a picture it can keep and otherwise has fetch_tile get,
 * decode and size each tile through request. Errors travel up as exceptions and are stopped at two
 * levels: fetch_tile moves on to the next prefix, fetch_all to the next zone. A caller of
 * fetch_zone itself must handle them.
 */
#include "helmdeck/maps/map_downloader.hpp"

#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"

namespace helmdeck {
namespace {

constexpr int kHiresTile = 1024;
constexpr int kLoresTile = 256;
// An existing file is kept only above these sizes. Both exceed MIN_ARTWORK_BYTES, so a lo-res file
// of 45000 bytes counts as artwork for the lookup yet is fetched again here.
constexpr std::uintmax_t kCachedHires = 400000;
constexpr std::uintmax_t kCachedLores = 50000;

}  // namespace

// The client is held by reference and must outlive this object. Trailing slashes are cut from the
// origin because fetch_tile adds its own.
MapDownloader::MapDownloader(MapFolders folders, const HttpsClient& client, Output output, std::string origin)
    : folders_(std::move(folders)), client_(client), output_(std::move(output)), origin_(std::move(origin)) {
    while (!origin_.empty() && origin_.back() == '/') origin_.pop_back();
}

std::string MapDownloader::request(const std::string& url) {
    HttpsRequest req;
    req.url = url;
    req.headers = {{"User-Agent", MAP_FETCH_USER_AGENT}};
    req.connect_timeout = std::chrono::seconds(MAP_FETCH_TIMEOUT_SECONDS);
    req.idle_timeout = std::chrono::seconds(MAP_FETCH_TIMEOUT_SECONDS);
    req.max_bytes = MAP_FETCH_MAX_BYTES;
    const HttpsResponse response = client_.get(req);
    if (!response.ok()) throw HttpsError("HTTP " + std::to_string(response.status) + " for " + url);
    return response.body;
}

RgbaImage MapDownloader::fetch_tile(std::string_view folder, int index, const std::vector<std::string_view>& prefixes,
                                    bool hires) {
    const int edge = hires ? kHiresTile : kLoresTile;
    std::vector<std::string_view> tried = prefixes;
    // Without prefixes the folder name serves as the prefix, so tile 3 is asked for as
    // "<folder>/<folder>3.blp".
    if (tried.empty()) tried.push_back(folder);
    std::string last_error;
    for (std::string_view prefix : tried) {
        const std::string url = origin_ + "/" + std::string(folder) + "/" + std::string(prefix) + std::to_string(index) + ".blp";
        // Download, decoding and resizing share one try, so an answer that is no usable BLP also
        // leads to the next prefix. Only the last error survives into the final message.
        try {
            RgbaImage tile = decode_blp(request(url));
            drop_alpha(tile);
            if (tile.width != edge || tile.height != edge) {
                auto resized = resize_rgba(tile, edge, edge, Resample::lanczos);
                if (!resized) throw ValueError("cannot resize " + url);
                tile = std::move(*resized);
            }
            return tile;
        } catch (const std::exception& e) {
            last_error = e.what();
        }
    }
    throw ValueError(std::string(folder) + std::to_string(index) + ": " + last_error);
}

std::optional<std::filesystem::path> MapDownloader::fetch_zone(long long map_id,
                                                               const std::optional<std::filesystem::path>& dest,
                                                               bool hires) {
    const ZoneFolder* row = zone_folder(map_id);
    if (!row) {
        say("map " + std::to_string(map_id) + ": no artwork source (Zozezod-only?)");
        return std::nullopt;
    }
    // dest has no effect on the hi-res layer.
    const std::filesystem::path folder = hires ? folders_.writable_hires : dest.value_or(folders_.writable_lores);
    const std::filesystem::path target = folder / (std::to_string(map_id) + ".jpg");
    std::error_code ec;
    if (std::filesystem::is_regular_file(target, ec)) {
        const std::uintmax_t size = std::filesystem::file_size(target, ec);
        if (!ec && size > (hires ? kCachedHires : kCachedLores)) {
            say(std::string(row->name) + ": cached (" + std::to_string(size) + " B)");
            return target;
        }
    }
    const int edge = hires ? kHiresTile : kLoresTile;
    RgbaImage canvas(edge * 4, edge * 3);
    // Sets each pixel's fourth byte, its alpha, to opaque.
    for (std::size_t i = 3; i < canvas.pixels.size(); i += 4) canvas.pixels[i] = 255;
    const std::vector<std::string_view> prefixes = tile_prefixes(*row);
    // Tiles count from 1, row by row. Tile 7 gives column 6 % 4 = 2 and row 6 / 4 = 1, so in
    // hi-res it lands at x 2048, y 1024. A tile that fails throws out of the loop before anything
    // is written, so no picture with gaps is stored.
    for (int i = 1; i <= 12; ++i)
        paste_rgba(canvas, fetch_tile(row->folder, i, prefixes, hires), ((i - 1) % 4) * edge, ((i - 1) / 4) * edge);
    const auto jpeg = encode_jpeg(canvas, JpegOptions{hires ? 88 : 87, true, false});
    if (!jpeg) throw ValueError("cannot encode the picture of map " + std::to_string(map_id));
    write_file_atomic(target, *jpeg);
    say(std::string(row->name) + ": " + (hires ? "hi" : "lo") + "-res OK (" + std::to_string(jpeg->size()) + " B)");
    return target;
}

std::vector<std::filesystem::path> MapDownloader::fetch_all(const std::optional<std::filesystem::path>& dest, bool hires) {
    const std::filesystem::path lores = dest.value_or(folders_.writable_lores);
    const std::filesystem::path note_folder = hires ? folders_.writable_hires : lores;
    std::filesystem::create_directories(note_folder);
    std::vector<std::filesystem::path> written;
    for (const ZoneFolder& row : ZONE_FOLDERS) {
        try {
            // Kept pictures are returned along with new ones.
            if (auto path = fetch_zone(row.map_id, lores, hires)) written.push_back(*path);
        } catch (const std::exception& e) {
            say("map " + std::to_string(row.map_id) + ": FAILED " + e.what());
        }
    }
    // Reached even when zones failed; an error in writing the note itself goes to the caller.
    write_file_atomic(note_folder / "MAP_SOURCE.txt", MAP_FETCH_NOTE);
    return written;
}

}  // namespace helmdeck
