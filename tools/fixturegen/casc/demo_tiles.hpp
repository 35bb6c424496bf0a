#pragma once
// The synthetic world-map tiles of the demo client and the tile manifest
// that names their file data ids: invented terrain, no game art.

#include <cstdint>
#include <map>
#include <string>

#include "helmdeck/support/image/rgba_image.hpp"

namespace fixturegen::casc {

// An invented terrain picture of `edge` pixels for tile t of a zone;
// neighbouring tiles of a zone join up, and the picture carries grain so
// that the composed map is a realistic size as JPEG.
helmdeck::RgbaImage demo_tile(long long zone, int tile, int edge);

// Every folder of the extraction's zones with file data ids for tiles 1-12.
struct DemoManifest {
    std::map<std::string, std::int64_t> folder_base;  // folder -> id of its tile 0
    std::int64_t fdid(const std::string& folder, int tile) const;
};
const DemoManifest& demo_manifest();

// The manifest file's text (also packaged as assets/zozezod_tiles.json).
std::string demo_manifest_json();

}  // namespace fixturegen::casc
