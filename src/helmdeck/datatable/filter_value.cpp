/*
 * Defines how raw filter values are told apart, ordered, shown as text and carried through JSON.
 * Equality and FilterValueLess both compare kind_rank first and hand two numbers to
 * compare_numbers, so an integer and a real of the same value count as one, while true never
 * equals 1. The two overloads that read JSON share one template.
 */
#include "helmdeck/datatable/filter_value.hpp"

#include <cmath>

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {
namespace {

// Rank of a value's kind in the set ordering.
int kind_rank(const FilterValue& v) {
    if (is_absent(v)) return 0;
    // Integers and reals share a rank so that they meet in compare_numbers.
    if (is_number(v)) return 1;
    if (std::holds_alternative<bool>(v)) return 2;
    return 3;
}

// Orders an integer against a real exactly (large integers lose nothing);
// a NaN sorts after every other number.
int compare_numbers(const FilterValue& a, const FilterValue& b) {
    const auto* ia = std::get_if<std::int64_t>(&a);
    const auto* ib = std::get_if<std::int64_t>(&b);
    if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    // Both values must be numbers, or the dereference is undefined; the callers make sure of it by
    // comparing ranks first.
    const double da = *number_of(a), db = *number_of(b);
    const bool na = std::isnan(da), nb = std::isnan(db);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    // A whole real is compared as an integer: 9007199254740993 against 9007199254740992.0 gives 1
    // here, whereas as doubles both would be 9007199254740992 and look equal. A real with a
    // fraction, such as 5.5 against 5, goes on to the comparison of doubles.
    if (const auto whole = ia ? int64_from_real(db, RealFraction::refused) : std::nullopt)
        return *ia < *whole ? -1 : (*ia > *whole ? 1 : 0);
    if (const auto whole = ib ? int64_from_real(da, RealFraction::refused) : std::nullopt)
        return *whole < *ib ? -1 : (*whole > *ib ? 1 : 0);
    return da < db ? -1 : (da > db ? 1 : 0);
}

template <class J>
FilterValue from_json(const J& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null: return {};
        case nlohmann::json::value_t::boolean: return j.template get<bool>();
        case nlohmann::json::value_t::number_integer: return j.template get<std::int64_t>();
        case nlohmann::json::value_t::number_unsigned: {
            const auto u = j.template get<std::uint64_t>();
            // The variant has no unsigned kind: 5 fits and becomes an integer, while
            // 9223372036854775808, one past INT64_MAX, becomes a real.
            if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
            return static_cast<double>(u);
        }
        case nlohmann::json::value_t::number_float: return j.template get<double>();
        case nlohmann::json::value_t::string: return j.template get<std::string>();
        default: return value_text(j);
    }
}

}  // namespace

bool is_number(const FilterValue& v) {
    return std::holds_alternative<std::int64_t>(v) || std::holds_alternative<double>(v);
}

std::optional<double> number_of(const FilterValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::nullopt;
}

bool is_blank(const FilterValue& v) {
    if (is_absent(v)) return true;
    if (const auto* s = std::get_if<std::string>(&v)) {
        // decode_next moves pos past the character it reads, which is why the loop has no step of
        // its own. An empty text never enters the loop and counts as blank.
        for (std::size_t pos = 0; pos < s->size();) {
            if (!unicode::is_space(utf8::decode_next(*s, pos))) return false;
        }
        return true;
    }
    return false;
}

std::string filter_value_text(const FilterValue& v) {
    if (is_absent(v)) return {};
    if (const auto* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return value_text(Json(*d));
    return std::get<std::string>(v);
}

bool filter_values_equal(const FilterValue& a, const FilterValue& b) {
    const int ra = kind_rank(a), rb = kind_rank(b);
    if (ra != rb) return false;
    switch (ra) {
        case 0: return true;
        case 1: {
            const double da = *number_of(a), db = *number_of(b);
            // A NaN equals nothing here, not even another NaN, whereas compare_numbers gives 0 for
            // two of them, so a FilterValueSet keeps just one.
            if (std::isnan(da) || std::isnan(db)) return false;
            return compare_numbers(a, b) == 0;
        }
        case 2: return std::get<bool>(a) == std::get<bool>(b);
        default: return std::get<std::string>(a) == std::get<std::string>(b);
    }
}

bool FilterValueLess::operator()(const FilterValue& a, const FilterValue& b) const {
    const int ra = kind_rank(a), rb = kind_rank(b);
    if (ra != rb) return ra < rb;
    switch (ra) {
        // Two absent values are equivalent, so a set holds at most one.
        case 0: return false;
        case 1: return compare_numbers(a, b) < 0;
        case 2: return !std::get<bool>(a) && std::get<bool>(b);
        default: return std::get<std::string>(a) < std::get<std::string>(b);
    }
}

FilterValue filter_value_from_json(const Json& j) { return from_json(j); }
FilterValue filter_value_from_json(const OrderedJson& j) { return from_json(j); }

OrderedJson filter_value_to_json(const FilterValue& v) {
    if (is_absent(v)) return nullptr;
    if (const auto* b = std::get_if<bool>(&v)) return *b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) return *d;
    return std::get<std::string>(v);
}

}  // namespace helmdeck
