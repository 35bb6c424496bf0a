#pragma once
// The patch tags of the official routes: T60, T65, T70 to T79, T84, T90, T92
// and T104, found anywhere in a route's JSON text without word boundaries
// (T700 holds the tag T70; T7 alone is no tag). A scanner, not a pattern
// engine: one pass over the text.

#include <set>
#include <string>
#include <string_view>

namespace helmdeck {

// The tags found in the text.
std::set<std::string> patch_tags_in(std::string_view text);

// Whether every tag of `tags` occurs in the text.
bool all_tags_in(const std::set<std::string>& tags, std::string_view text);

}  // namespace helmdeck
