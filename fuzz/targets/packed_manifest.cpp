// A review package's manifest as an approval from outside reads it, on any
// bytes: the bytes as the "MANIFEST.json" document, then as the archive
// itself. A refusal or none, never a crash.
#include "fuzz_support.hpp"
#include "helmdeck/release/packed_manifest.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    if (const auto doc = helmdeck::read_json_bounded(bytes)) {
        try {
            (void)helmdeck::to_json(helmdeck::manifest_from_json(*doc));
        } catch (const helmdeck::ValueError&) {
            // not a manifest
        }
    }
    const fuzz::ScratchFolder folder;
    const auto zip = folder.path() / "package.zip";
    helmdeck::write_file_atomic(zip, bytes);
    try {
        (void)helmdeck::packed_manifest(zip);
    } catch (const helmdeck::IoError&) {
        // not an archive
    }
    return 0;
}
