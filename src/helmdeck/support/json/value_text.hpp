#pragma once
// The text form of a value that the catalogue, tables and logs show:
// integers in decimal, reals always with a point or an exponent, "True" and
// "False", "None"; strings as they are; lists and maps in the reference
// repr form ("[1, 'a']", "{'k': 2}").

#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

std::string value_text(const Json& value);
std::string value_text(const OrderedJson& value);

// Whether a value counts as given: false for none, false, zero, an empty
// text, an empty list and an empty map; true otherwise.
bool json_truthy(const Json& value);
bool json_truthy(const OrderedJson& value);

}  // namespace helmdeck
