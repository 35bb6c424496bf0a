#include "helmdeck/support/json/json_reader.hpp"

#include <string>

namespace helmdeck {

namespace {

// Builds the document through the library's own DOM builder and stops the
// parse at the first value that breaks a limit.
class BoundedSax {
public:
    BoundedSax(Json& root, const JsonReadLimits& limits) : dom_(root, false), limits_(limits) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& literal) {
        // The reader falls back to a real for an integer literal that does
        // not fit 64 bits; such a literal has neither a point nor an exponent.
        if (literal.find_first_of(".eE") == std::string::npos) return false;
        return dom_.number_float(value, literal);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t elements) { return enter() && dom_.start_object(elements); }
    bool key(std::string& value) { return dom_.key(value); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t elements) { return enter() && dom_.start_array(elements); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    bool enter() { return ++depth_ <= limits_.max_depth; }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    JsonReadLimits limits_;
    std::size_t depth_ = 0;
};

}  // namespace

std::optional<Json> read_json_bounded(std::string_view text, const JsonReadLimits& limits) {
    // The library's reader takes a NUL byte for the end of the input, so a
    // document followed by NULs would pass as one value: no raw NUL is JSON.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json root;
    BoundedSax sax(root, limits);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok || root.is_discarded()) return std::nullopt;
    return root;
}

}  // namespace helmdeck
