// Base85 decoding of any text gives bytes or none, and any bytes encode and
// decode back to themselves.
#include "fuzz_support.hpp"
#include "helmdeck/support/codec/base85.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    (void)helmdeck::base85::decode(bytes);
    const auto back = helmdeck::base85::decode(helmdeck::base85::encode(bytes));
    if (!back || *back != bytes) std::abort();
    return 0;
}
