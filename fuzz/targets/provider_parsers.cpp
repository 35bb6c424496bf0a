// Every provider file parser on any text: records or the parser's own
// refusal (the QuestieDB and EverythingQuests readers refuse with a
// ValueError; the others, generic_records_parser among them, never
// refuse), and every record converts to JSON.
#include "fuzz_support.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::text_of(data, size));
    try {
        (void)helmdeck::records_to_json(helmdeck::parse_questiedb_quest(text));
    } catch (const helmdeck::ValueError&) {
    }
    try {
        (void)helmdeck::records_to_json(helmdeck::parse_everythingquests({{"available", text}, {"turnin", text}}));
    } catch (const helmdeck::ValueError&) {
    }
    (void)helmdeck::records_to_json(helmdeck::parse_generic_records(text));
    (void)helmdeck::records_to_json(helmdeck::parse_marker_records(text));
    (void)helmdeck::records_to_json(helmdeck::parse_wowforever_builds(text));
    return 0;
}
