/*
 * Turns a parsed JSON value into display text and judges whether it counts as given. Both public
 * pairs forward to one template each, so sorted and key-ordered documents follow the same rules.
 * The text is built by recursion, one call per nesting level, with strings and keys inside
 * containers passing through the quoting helper.
 */
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {
namespace {

template <class J>
std::string repr(const J& v, bool top);

std::string quoted(const std::string& s) {
    // The reference repr picks single quotes unless the text holds one and no double quote.
    const bool use_double = s.find('\'') != std::string::npos && s.find('"') == std::string::npos;
    const char q = use_double ? '"' : '\'';
    std::string out(1, q);
    for (char c : s) {
        // Only the chosen quote is escaped: it's becomes "it's" with no backslash, while a text
        // holding both kinds is put in single quotes and each ' inside becomes \'.
        if (c == q || c == '\\') { out.push_back('\\'); out.push_back(c); }
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out.push_back(c);
    }
    out.push_back(q);
    return out;
}

// `top` is true only for the outermost value: the string a alone gives a, but inside a list it
// gives ['a'].
template <class J>
std::string repr(const J& v, bool top) {
    // Both document types share the library's one value_t, so these labels serve either
    // instantiation.
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "None";
        case nlohmann::json::value_t::boolean: return v.template get<bool>() ? "True" : "False";
        case nlohmann::json::value_t::number_integer: return std::to_string(v.template get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return std::to_string(v.template get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: {
            // Finite reals keep the writer's text, so 1.0 stays "1.0"; only its three non-finite
            // spellings are replaced.
            const std::string t = format_real(v.template get<double>());
            if (t == "NaN") return "nan";
            if (t == "Infinity") return "inf";
            if (t == "-Infinity") return "-inf";
            return t;
        }
        case nlohmann::json::value_t::string: {
            const auto& s = v.template get_ref<const std::string&>();
            return top ? s : quoted(s);
        }
        case nlohmann::json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& item : v) {
                if (!first) out += ", ";
                first = false;
                out += repr(item, false);
            }
            return out + "]";
        }
        case nlohmann::json::value_t::object: {
            std::string out = "{";
            bool first = true;
            // Members come in the document's own order: sorted by key for Json, as inserted for
            // OrderedJson.
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ", ";
                first = false;
                out += quoted(it.key()) + ": " + repr(it.value(), false);
            }
            return out + "}";
        }
        // Binary and discarded values end here.
        default: return "None";
    }
}

template <class J>
bool truthy(const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return false;
        case nlohmann::json::value_t::boolean: return v.template get<bool>();
        case nlohmann::json::value_t::number_integer: return v.template get<std::int64_t>() != 0;
        case nlohmann::json::value_t::number_unsigned: return v.template get<std::uint64_t>() != 0;
        // Negative zero compares equal to 0.0 and so is false; NaN differs from it and is true.
        case nlohmann::json::value_t::number_float: return v.template get<double>() != 0.0;
        case nlohmann::json::value_t::string: return !v.template get_ref<const std::string&>().empty();
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object: return !v.empty();
        default: return false;
    }
}

}  // namespace

bool json_truthy(const Json& value) { return truthy(value); }
bool json_truthy(const OrderedJson& value) { return truthy(value); }

std::string value_text(const Json& value) { return repr(value, true); }
std::string value_text(const OrderedJson& value) { return repr(value, true); }

}  // namespace helmdeck
