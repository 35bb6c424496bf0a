/*
 * Turns the JSON tile list into nested maps of folder, tile number and file data id. Loading
 * checks that the file exists and hands its text to the parser, which throws for a wrong overall
 * shape but silently drops single bad entries.
 */
#include "helmdeck/clientmaps/tile_manifest.hpp"

#include <charconv>

#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {
namespace {

// The parse must consume the whole text: "12" gives 12, while "12a", " 12" and "" give nothing.
// "-3" gives -3, so callers check the range themselves.
std::optional<long long> whole_number(const Json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    long long out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return out;
}

}  // namespace

TileManifest parse_tile_manifest(std::string_view text) {
    // Parsing without exceptions yields a discarded value for malformed text, which then ends in
    // the same CascError as a wrong shape.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("tiles") || !doc["tiles"].is_object())
        throw CascError("tile manifest is not a JSON object with 'tiles'");
    TileManifest out;
    for (const auto& [folder, tiles] : doc["tiles"].items()) {
        if (!tiles.is_object()) continue;
        // The row is made before its tiles are checked, so a folder whose tiles are all dropped
        // stays as an empty map.
        auto& row = out[folder];
        for (const auto& [number, id] : tiles.items()) {
            const auto tile = whole_number(Json(number));
            const auto fdid = whole_number(id);
            if (!tile || *tile < 1 || *tile > 12 || !fdid || *fdid < 0) continue;
            row[static_cast<int>(*tile)] = *fdid;
        }
    }
    return out;
}

TileManifest load_tile_manifest(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw CascError("tile manifest " + file.string() + " missing");
    return parse_tile_manifest(read_file(file));
}

std::set<FileDataId> manifest_ids(const TileManifest& manifest) {
    std::set<FileDataId> ids;
    for (const auto& [folder, tiles] : manifest)
        for (const auto& [tile, id] : tiles) ids.insert(id);
    return ids;
}

}  // namespace helmdeck
