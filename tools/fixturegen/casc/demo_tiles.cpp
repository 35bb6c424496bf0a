/*
 * Paints made-up map tiles from layered noise and gives each tile a file data id. The picture
 * depends only on the zone, tile number and edge, so repeated calls give the same pixels. The id
 * table is built once from the folder list, and the JSON text takes its ids from that same table,
 * so the two agree.
 */
#include "casc/demo_tiles.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "helmdeck/clientmaps/zozezod_folders.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen::casc {
namespace {

std::uint32_t hash3(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double lattice(std::uint32_t seed, int x, int y) { return (hash3(seed, x, y) & 0xFFFF) / 65535.0; }

// The slope is zero at 0 and 1, which hides the cell borders: 0.25 becomes 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise with cells of `cell` pixels.
double noise(std::uint32_t seed, double x, double y, double cell) {
    const double fx = x / cell, fy = y / cell;
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const double tx = smooth(fx - ix), ty = smooth(fy - iy);
    const double a = lattice(seed, ix, iy), b = lattice(seed, ix + 1, iy);
    const double c = lattice(seed, ix, iy + 1), d = lattice(seed, ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

}  // namespace

helmdeck::RgbaImage demo_tile(long long zone, int tile, int edge) {
    helmdeck::RgbaImage image(edge, edge);
    const std::uint32_t seed = static_cast<std::uint32_t>(zone * 7919);
    // Tiles count from 1, four to a row: tile 6 is column 1, row 1. The noise is sampled at the
    // position in the whole map, so neighbouring tiles join, and a larger edge samples the same
    // terrain more finely.
    const int column = (tile - 1) % 4, row = (tile - 1) / 4;
    const double scale = 256.0 / edge;
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const double gx = column * 256 + x * scale, gy = row * 256 + y * scale;
            // The weights add up to 1, so h stays between 0 and 1.
            const double h = 0.6 * noise(seed, gx, gy, 96) + 0.3 * noise(seed + 1, gx, gy, 24) +
                             0.1 * noise(seed + 2, gx, gy, 6);
            // The cast comes before the subtraction because an unsigned 3 - 16 would wrap. The
            // grain runs from -16 to 15 and is shared by the three channels.
            const double grain = (static_cast<int>(hash3(seed + 3, static_cast<int>(gx * 4), static_cast<int>(gy * 4)) & 31) - 16);
            double r, g, b;
            if (h < 0.35) r = 40, g = 80 + 120 * h, b = 150 + 100 * h;        // water
            else if (h < 0.45) r = 200, g = 185, b = 130;                     // shore
            else if (h < 0.7) r = 70 + 80 * h, g = 120 + 60 * h, b = 50;      // grass
            else r = 120 + 60 * h, g = 95 + 40 * h, b = 70;                   // hills
            std::uint8_t* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(std::clamp(r + grain, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(g + grain, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(b + grain, 0.0, 255.0));
            p[3] = static_cast<std::uint8_t>(h < 0.35 ? 200 : 255);
        }
    }
    return image;
}

std::int64_t DemoManifest::fdid(const std::string& folder, int tile) const {
    const auto it = folder_base.find(folder);
    if (it == folder_base.end()) throw std::invalid_argument("no demo manifest folder " + folder);
    // Tile 3 of the first folder gives 2000003. Tile numbers must stay below 100, the distance
    // between two folder bases.
    return it->second + tile;
}

const DemoManifest& demo_manifest() {
    static const DemoManifest manifest = [] {
        DemoManifest m;
        std::int64_t next = 2000000;
        // A folder named by several zones keeps its first base, and next moves only for a new one.
        // The bases follow the list order, so inserting a folder shifts the ids after it.
        for (const helmdeck::ClientZone& zone : helmdeck::zozezod_folders())
            for (const std::string& folder : zone.folders)
                if (m.folder_base.emplace(folder, next).second) next += 100;
        return m;
    }();
    return manifest;
}

std::string demo_manifest_json() {
    helmdeck::OrderedJson doc;
    doc["_note"] = "Demo tile manifest: file data ids of the synthetic tiles that fixturegen writes. Not game data.";
    helmdeck::OrderedJson tiles = helmdeck::OrderedJson::object();
    // Keeps the first-seen order in which the bases were handed out, so the ids rise from row to
    // row.
    std::vector<std::string> order;
    for (const helmdeck::ClientZone& zone : helmdeck::zozezod_folders())
        for (const std::string& folder : zone.folders)
            if (std::find(order.begin(), order.end(), folder) == order.end()) order.push_back(folder);
    const DemoManifest& m = demo_manifest();
    for (const std::string& folder : order) {
        helmdeck::OrderedJson row = helmdeck::OrderedJson::object();
        for (int t = 1; t <= 12; ++t) row[std::to_string(t)] = m.fdid(folder, t);
        tiles[folder] = row;
    }
    doc["tiles"] = tiles;
    return helmdeck::pretty_json(doc, 1) + "\n";
}

}  // namespace fixturegen::casc
