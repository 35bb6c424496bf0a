/*
 * Builds callables that test one argument value and return an empty string when it passes, or the
 * refusal text when it does not. The value arrives by reference: the id checks use that to rewrite
 * it to plain digits, while the others leave it as typed. Lists are split by one shared helper,
 * both when checked and when turned into numbers, so numbers_of must run after a check has passed
 * the list.
 */
#include "probe_checks.hpp"

#include <charconv>
#include <optional>
#include <system_error>

namespace probe {

namespace {

// A whole number as ids are read: leading blanks and a sign allowed, the
// rest of the word all digits.
std::optional<long long> id_number(const std::string& text) {
    // stoll throws when it finds no digits or the number does not fit a long long, and both end as
    // no value. Trailing text shows in used: "12a" stops after 2 of 3 characters.
    try {
        std::size_t used = 0;
        const long long id = std::stoll(text, &used);
        if (used == text.size()) return id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Stricter than id_number: from_chars takes a minus sign but neither blanks nor a plus sign, so
// "-5" passes and "+5" does not.
std::optional<long long> plain_number(const std::string& text) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string> items_of(const std::string& list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further comma the item ends at the list's end, and start then passes the size
        // and stops the loop. "1,,2," gives "1" and "2".
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) items.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return items;
}

helmdeck::cli::Check id_check(std::string refusal) {
    return [refusal = std::move(refusal)](const std::string&, std::string& value) -> std::string {
        const auto id = id_number(value);
        if (!id) return refusal + value;
        value = std::to_string(*id);
        return {};
    };
}

}  // namespace

helmdeck::cli::Check map_or_quest_id() { return id_check("not a map or quest id: "); }

helmdeck::cli::Check file_data_id() { return id_check("not a file data id: "); }

helmdeck::cli::Check client_build() { return id_check("not a client build: "); }

helmdeck::cli::Check map_or_quest_ids() {
    return [](const std::string&, std::string& value) -> std::string {
        std::string digits;
        for (const std::string& item : items_of(value)) {
            const auto id = id_number(item);
            if (!id) return "not a map or quest id: " + item;
            digits += (digits.empty() ? "" : ",") + std::to_string(*id);
        }
        // Set only after the loop, so a refused list stays unchanged. " 1,,+2" becomes "1,2".
        value = digits;
        return {};
    };
}

helmdeck::cli::Check whole_numbers() {
    return [](const std::string& name, std::string& value) -> std::string {
        for (const std::string& item : items_of(value))
            if (!plain_number(item)) return name + " expects whole numbers, got \"" + item + "\"";
        return {};
    };
}

// stoll cannot throw for items that whole_numbers or map_or_quest_ids accepted, since both already
// proved that they fit a long long.
std::vector<long long> numbers_of(const std::string& list) {
    std::vector<long long> numbers;
    for (const std::string& item : items_of(list)) numbers.push_back(std::stoll(item));
    return numbers;
}

helmdeck::cli::Check name_value() {
    return [](const std::string& name, std::string& value) -> std::string {
        const auto eq = value.find('=');
        // An empty name is refused but an empty value is not: "=x" fails, "A=" passes.
        if (eq == std::string::npos || eq == 0) return name + " expects NAME=VALUE, got \"" + value + "\"";
        return {};
    };
}

helmdeck::cli::Check keyed(Refusal refusal) {
    return [refusal = std::move(refusal)](const std::string&, std::string& value) -> std::string {
        const auto eq = value.find('=');
        if (eq == std::string::npos || eq == 0) return refusal(value);
        return {};
    };
}

helmdeck::cli::Check one_of(std::vector<std::string> allowed, Refusal refusal) {
    return [allowed = std::move(allowed), refusal = std::move(refusal)](const std::string&,
                                                                         std::string& value) -> std::string {
        for (const std::string& a : allowed)
            if (a == value) return {};
        return refusal(value);
    };
}

helmdeck::cli::Check https_address() {
    return [](const std::string& name, std::string& value) -> std::string {
        if (value.rfind("https://", 0) != 0) return name + " takes an https address";
        return {};
    };
}

helmdeck::cli::Check seconds_up_to_600() {
    return [](const std::string& name, std::string& value) -> std::string {
        double seconds = -1;
        // The range test is negated so that NaN, which fails both comparisons, is refused as well.
        if (!CLI::detail::lexical_cast(value, seconds) || !(seconds >= 0 && seconds <= 600))
            return name + " takes seconds from 0 to 600";
        return {};
    };
}

}  // namespace probe
