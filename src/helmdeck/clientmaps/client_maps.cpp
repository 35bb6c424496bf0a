/*
 * Builds zone map pictures from the artwork tiles in a local client's CASC archive and stores each
 * as a JPEG with a provenance sidecar. A tile is resolved in steps: folder and tile number give a
 * file id through the manifest, the id gives a content key, that gives an encoding key, and the
 * local archive gives the BLP data. extract_zone composes and writes one map, and extract_all does
 * so for the whole zone table and adds a report. extraction_status later judges the folder from
 * the pictures and sidecars alone, without opening the client.
 */
#include "helmdeck/clientmaps/client_maps.hpp"

#include <algorithm>
#include <array>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/clientmaps/zozezod_folders.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"

namespace helmdeck {
namespace {

constexpr std::uint8_t kParchment[3] = {232, 214, 170};
constexpr double kParchmentWeight = 0.45;
constexpr double kParchmentBlur = 10.0;

// The parchment tile: the lightest tile softened and tinted.
RgbaImage parchment_from(const RgbaImage& lightest) {
    // Resized first, so the blur radius always applies to a tile of the same size.
    auto base = resize_rgba(lightest, TILE_SIZE, TILE_SIZE, Resample::bicubic);
    if (!base) throw CascError("cannot resize the parchment tile");
    auto blurred = gaussian_blur(*base, kParchmentBlur);
    if (!blurred) throw CascError("cannot blur the parchment tile");
    return blend_with_colour(*blurred, kParchment[0], kParchment[1], kParchment[2], kParchmentWeight);
}

}  // namespace

ClientMaps::ClientMaps(const std::optional<std::filesystem::path>& wow_dir, const std::filesystem::path& manifest_file,
                       const std::string& product) {
    if (!wow_dir) throw CascError("no local Zozezod client found");
    archive_ = std::make_unique<CascArchive>(*wow_dir, product);
    // The indexes are loaded here, before any tile lookup, because held_ekey depends on the
    // archive knowing which encoding keys are stored locally.
    for (const char* folder : EXTRACTION_INDEX_DIRS) archive_->idx().load_dir(archive_->pool() / folder);
    manifest_ = load_tile_manifest(manifest_file);
}

// Filled on first use and kept for the object's life. Only ids named in the manifest are
// requested, which keeps the map small. If the lookup throws, nothing is stored and the next call
// tries again.
const std::map<FileDataId, std::string>& ClientMaps::content_keys() {
    if (!content_keys_) {
        const std::set<FileDataId> wanted = manifest_ids(manifest_);
        content_keys_ = archive_->root_fdids(&wanted);
    }
    return *content_keys_;
}

// One content key can have several encoding keys; the first one held locally is taken. No result
// means the content is known but its data is not in the local archive.
std::optional<std::string> ClientMaps::held_ekey(const std::string& ckey) {
    for (const std::string& ekey : archive_->ckey_ekeys(ckey))
        if (archive_->has_ekey(ekey)) return ekey;
    return std::nullopt;
}

// An empty result means the tile is not available at some step: no such folder or tile in the
// manifest, no content key for the id, or no local data. Exceptions from the archive pass through
// to the caller.
std::optional<RgbaImage> ClientMaps::read_tile(const std::string& folder, int tile) {
    const auto row = manifest_.find(folder);
    if (row == manifest_.end()) return std::nullopt;
    const auto id = row->second.find(tile);
    if (id == row->second.end()) return std::nullopt;
    const auto& keys = content_keys();
    const auto ckey = keys.find(id->second);
    if (ckey == keys.end()) return std::nullopt;
    const auto ekey = held_ekey(ckey->second);
    if (!ekey) return std::nullopt;
    return decode_blp(archive_->read_ekey(*ekey));
}

std::optional<ComposedZone> ClientMaps::compose_zone(long long map_id, const MapLog&) {
    const ClientZone* zone = client_zone(map_id);
    if (!zone) return std::nullopt;
    std::array<std::optional<RgbaImage>, TILE_COUNT> tiles;
    OrderedJson tile_sources = OrderedJson::object();
    int found = 0;
    // Tiles are numbered from 1 in the manifest and the sidecar but stored from 0, hence tiles[t -
    // 1].
    for (int t = 1; t <= TILE_COUNT; ++t) {
        OrderedJson entry{{"src", nullptr}, {"status", "absent"}};
        // Folders are tried in their listed order for each tile separately, so one picture may mix
        // folders; the sidecar records which folder supplied each tile.
        for (const std::string& folder : zone->folders) {
            if (!manifest_.count(folder)) continue;
            auto image = read_tile(folder, t);
            if (!image) continue;
            // Each tile must have the exact grid size, or pasting would leave gaps or overlap its
            // neighbours.
            if (image->width != TILE_SIZE || image->height != TILE_SIZE) {
                image = resize_rgba(*image, TILE_SIZE, TILE_SIZE, Resample::lanczos);
                if (!image) throw CascError("cannot resize tile " + std::to_string(t) + " of " + folder);
            }
            drop_alpha(*image);
            tiles[t - 1] = std::move(image);
            entry = OrderedJson{{"src", folder}, {"status", "client"}};
            ++found;
            break;
        }
        tile_sources[std::to_string(t)] = entry;
    }
    // Stopping here guarantees at least one tile below, so the search for the lightest always
    // finds an index.
    if (found == 0) return std::nullopt;

    std::optional<RgbaImage> fill;
    // The fill is made only when a tile is missing. The paste loop relies on this: it reads *fill
    // just for empty slots, and those exist only if found is below TILE_COUNT.
    if (found < TILE_COUNT) {
        int lightest = -1;
        // Starts below zero so that even a fully black tile, with a mean of 0, can be chosen. On a
        // tie the lower-numbered tile stays.
        double best = -1;
        for (int i = 0; i < TILE_COUNT; ++i) {
            if (!tiles[i]) continue;
            const double luma = mean_luma(*tiles[i]);
            if (luma > best) best = luma, lightest = i;
        }
        fill = parchment_from(*tiles[lightest]);
        drop_alpha(*fill);
    }
    ComposedZone out;
    out.picture = RgbaImage(TILE_SIZE * TILE_COLUMNS, TILE_SIZE * TILE_ROWS);
    // Fills the grid row by row: with four columns, index 5 goes to column 1, row 1, counted from
    // 0.
    for (int i = 0; i < TILE_COUNT; ++i)
        paste_rgba(out.picture, tiles[i] ? *tiles[i] : *fill, (i % TILE_COLUMNS) * TILE_SIZE, (i / TILE_COLUMNS) * TILE_SIZE);
    out.complete = found == TILE_COUNT;
    const auto version = archive_->build_info().find("Version");
    out.provenance["mapID"] = map_id;
    out.provenance["folders"] = zone->folders;
    out.provenance["tiles"] = std::move(tile_sources);
    out.provenance["clientTiles"] = found;
    out.provenance["absentTiles"] = TILE_COUNT - found;
    out.provenance["complete"] = out.complete;
    // Null when the client's build info has no "Version" entry.
    out.provenance["build"] = version == archive_->build_info().end() ? OrderedJson() : OrderedJson(version->second);
    out.provenance["source"] = SOURCE_CLIENT;
    return out;
}

std::optional<std::filesystem::path> ClientMaps::extract_zone(long long map_id, const std::filesystem::path& dest,
                                                              const MapLog& log) {
    const std::string name = "map " + std::to_string(map_id);
    auto zone = compose_zone(map_id, log);
    // Nothing is written or removed in this case, so files from an earlier run stay in the folder.
    if (!zone) {
        if (log) log(name + ": no client artwork");
        return std::nullopt;
    }
    // Encoded before the folder is created or a file touched, so a failure here leaves the disk as
    // it was.
    const auto jpeg = encode_jpeg(zone->picture, JpegOptions{90, true, false});
    if (!jpeg) throw CascError("cannot encode the picture of " + name);
    std::filesystem::create_directories(dest);
    const std::filesystem::path picture = dest / (std::to_string(map_id) + ".jpg");
    // Picture first, then its sidecar: the lookup never meets a sidecar that
    // describes a picture not yet written.
    write_file_atomic(picture, *jpeg);
    write_file_atomic(dest / (std::to_string(map_id) + ".prov.json"), pretty_json(zone->provenance, 1));
    const int client = zone->provenance["clientTiles"].get<int>();
    if (log)
        log(name + ": " + std::to_string(client) + "/12 client tiles" + (zone->complete ? " (complete)" : " (partial)"));
    return picture;
}

OrderedJson ClientMaps::extract_all(const std::filesystem::path& dest, const MapLog& log) {
    OrderedJson zones = OrderedJson::object();
    int complete = 0, partial = 0, none = 0;
    for (const ClientZone& zone : zozezod_folders()) {
        // Changed only after a zone succeeds. A zone that throws therefore keeps "none" in the
        // report, like one without artwork; the log is what tells them apart, and the loop goes on
        // with the next zone.
        std::string state = "none";
        try {
            if (extract_zone(zone.map_id, dest, log)) {
                // extract_zone returns just the path, so completeness is read back from the
                // sidecar it has just written.
                const auto sidecar = Json::parse(read_file(dest / (std::to_string(zone.map_id) + ".prov.json")));
                state = sidecar.value("complete", false) ? "complete" : "partial";
            }
        } catch (const std::exception& e) {
            if (log) log("map " + std::to_string(zone.map_id) + ": FAILED " + e.what());
        }
        (state == "complete" ? complete : state == "partial" ? partial : none) += 1;
        zones[std::to_string(zone.map_id)] = state;
    }
    // Needed even after the loop: extract_zone creates the folder only when it has a picture, but
    // the note and the report are written regardless.
    std::filesystem::create_directories(dest);
    write_file_atomic(dest / MAP_NOTE_NAME, LICENSE_NOTE);
    OrderedJson report;
    report["zones"] = std::move(zones);
    report["complete"] = complete;
    report["partial"] = partial;
    report["none"] = none;
    write_file_atomic(dest / MAP_REPORT_NAME, pretty_json(report, 1));
    return report;
}

// Looks keys up without reading or decoding a tile, so "local" says the data is held, not that it
// decodes. "unresolved" means the client's root gave no content key for the id; "absent" means
// there is a key but no local data.
std::map<std::string, std::map<int, std::string>> ClientMaps::tile_status() {
    std::map<std::string, std::map<int, std::string>> out;
    const auto& keys = content_keys();
    for (const auto& [folder, tiles] : manifest_) {
        auto& row = out[folder];
        for (const auto& [tile, id] : tiles) {
            const auto ckey = keys.find(id);
            if (ckey == keys.end()) row[tile] = "unresolved";
            else row[tile] = held_ekey(ckey->second) ? "local" : "absent";
        }
    }
    return out;
}

std::filesystem::path default_map_dest(const Paths& paths) { return MapFolders::from_paths(paths).writable_lores; }

std::filesystem::path default_tile_manifest(const Paths& paths) {
    return paths.pkg_dir / "assets" / TILE_MANIFEST_NAME;
}

// A found folder counts only if it contains "Data"; an error while checking gives no result
// instead of an exception.
std::optional<std::filesystem::path> client_available(const std::optional<std::filesystem::path>& configured) {
    auto found = find_client(configured);
    std::error_code ec;
    if (found && std::filesystem::is_directory(*found / "Data", ec)) return found;
    return std::nullopt;
}

// Counts a zone as extracted only when the picture exists and its sidecar parses and names the
// client as source. Pictures from elsewhere and sidecars left without a picture are not counted.
// With 10 extracted and 7 complete, partial is 3.
OrderedJson extraction_status(const std::filesystem::path& dest) {
    int extracted = 0, complete = 0;
    for (const ClientZone& zone : zozezod_folders()) {
        const std::string id = std::to_string(zone.map_id);
        std::error_code ec;
        if (!std::filesystem::exists(dest / (id + ".jpg"), ec)) continue;
        const auto text = try_read_file(dest / (id + ".prov.json"));
        if (!text) continue;
        // Parsing without exceptions turns broken text into a discarded value, which the is_object
        // test below then rejects.
        const Json sidecar = Json::parse(*text, nullptr, false);
        if (!sidecar.is_object() || sidecar.value("source", Json()) != Json(SOURCE_CLIENT)) continue;
        ++extracted;
        // Compared as JSON values, so a "complete" of another type counts as not complete instead
        // of throwing.
        if (sidecar.value("complete", Json(false)) == Json(true)) ++complete;
    }
    OrderedJson out;
    out["zones"] = zozezod_folders().size();
    out["extracted"] = extracted;
    out["complete"] = complete;
    out["partial"] = extracted - complete;
    return out;
}

}  // namespace helmdeck
