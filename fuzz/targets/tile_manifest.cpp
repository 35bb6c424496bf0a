// The tile manifest on any text: folders of tiles 1 to 12 with whole,
// non-negative file data ids, or a CascError.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/clientmaps/tile_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const helmdeck::TileManifest manifest = helmdeck::parse_tile_manifest(fuzz::text_of(data, size));
        for (const auto& [folder, tiles] : manifest)
            for (const auto& [tile, id] : tiles)
                if (tile < 1 || tile > 12 || id < 0) std::abort();
        (void)helmdeck::manifest_ids(manifest);
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
