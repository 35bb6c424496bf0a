// The official route bundle's index built from a file of any bytes, read in
// small chunks so that objects and strings straddle the chunk edges: an index
// or the reader's refusal. The first byte picks the chunk size.
#include "fuzz_support.hpp"
#include "helmdeck/coverage/official_coverage_build.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fuzz::ScratchFolder scratch;
    const auto bundle = scratch.write("v3_route_sections.json", fuzz::text_of(data + 1, size - 1));
    helmdeck::BundleReaderLimits limits;
    limits.chunk_size = 1 + data[0] % 97;
    limits.search_tail = 16;
    limits.max_object = 1 << 16;
    limits.drop_consumed = 256;
    try {
        (void)helmdeck::build_coverage_index(bundle, limits);
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
