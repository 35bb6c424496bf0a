// A database release on any bytes, as the update check reads a staged one:
// the bounded reader, the release and record checks, the content hash over
// the canonical bytes, the record fingerprints and the differences against
// nothing, against itself and against an empty release. Codes, never a
// crash; a release differs from itself in nothing.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = helmdeck::read_json_bounded(fuzz::text_of(data, size));
    if (!doc) return 0;
    const helmdeck::KnownMaps maps{1412, 1413};
    (void)helmdeck::validate_release(*doc, &maps).to_json();
    (void)helmdeck::content_sha256(*doc);
    (void)helmdeck::canonical_bytes(*doc);
    if (doc->is_object() && doc->contains("records") && (*doc)["records"].is_array())
        for (const auto& record : (*doc)["records"]) {
            (void)helmdeck::validate_record(record, &maps);
            (void)helmdeck::record_fingerprint(record);
        }
    (void)helmdeck::diff_releases(nullptr, &*doc).to_json();
    const helmdeck::Json empty = helmdeck::Json::object();
    (void)helmdeck::diff_releases(&empty, &*doc).to_json();
    const helmdeck::OrderedJson self = helmdeck::diff_releases(&*doc, &*doc).to_json();
    if (!self["added"].empty() || !self["removed"].empty() || !self["changed"].empty()) std::abort();
    return 0;
}
