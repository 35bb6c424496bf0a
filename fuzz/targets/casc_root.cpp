// The root manifest on any bytes: file data ids with content keys, or a
// CascError; the wanted-ids form gives a subset of the whole.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/root_manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    try {
        const auto all = helmdeck::parse_root_manifest(bytes);
        std::set<helmdeck::FileDataId> wanted;
        if (!all.empty()) wanted.insert(all.begin()->first);
        wanted.insert(1);
        const auto some = helmdeck::parse_root_manifest(bytes, &wanted);
        for (const auto& [id, key] : some)
            if (!all.count(id) || all.at(id) != key) std::abort();
    } catch (const helmdeck::CascError&) {
    }
    return 0;
}
