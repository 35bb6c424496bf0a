// Any bytes through the linear ordered reader, checked against the library's
// own ordered parse: the same texts are accepted, into the same document in
// the same key order. The library's parse is quadratic in an object's keys,
// so only short inputs are compared.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::text_of(data, size));
    const helmdeck::OrderedJson ours = helmdeck::parse_ordered_json_or_discarded(text);
    (void)helmdeck::read_ordered_json_bounded(text);
    if (size > 4096) return 0;
    const helmdeck::OrderedJson library = helmdeck::OrderedJson::parse(text, nullptr, false);
    if (ours.is_discarded() != library.is_discarded()) std::abort();
    if (!ours.is_discarded() && ours.dump() != library.dump()) std::abort();
    return 0;
}
