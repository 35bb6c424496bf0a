// The catalogue audit's readers of outside text on any bytes: the OR groups
// of catalogue lines and of a record field given as text or as JSON, and the
// client QuestHelper import.
#include "fuzz_support.hpp"
#include "helmdeck/catalogaudit/or_prereqs.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    (void)helmdeck::catalogaudit::parse_or_prereqs(bytes);
    const std::string text = helmdeck::utf8::repaired(bytes);
    (void)helmdeck::catalogaudit::normalize_or_prereqs(helmdeck::Json(text));
    if (const auto doc = helmdeck::read_json_bounded(text)) (void)helmdeck::catalogaudit::normalize_or_prereqs(*doc);
    (void)helmdeck::playable::parse_t119(text).quest_ids();
    return 0;
}
