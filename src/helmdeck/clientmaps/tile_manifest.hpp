#pragma once
// The tile manifest "zozezod_tiles.json": for each client world-map folder,
// the file data id of each of its tiles 1 to 12 in the client's root
// manifest.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "helmdeck/archive/root_manifest.hpp"

namespace helmdeck {

inline constexpr const char* TILE_MANIFEST_NAME = "zozezod_tiles.json";

// folder -> tile number -> file data id
using TileManifest = std::map<std::string, std::map<int, FileDataId>>;

// The manifest of the JSON text: `tiles` maps each folder to an object of
// tile numbers (decimal text) and file data ids (integers, or decimal text).
// Entries outside tiles 1 to 12 or without a whole, non-negative id are
// left out. Throws CascError when the text is not such a document.
TileManifest parse_tile_manifest(std::string_view text);

// Reads the file; throws CascError ("tile manifest <path> missing") when it
// does not exist.
TileManifest load_tile_manifest(const std::filesystem::path& file);

// Every file data id that the manifest names.
std::set<FileDataId> manifest_ids(const TileManifest& manifest);

}  // namespace helmdeck
