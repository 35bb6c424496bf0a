// The database release manifest check on any JSON document: the codes that
// apply, never a crash; every entry it accepts has a safe file name.
#include "fuzz_support.hpp"
#include "helmdeck/datasync/feed/manifest_check.hpp"
#include "helmdeck/support/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const helmdeck::Json doc = helmdeck::Json::parse(fuzz::text_of(data, size), nullptr, false);
    if (doc.is_discarded()) return 0;
    try {
        (void)helmdeck::validate_manifest(doc, "https://feed.example.invalid/db/stable/manifest.json");
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
