// A repository tool's answer to "describe", on any bytes: read as the tools
// adapter reads an answer, then its "result" decoded for either module.
#include "fuzz_support.hpp"
#include "helmdeck/selfcheck/tool_description.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<helmdeck::Json> answer = helmdeck::read_json_bounded(fuzz::text_of(data, size));
    if (!answer || !answer->is_object() || !answer->contains("result")) return 0;
    for (const char* module : {"endpoint_codec", "build_v3_route_sections"}) {
        try {
            (void)helmdeck::read_tool_description(answer->at("result"), module);
        } catch (const helmdeck::HelmdeckError&) {
        }
    }
    return 0;
}
