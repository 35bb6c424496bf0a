// A tooltip answer of the quest site on any bytes: the payload read as the
// fetch reads it, its fields, and tag stripping and reference decoding of
// the bytes as text.
#include "fuzz_support.hpp"
#include "helmdeck/discovery/review/tooltip_text.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/html_references.hpp"
#include "helmdeck/support/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    const std::string text = helmdeck::utf8::repaired(bytes);
    if (const auto payload = helmdeck::read_json_bounded(text)) (void)helmdeck::tooltip_fields(*payload).to_json();
    (void)helmdeck::strip_tags(bytes);
    (void)helmdeck::first_int(bytes);
    (void)helmdeck::html::decode_references(bytes);
    return 0;
}
