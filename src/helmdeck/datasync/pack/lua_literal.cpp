/*
 * Writes JSON values as Lua text by recursion into one growing string. append_value picks the form
 * by the value's type and hands texts to append_str, object keys to append_key and numbers to
 * lua_num; the public functions are thin wrappers around these helpers. A value without a literal
 * throws from whatever depth it sits at, so after a failed append_lua_value the caller's `out` may
 * already hold the beginning of a table.
 */
#include "helmdeck/datasync/pack/lua_literal.hpp"

#include <array>
#include <cmath>

namespace helmdeck {

namespace {

// Lua's reserved words ("goto" of later versions included, so a pack
// stays loadable there too).
constexpr std::array<std::string_view, 22> RESERVED{
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

// Plain ASCII ranges keep the result independent of the locale; a key with any UTF-8 byte above
// 127 fails and is therefore written quoted.
bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

// The depth must not be negative, since the cast would turn it into an enormous length.
void append_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

std::string type_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "NoneType";
        case Json::value_t::binary: return "bytes";
        case Json::value_t::boolean: return "bool";
        case Json::value_t::string: return "str";
        case Json::value_t::array: return "list";
        case Json::value_t::object: return "dict";
        default: return "number";
    }
}

void append_str(std::string& out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
        // values below 32; the unsigned copy prevents that.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Byte 27 gives the digits 0, 2 and 7, hence \027. If the text goes on with "5",
                // the output is \0275, and Lua, which reads at most three digits, still sees byte
                // 27 and then "5".
                if (c < 32 || c == 127) {
                    out += '\\';
                    out += static_cast<char>('0' + c / 100);
                    out += static_cast<char>('0' + c / 10 % 10);
                    out += static_cast<char>('0' + c % 10);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// For example, name stays bare, while end and quest-id become ["end"] and ["quest-id"].
void append_key(std::string& out, std::string_view key) {
    if (lua_bare_key(key)) {
        out += key;
        return;
    }
    out += '[';
    append_str(out, key);
    out += ']';
}

// `depth` is the level of the table itself. The opening brace gets no indent because it follows
// "=" or whatever the caller wrote last.
void append_value(std::string& out, const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: out += lua_num(value); return;
        case Json::value_t::string: append_str(out, value.get_ref<const std::string&>()); return;
        case Json::value_t::array:
        case Json::value_t::object: break;
        // Null ends up here, at any nesting level, so callers must drop absent members beforehand.
        default: throw LuaSerializationError("unsupported type for Lua serialization: " + type_name(value));
    }
    if (value.empty()) {
        out += "{}";
        return;
    }
    // "{", one line per entry, the closing brace at the table's own depth.
    // nlohmann's object keeps its keys sorted bytewise, which for UTF-8 is
    // code-point order; a list's keys are 1..n.
    out += "{\n";
    std::size_t n = 0;
    for (auto it = value.begin(); it != value.end(); ++it) {
        // The test reads the old n, so no line feed comes before the first entry. Afterwards n is
        // the entry's number counted from 1, as Lua lists expect.
        if (n++) out += '\n';
        append_indent(out, depth + 1);
        if (value.is_array()) {
            out += '[';
            out += std::to_string(n);
            out += ']';
        } else {
            // Only an object's iterator may be asked for its key; nlohmann throws for a list's.
            append_key(out, it.key());
        }
        out += '=';
        append_value(out, it.value(), depth + 1);
        out += ',';
    }
    out += '\n';
    append_indent(out, depth);
    out += '}';
}

}  // namespace

std::string lua_str(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_str(out, text);
    return out;
}

std::string lua_real(double value) {
    // Lua has no literal for infinity or NaN.
    if (!std::isfinite(value)) throw LuaSerializationError("non-finite number cannot be serialized");
    return format_real(value);
}

std::string lua_num(const Json& value) {
    if (value.is_boolean()) throw LuaSerializationError("bool is not a Lua number");
    // is_number_integer is also true for unsigned values, so unsigned must be asked first:
    // 18446744073709551615 read as int64 would be written as -1.
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return lua_real(value.get<double>());
    throw LuaSerializationError("unsupported type for Lua serialization: " + type_name(value));
}

bool lua_bare_key(std::string_view key) {
    // The empty test must come first because front() of an empty view is undefined.
    if (key.empty() || !ident_start(key.front())) return false;
    for (const char c : key)
        if (!ident_char(c)) return false;
    for (const auto word : RESERVED)
        if (key == word) return false;
    return true;
}

std::string lua_value(const Json& value, int depth) {
    std::string out;
    append_value(out, value, depth);
    return out;
}

void append_lua_value(std::string& out, const Json& value, int depth) { append_value(out, value, depth); }

// The literals are inserted unchecked and unescaped, so each must be finished Lua text whose inner
// lines already carry their indent. {7: "{}"} at depth 0 gives "{", the line "  [7]={}," and "}",
// the same layout that append_value produces.
std::string lua_integer_table(const std::map<std::int64_t, std::string>& literals, int depth) {
    if (literals.empty()) return "{}";
    std::string out = "{\n";
    std::size_t n = 0;
    for (const auto& [key, literal] : literals) {
        if (n++) out += '\n';
        append_indent(out, depth + 1);
        out += '[';
        out += std::to_string(key);
        out += "]=";
        out += literal;
        out += ',';
    }
    out += '\n';
    append_indent(out, depth);
    out += '}';
    return out;
}

}  // namespace helmdeck
