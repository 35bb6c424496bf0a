/*
 * Picks the conversion by the type the JSON library stored the number as; only reals depend on the
 * caller's mode.
 */
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

std::optional<std::int64_t> int64_from_json(const Json& value, JsonReals reals) {
    switch (value.type()) {
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: return int64_from_unsigned(value.get<std::uint64_t>());
        case Json::value_t::number_float:
            if (reals == JsonReals::refused) return std::nullopt;
            // Refused has returned already, so two modes remain: whole turns a fraction away,
            // truncated cuts it off.
            return int64_from_real(value.get<double>(),
                                   reals == JsonReals::whole ? RealFraction::refused : RealFraction::truncated);
        default: return std::nullopt;
    }
}

}  // namespace helmdeck
