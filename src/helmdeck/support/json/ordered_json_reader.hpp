#pragma once
// Reading outside JSON into the key-ordered form in time linear in the text.
// The library's own parse of an ordered object looks every new key up among
// the keys before it, which is quadratic in an object's size (a report's name
// map of 40,000 quests took seconds). This reader takes the same texts, gives
// the same document (a repeated key keeps its first place and its last
// value) and fails the same way, in one pass.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// As OrderedJson::parse(text): throws nlohmann::json::parse_error on a text
// that is not one JSON value.
OrderedJson parse_ordered_json(std::string_view text);

// As OrderedJson::parse(text, nullptr, false): a discarded value when the
// text is not one JSON value.
OrderedJson parse_ordered_json_or_discarded(std::string_view text);

// Streams the members of chosen objects to the caller instead of keeping
// them: a name map of many thousand entries is read straight into the
// caller's records. `take` is asked at the start of every object with the
// keys that lead to it (an array's place counts as an empty key); when it
// answers true, each member of that object is handed to `sink` (the path,
// the key, the value, all three the sink's to take) once its value is read,
// and the object stays empty in the document. A text that fails to parse
// may have handed members over before the failure.
struct MemberDivert {
    std::function<bool(const std::vector<std::string>& path)> take;
    std::function<void(const std::vector<std::string>& path, std::string& key, OrderedJson& value)> sink;
};
OrderedJson parse_ordered_json_or_discarded(std::string_view text, const MemberDivert& divert);

// As read_json_bounded, into the ordered form.
std::optional<OrderedJson> read_ordered_json_bounded(std::string_view text, const JsonReadLimits& limits = {});

}  // namespace helmdeck
