// The encoding file on any bytes: a table or a CascError; lookups of a key
// taken from the input answer or refuse, never crash.
#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/encoding_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    try {
        const helmdeck::EncodingTable table{std::string(bytes)};
        for (const std::size_t at : {std::size_t{22}, bytes.size() / 2}) {
            if (at + 16 > bytes.size()) continue;
            try {
                (void)table.ekeys(bytes.substr(at, 16));
            } catch (const helmdeck::CascError&) {
            }
        }
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
