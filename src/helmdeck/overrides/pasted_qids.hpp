#pragma once
// Quest ids pasted as text: split at every run of white space, commas and
// semicolons; a token of decimal digits alone is a quest id (kept once, in
// first-seen order), every other token a bad token (kept in order, repeats
// included). An id too large for 64 bits is a bad token.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck {

struct PastedQids {
    std::vector<std::int64_t> qids;
    std::vector<std::string> badTokens;
};

PastedQids parse_pasted_qids(std::string_view text);

}  // namespace helmdeck
