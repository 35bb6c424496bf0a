// A BLTE block on any bytes, with a small output cap: its content or a
// CascError, never more output than the cap.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/archive/blte.hpp"
#include "helmdeck/archive/casc_bytes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    helmdeck::BlteLimits limits;
    limits.max_output = 1 << 20;
    try {
        if (helmdeck::decode_blte(fuzz::text_of(data, size), limits).size() > limits.max_output) std::abort();
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
