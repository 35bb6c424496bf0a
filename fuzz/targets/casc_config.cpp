// The archive storage's text files on any bytes: the ".build.info" table and
// a build configuration; rows and keys, never a crash.
#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    (void)helmdeck::parse_build_info(text, "wow_classic_beta");
    (void)helmdeck::parse_build_config(text);
    return 0;
}
