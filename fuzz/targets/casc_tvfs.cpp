// TVFS manifests on any bytes: the input is the root manifest and every
// nested manifest it names (each read once, the walk bounded); paths or a
// CascError, never a crash or an endless walk.
#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/tvfs_listing.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(fuzz::text_of(data, size));
    helmdeck::TvfsSource source;
    source.root_key = std::string(9, '\x01');
    source.manifest_keys = {source.root_key};
    // Keys the manifest names become nested manifests when they start with
    // the root key's byte: the same bytes again.
    source.read = [&](std::string_view ekey) {
        if (ekey.empty() || ekey[0] != '\x01') throw helmdeck::CascError("no such block");
        return bytes;
    };
    try {
        (void)helmdeck::list_tvfs(source);
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
