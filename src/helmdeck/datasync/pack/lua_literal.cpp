#include "helmdeck/datasync/pack/lua_literal.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace helmdeck {

namespace {

// Lua's reserved words ("goto" of later versions included, so a pack
// stays loadable there too).
constexpr std::array<std::string_view, 22> RESERVED{
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

bool ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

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

std::string key_text(std::string_view key) {
    if (lua_bare_key(key)) return std::string(key);
    return "[" + lua_str(key) + "]";
}

// "{", the entry lines, the closing brace at the table's own depth.
std::string table(const std::vector<std::string>& lines, int depth) {
    if (lines.empty()) return "{}";
    std::string out = "{\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    out += '\n';
    out += indent(depth);
    out += '}';
    return out;
}

}  // namespace

std::string lua_str(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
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
    return out;
}

std::string lua_real(double value) {
    if (!std::isfinite(value)) throw LuaSerializationError("non-finite number cannot be serialized");
    return format_real(value);
}

std::string lua_num(const Json& value) {
    if (value.is_boolean()) throw LuaSerializationError("bool is not a Lua number");
    if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float()) return lua_real(value.get<double>());
    throw LuaSerializationError("unsupported type for Lua serialization: " + type_name(value));
}

bool lua_bare_key(std::string_view key) {
    if (key.empty() || !ident_start(key.front())) return false;
    for (const char c : key)
        if (!ident_char(c)) return false;
    for (const auto word : RESERVED)
        if (key == word) return false;
    return true;
}

std::string lua_value(const Json& value, int depth) {
    switch (value.type()) {
        case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return lua_num(value);
        case Json::value_t::string: return lua_str(value.get_ref<const std::string&>());
        case Json::value_t::array: {
            std::vector<std::string> lines;
            lines.reserve(value.size());
            std::size_t n = 0;
            for (const Json& item : value)
                lines.push_back(indent(depth + 1) + "[" + std::to_string(++n) + "]=" + lua_value(item, depth + 1) + ",");
            return table(lines, depth);
        }
        case Json::value_t::object: {
            // nlohmann's object keeps its keys sorted bytewise, which for
            // UTF-8 is code-point order.
            std::vector<std::string> lines;
            lines.reserve(value.size());
            for (auto it = value.begin(); it != value.end(); ++it)
                lines.push_back(indent(depth + 1) + key_text(it.key()) + "=" + lua_value(it.value(), depth + 1) + ",");
            return table(lines, depth);
        }
        default:
            throw LuaSerializationError("unsupported type for Lua serialization: " + type_name(value));
    }
}

std::string lua_integer_table(const std::map<std::int64_t, std::string>& literals, int depth) {
    std::vector<std::string> lines;
    lines.reserve(literals.size());
    for (const auto& [key, literal] : literals)
        lines.push_back(indent(depth + 1) + "[" + std::to_string(key) + "]=" + literal + ",");
    return table(lines, depth);
}

}  // namespace helmdeck
