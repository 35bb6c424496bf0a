// The payload check on any JSON document: a payload or a refusal code.
#include "fuzz_support.hpp"
#include "helmdeck/sharing/route_share.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const helmdeck::Json doc = helmdeck::Json::parse(fuzz::text_of(data, size), nullptr, false);
    if (doc.is_discarded()) return 0;
    try {
        const helmdeck::SharePayload payload = helmdeck::check_payload(doc);
        (void)helmdeck::payload_to_json(payload);
        (void)helmdeck::wlroute_text(payload);
    } catch (const helmdeck::ShareError&) {
    }
    return 0;
}
