#pragma once
// Whole-number option values of the generators: the whole word must be a
// decimal number in range, so "12abc" or "-1" for a count is refused by the
// option's name instead of being read as 12 or as a huge seed.

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fixturegen {

template <class Int>
Int number_option(const std::string& option, const std::string& text) {
    Int value{};
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end)
        throw std::invalid_argument(option + " expects a whole number, got \"" + text + "\"");
    return value;
}

}  // namespace fixturegen
