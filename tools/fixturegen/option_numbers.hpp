#pragma once
// The checks of the generators' number options (see helmdeck::cli::Check).
// A whole number's whole word must be a decimal number in range, so "12abc"
// or "-1" for a count is refused by the option's name instead of being read
// as 12 or as a huge seed; the accepted word is rewritten to its decimal
// digits, the form CLI11 converts. A refused number is a failure of the
// generator as any bad input is (std::invalid_argument, exit 1), not a
// usage error, so the check throws instead of answering a refusal.

#include <charconv>
#include <stdexcept>
#include <string>
#include <system_error>

#include "helmdeck/support/command_line.hpp"

namespace fixturegen {

template <class Int>
helmdeck::cli::Check whole_number() {
    return [](const std::string& name, std::string& text) -> std::string {
        Int value{};
        const char* end = text.data() + text.size();
        const auto [stop, ec] = std::from_chars(text.data(), end, value);
        if (text.empty() || ec != std::errc() || stop != end)
            throw std::invalid_argument(name + " expects a whole number, got \"" + text + "\"");
        text = std::to_string(value);
        return {};
    };
}

// A real number ("1.5", "2e3").
inline helmdeck::cli::Check real_number() {
    return [](const std::string& name, std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value))
            throw std::invalid_argument(name + " expects a number, got \"" + text + "\"");
        return {};
    };
}

}  // namespace fixturegen
