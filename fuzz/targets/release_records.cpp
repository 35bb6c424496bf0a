// The database release and its records, validated from any JSON document:
// codes, never a crash.
#include "fuzz_support.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/support/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const helmdeck::Json doc = helmdeck::Json::parse(fuzz::text_of(data, size), nullptr, false);
    if (doc.is_discarded()) return 0;
    try {
        (void)helmdeck::validate_release(doc);
        if (doc.is_object() && doc.contains("records") && doc["records"].is_array())
            for (const auto& record : doc["records"]) (void)helmdeck::validate_record(record);
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
