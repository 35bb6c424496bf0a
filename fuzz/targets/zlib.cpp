// Bounded inflation of any bytes never gives more than the bound plus one
// byte, and any bytes compress and inflate back to themselves.
#include "fuzz_support.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    constexpr std::size_t bound = 1 << 16;
    try {
        const helmdeck::InflateResult inflated = helmdeck::zlib_decompress_bounded(bytes, bound);
        if (inflated.data.size() > bound + 1) std::abort();
    } catch (const helmdeck::HelmdeckError&) {
    }
    const helmdeck::InflateResult back = helmdeck::zlib_decompress_bounded(helmdeck::zlib_compress(bytes), size);
    if (back.status != helmdeck::InflateStatus::ok || back.data != bytes) std::abort();
    return 0;
}
