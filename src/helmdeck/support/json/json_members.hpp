#pragma once
// Appending members to large ordered JSON objects. Indexing an ordered
// object searches its keys one by one, so filling a map of many thousand
// quests by index is quadratic; callers whose keys are known to be new
// append instead.

#include <string>
#include <utility>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline void append_member(OrderedJson& object, std::string key, OrderedJson value) {
    if (!object.is_object()) object = OrderedJson::object();
    object.get_ref<OrderedJson::object_t&>().emplace_back(std::move(key), std::move(value));
}

}  // namespace helmdeck
