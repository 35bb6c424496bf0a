// An index file of the archive storage on any bytes: entries or nothing;
// a key taken from the input is looked up without a crash.
#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/casc_index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    helmdeck::IndexMap map;
    try {
        (void)map.add_index_bytes(bytes, "data");
        if (bytes.size() >= helmdeck::EKEY_PREFIX + 40) (void)map.contains(bytes.substr(40, helmdeck::EKEY_PREFIX));
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
