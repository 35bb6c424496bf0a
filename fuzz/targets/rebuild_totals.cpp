// The staged rebuild report as the review package's changelog reads it, on
// any bytes: the bounded reader, then the totals or the report's refusal.
#include "fuzz_support.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = helmdeck::read_json_bounded(fuzz::text_of(data, size));
    if (!doc) return 0;
    try {
        const helmdeck::RebuildTotals totals = helmdeck::rebuild_totals_from_json(*doc);
        (void)helmdeck::changelog(nullptr, nullptr, &totals);
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
