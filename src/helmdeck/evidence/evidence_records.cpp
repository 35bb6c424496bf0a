/*
 * Pulls flat records out of saved-variables text in one forward scan and gives typed access to
 * their fields. parse_beta_text finds the innermost brace pairs, read_table walks the inside of
 * one, and read_field with number_value turns a single entry into a JSON value. parse_beta_sv puts
 * file reading in front and consults the Lua reader only when the scan found nothing. The record_
 * getters report a wrong type just like an absent field, so callers need no type checks.
 */
#include "helmdeck/evidence/evidence_records.hpp"

#include <charconv>
#include <cmath>

#include "helmdeck/gamedata/lua_data.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void skip_space(std::string_view s, std::size_t& i) {
    while (i < s.size() && is_space(s[i])) ++i;
}

// A number text "-?[0-9.]+" as a number: whole values as integers; text
// that is no valid number stays text.
Json number_value(std::string_view text) {
    // Everything is read as a real first: "12.0" becomes the integer 12, "12.5" stays a real, and
    // "1.2.3" stops at the second dot, so end is not last and the text is kept.
    double value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (ec != std::errc() || end != last || !std::isfinite(value)) return std::string(text);
    if (auto whole = int64_from_real(value, RealFraction::refused)) return *whole;
    return value;
}

// One field at `i` ('[' expected); on success `i` is after its value.
bool read_field(std::string_view s, std::size_t& i, std::string& name, Json& value) {
    // Works on a copy of the position, so a refusal leaves i where it was and the caller can step
    // on by one. The name may already be overwritten by then and counts only after true.
    std::size_t p = i;
    if (s[p] != '[') return false;
    ++p;
    if (p >= s.size() || s[p] != '"') return false;
    ++p;
    const std::size_t name_start = p;
    while (p < s.size() && is_name_char(s[p])) ++p;
    if (p == name_start || p >= s.size() || s[p] != '"') return false;
    name.assign(s.substr(name_start, p - name_start));
    ++p;
    if (p >= s.size() || s[p] != ']') return false;
    ++p;
    skip_space(s, p);
    if (p >= s.size() || s[p] != '=') return false;
    ++p;
    skip_space(s, p);
    if (p >= s.size()) return false;
    if (s[p] == '"') {
        // A backslash skips two characters, so an escaped quote does not end the string. If the
        // text ends in a backslash, q lands one past the end, which the >= below also catches.
        std::size_t q = p + 1;
        while (q < s.size() && s[q] != '"') q += s[q] == '\\' ? 2 : 1;
        if (q >= s.size()) return false;
        value = std::string(s.substr(p + 1, q - p - 1));
        i = q + 1;
        return true;
    }
    if (s.compare(p, 4, "true") == 0) {
        value = true;
        i = p + 4;
        return true;
    }
    if (s.compare(p, 5, "false") == 0) {
        value = false;
        i = p + 5;
        return true;
    }
    std::size_t q = p;
    if (s[q] == '-') ++q;
    const std::size_t digits = q;
    while (q < s.size() && ((s[q] >= '0' && s[q] <= '9') || s[q] == '.')) ++q;
    // A lone minus, or a value of another kind such as nil, has no digits and is no field.
    if (q == digits) return false;
    value = number_value(s.substr(p, q - p));
    i = q;
    return true;
}

// Bytes that start no readable field are stepped over one at a time, so one odd entry does not
// cost the rest of the table. A field that was read is jumped over whole, so brackets inside its
// quoted value are not taken for another field.
EvidenceRecord read_table(std::string_view body) {
    EvidenceRecord record = Json::object();
    std::string name;
    Json value;
    std::size_t i = 0;
    while (i < body.size()) {
        if (body[i] == '[' && read_field(body, i, name, value)) {
            record[name] = std::move(value);  // a later field of the same name wins
            continue;
        }
        ++i;
    }
    return record;
}

}  // namespace

std::vector<EvidenceRecord> parse_beta_text(std::string_view text, std::size_t limit) {
    std::vector<EvidenceRecord> out;
    // The quoted key is preferred; the bare word is a fallback for text that writes the key
    // without quotes.
    std::size_t from = text.find("\"records\"");
    if (from == std::string_view::npos) from = text.find("records");
    if (from == std::string_view::npos) return out;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (text[i] == '{') {
            // Each further opening brace replaces the remembered one. In "{ a { b } c }" only "b"
            // is read, and the last brace finds nothing open.
            open = i;
        } else if (text[i] == '}' && open != std::string_view::npos) {
            EvidenceRecord record = read_table(text.substr(open + 1, i - open - 1));
            open = std::string_view::npos;
            if (!record.contains("event")) continue;
            out.push_back(std::move(record));
            if (limit > 0 && out.size() >= limit) break;
        }
    }
    return out;
}

std::vector<EvidenceRecord> parse_beta_sv(const std::filesystem::path& path, std::size_t limit) {
    const std::string text = read_evidence_text(path);
    auto records = parse_beta_text(text, limit);
    // A full Lua parse is made only for an empty result. If the text parses, the empty list is
    // returned and means a file without evidence.
    if (records.empty()) refuse_unreadable_evidence(text);
    return records;
}

std::string read_evidence_text(const std::filesystem::path& path) {
    return utf8::repaired(read_file(path, MAX_SAVED_VARIABLES_BYTES));
}

// The parsed data is thrown away; only whether the reader objects matters. Exceptions other than
// LuaDataError pass through unchanged.
void refuse_unreadable_evidence(std::string_view text) {
    try {
        (void)lua::parse(text);
    } catch (const lua::LuaDataError& e) {
        throw EvidenceFileError(std::string("unreadable: ") + e.what());
    }
}

std::optional<std::int64_t> record_int(const EvidenceRecord& record, const char* key, bool truncate) {
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    return int64_from_json(*it, truncate ? JsonReals::truncated : JsonReals::whole);
}

std::optional<double> record_number(const EvidenceRecord& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// Callers cannot tell an absent field from an empty text, and in this code both mean "not given".
std::string record_text(const EvidenceRecord& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

}  // namespace helmdeck
