/*
 * Holds the small rules that release code shares: reading members so that a missing key and null
 * look alike, telling integers from other numbers, building a blank record and ordering versions.
 * db_version_key splits a version into digit groups, with the group after the hyphen last, and
 * operator<=> compares these texts directly, so no group can overflow a number type.
 */
#include "helmdeck/datasync/release_schema.hpp"

#include <algorithm>

namespace helmdeck {

namespace {

template <std::size_t N>
Mask union_of_bits(const std::array<TokenBit, N>& table) {
    Mask all = 0;
    for (const auto& entry : table) all |= entry.bit;
    return all;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Mask allowed_race_bits() { return union_of_bits(RACE_BIT); }
Mask allowed_class_bits() { return union_of_bits(CLASS_BIT); }

// True for signed and unsigned alike, while 5.0 is a real and fails.
bool is_integer(const Json& value) { return value.is_number_integer(); }
bool is_number(const Json& value) { return value.is_number(); }

// The pointer leads into `object` and is good only while that value lives unmodified.
const Json* present_member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

const Json& member_or_null(const Json& object, const char* key) {
    // Static because a reference to it is returned; a local value would be gone by then.
    static const Json null_value;  // an immutable constant
    const Json* value = present_member(object, key);
    return value ? *value : null_value;
}

std::optional<std::uint64_t> positive_integer(const Json& value) {
    // Unsigned comes first, since a value above the int64 range would look negative when read as
    // signed.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > 0) return v;
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v > 0) return static_cast<std::uint64_t>(v);
    }
    return std::nullopt;
}

Json blank_record(std::uint64_t qid) {
    return Json{
        {"qid", qid},
        {"name", ""},
        {"faction", ""},
        {"raceMask", 0},
        {"classMask", 0},
        {"minLevel", nullptr},
        {"questLevel", nullptr},
        {"prereqs", Json::array()},
        {"pickup", empty_endpoint()},
        {"objectives", Json::array()},
        {"turnin", empty_endpoint()},
        {"source", ""},
        {"sourceUrl", ""},
        {"evidenceUtc", ""},
        {"confidence", "UNKNOWN"},
        {"conflict", "NONE"},
        {"revision", 1},
    };
}

std::strong_ordering operator<=>(const DbVersionKey& a, const DbVersionKey& b) {
    const std::size_t n = std::min(a.groups.size(), b.groups.size());
    // "1.9" against "1.10" is decided at the second group, where one digit is shorter than two, so
    // 1.9 sorts first. This holds only for groups without leading zeros, as db_version_key makes
    // them.
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& x = a.groups[i];
        const std::string& y = b.groups[i];
        // Without leading zeros, a longer digit text is the larger number.
        if (x.size() != y.size()) return x.size() <=> y.size();
        // Digit texts of equal length order like the numbers they spell.
        if (const int c = x.compare(y); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.groups.size() <=> b.groups.size();
}

bool operator==(const DbVersionKey& a, const DbVersionKey& b) { return a.groups == b.groups; }

std::optional<DbVersionKey> db_version_key(std::string_view text) {
    DbVersionKey key;
    std::size_t pos = 0;
    // One run of digits starting at pos, appended without its leading zeros.
    const auto take_group = [&]() -> bool {
        const std::size_t start = pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        if (pos == start) return false;
        // Stops before the last digit, so "007" becomes "7" and "000" stays "0" instead of
        // becoming empty.
        std::size_t first = start;
        while (first + 1 < pos && text[first] == '0') ++first;
        key.groups.emplace_back(text.substr(first, pos - first));
        return true;
    };
    if (!take_group()) return std::nullopt;
    while (pos < text.size() && text[pos] == '.') {
        ++pos;
        // A dot must be followed by a digit, which refuses "1." and "1..2".
        if (!take_group()) return std::nullopt;
    }
    if (pos < text.size() && text[pos] == '-') {
        ++pos;
        if (!take_group()) return std::nullopt;
    } else {
        // The added group makes "1.2" equal to "1.2-0" and puts it before "1.2-1".
        key.groups.emplace_back("0");
    }
    // Leftover text, as in "1.2-3-4" or "1.2 ", refuses the whole version.
    if (pos != text.size()) return std::nullopt;
    return key;
}

std::optional<DbVersionKey> db_version_key(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return db_version_key(value.get_ref<const std::string&>());
}

}  // namespace helmdeck
