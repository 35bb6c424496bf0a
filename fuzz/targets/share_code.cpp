// Share codes and share-file texts: a checked payload or a refusal code, and
// every accepted payload encodes and decodes back to itself.
#include "fuzz_support.hpp"
#include "helmdeck/sharing/route_share.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const helmdeck::SharePayload payload = helmdeck::decode_share(fuzz::text_of(data, size));
        if (!(helmdeck::decode_share(helmdeck::encode_payload(payload, helmdeck::MAX_INPUT_CHARS)) == payload))
            std::abort();
    } catch (const helmdeck::ShareError&) {
    }
    return 0;
}
