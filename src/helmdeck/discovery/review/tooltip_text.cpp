/*
 * Reduces tooltip HTML to plain lines and reads quest fields from them. The markup is stripped
 * first, with line-break tags kept as newlines, because the field reader works line by line and
 * recognises headings, the level line and list items by their text. What a list item belongs to
 * depends on the last heading seen, so the order of the lines matters.
 */
#include "helmdeck/discovery/review/tooltip_text.hpp"

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/html_references.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A line-break tag: "<", "br", blanks, an optional "/", ">".
bool is_break_tag(std::string_view tag) {
    // The shortest match is "<br>", hence the 4. For "<br />" the index moves from 3 over the
    // blank to 4 and over the slash to 5, where the closing ">" must be the last character. A tag
    // with attributes does not match and so yields no newline.
    if (tag.size() < 4 || lower(tag[1]) != 'b' || lower(tag[2]) != 'r') return false;
    std::size_t i = 3;
    while (i < tag.size() && is_blank(tag[i])) ++i;
    if (i < tag.size() && tag[i] == '/') ++i;
    return i + 1 == tag.size() && tag[i] == '>';
}

std::string text_of(const Json& payload, const char* key) {
    if (!payload.is_object()) return {};
    const auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string strip_tags(std::string_view html) {
    std::string text;
    text.reserve(html.size());
    std::size_t pos = 0;
    while (pos < html.size()) {
        const std::size_t open = html.find('<', pos);
        // Without a "<" this becomes npos too, so one test covers both plain text and a tag that
        // is never closed. In both cases the rest is kept as it stands, a lone "<" included.
        const std::size_t close = open == std::string_view::npos ? open : html.find('>', open);
        if (close == std::string_view::npos) {
            text.append(html.substr(pos));
            break;
        }
        text.append(html.substr(pos, open - pos));
        if (is_break_tag(html.substr(open, close - open + 1))) text.push_back('\n');
        pos = close + 1;
    }
    // References are decoded only after the tags are gone, so an escaped "&lt;b&gt;" survives as
    // the text "<b>" instead of being removed as a tag.
    return std::string(utf8::ascii_trim(html::decode_references(text)));
}

// A sign or separator is no part of the run: "-5" gives 5 and "1,200" gives 1.
std::optional<std::int64_t> first_int(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && !(text[start] >= '0' && text[start] <= '9')) ++start;
    if (start == text.size()) return std::nullopt;
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return int64_from_number_text(text.substr(start, end - start));
}

OrderedJson TooltipFields::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["name"] = name;
    out["minLevel"] = min_level ? OrderedJson(*min_level) : OrderedJson(nullptr);
    out["description"] = description;
    if (!objectives.empty()) out["objectives"] = objectives;
    if (!requirements.empty()) out["requirements"] = requirements;
    return out;
}

TooltipFields tooltip_fields(const Json& payload) {
    TooltipFields fields;
    fields.name = text_of(payload, "name");
    const std::string text = strip_tags(text_of(payload, "tooltip"));
    // The list that items are added to. It stays null until a heading is met and then holds until
    // the next heading; other lines do not end the list.
    std::vector<std::string>* current = nullptr;
    bool have_description = false;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string line(utf8::ascii_trim(std::string_view(text).substr(pos, end - pos)));
        pos = end + 1;
        if (line.empty()) continue;
        // The lowered copy without trailing colons serves only for matching, so "Objectives:" and
        // "OBJECTIVES" are the same heading. Stored texts come from the line itself.
        std::string low = line;
        while (!low.empty() && low.back() == ':') low.pop_back();
        low = utf8::ascii_lower(low);
        if (low == "requirements") {
            current = &fields.requirements;
        } else if (low == "objectives") {
            current = &fields.objectives;
        } else if (starts_with(low, "requires level")) {
            // "Requires Level 10" gives 10. A later line of this form replaces the value, even
            // with none if it holds no digits.
            fields.min_level = first_int(line);
        } else if (current && starts_with(line, "- ")) {
            current->emplace_back(utf8::ascii_trim(std::string_view(line).substr(2)));
        } else if (!have_description && line != fields.name) {
            // The first line that fits no earlier rule and is not the quest's name wins; later
            // ones are dropped. A "- " line before any heading can also land here, as there is no
            // list to take it.
            fields.description = line;
            have_description = true;
        }
    }
    return fields;
}

}  // namespace helmdeck
