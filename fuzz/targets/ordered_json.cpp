// Any bytes through the ordered reader's own scanner, checked against the
// library's ordered parse: the same texts are accepted, into the same
// document in the same key order. (A divert that takes nothing keeps the
// reader from falling back to the library.) The library's parse is
// quadratic in an object's keys, so only short inputs are compared.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::text_of(data, size));
    helmdeck::MemberDivert nothing;
    nothing.take = [](const std::vector<std::string>&) { return false; };
    nothing.sink = [](const std::vector<std::string>&, std::string&, helmdeck::OrderedJson&) {};
    const helmdeck::OrderedJson ours = helmdeck::parse_ordered_json_or_discarded(text, nothing);
    (void)helmdeck::read_ordered_json_bounded(text);
    if (size > 4096) return 0;
    const helmdeck::OrderedJson library = helmdeck::OrderedJson::parse(text, nullptr, false);
    if (ours.is_discarded() != library.is_discarded()) std::abort();
    if (!ours.is_discarded() && ours.dump() != library.dump()) std::abort();
    return 0;
}
