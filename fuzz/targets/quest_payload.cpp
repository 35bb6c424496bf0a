// One quest record's payload, and the creature and object name payloads, on
// any bytes: a record or a refusal.
#include "fuzz_support.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload = fuzz::text_of(data, size);
    try {
        (void)helmdeck::parse_quest_payload(payload);
    } catch (const helmdeck::HelmdeckError&) {
    }
    try {
        (void)helmdeck::parse_creature_name(payload);
        (void)helmdeck::parse_gameobject_name(payload);
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
