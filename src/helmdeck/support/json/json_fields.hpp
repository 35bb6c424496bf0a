#pragma once
// Small helpers for the members of parsed documents that may be damaged or
// foreign (a missing member, null or a value of another type reads as
// absent), and for writing optional values as null.

#include <optional>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The member's value; nullptr when it is missing or null, or `obj` is no object.
inline const Json* json_present(const Json& obj, const char* key) {
    const auto it = obj.find(key);  // a non-object finds nothing
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// The member's text; nothing when it is missing or not a text.
inline std::optional<std::string> json_optional_text(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The member's text; "" when it is missing or not a text.
inline std::string json_text(const Json& obj, const char* key) { return json_optional_text(obj, key).value_or(""); }

// The value, or null when there is none: optional fields of the documents.
template <class J = OrderedJson, class T>
J optional_json(const std::optional<T>& value) {
    return value ? J(*value) : J(nullptr);
}

}  // namespace helmdeck
