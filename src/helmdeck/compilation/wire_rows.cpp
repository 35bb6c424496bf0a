/*
 * Writes one route step as a line of text: the row is checked first, then numbers and free texts
 * become strings and are joined with pipes in a fixed order. A bad row throws before a field is
 * formatted, so the caller gets a whole line or an exception.
 */
#include "helmdeck/compilation/wire_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace helmdeck {

bool is_wire_action(std::string_view action) {
    return std::find(WIRE_ACTIONS.begin(), WIRE_ACTIONS.end(), action) != WIRE_ACTIONS.end();
}

std::string wire_number(const WireNumber& value) {
    if (std::holds_alternative<std::monostate>(value)) return "";
    if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
    const double real = std::get<double>(value);
    // NaN and infinity have no decimal form a row could carry, so they come out empty like an
    // absent number.
    if (!std::isfinite(real)) return "";
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.6f", real);
    std::string text = buf;
    // Cutting zeros stops at the point, so 10.000000 becomes "10." and then 10, not 1.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

std::string wire_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The pipe separates fields, so one left in a name would shift the later fields of the row.
    for (char c : text) out.push_back(c == '|' ? '/' : c);
    std::string spaced;
    spaced.reserve(out.size());
    for (std::size_t i = 0; i < out.size();) {
        if (out.compare(i, 2, "]]") == 0) {
            spaced += "] ]";
            i += 2;
        } else {
            spaced.push_back(out[i]);
            ++i;
        }
    }
    for (char& c : spaced)
        if (c == '\n' || c == '\r') c = ' ';
    // Nothing may close the payload's long bracket.
    std::string safe;
    safe.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        safe.push_back(spaced[i]);
        // The test reads the input, not the growing output, so overlapping closers are both found:
        // "]==]==]" becomes "] ==] ==]".
        if (spaced.compare(i, 4, "]==]") == 0) safe.push_back(' ');
    }
    return safe;
}

std::string wire_line(const WireFields& f) {
    if (!is_wire_action(f.action)) throw WireRowError("unknown wire action: " + f.action);
    const bool quest_row = f.action == "PICKUP" || f.action == "OBJECTIVE" || f.action == "TURNIN";
    // A quest id held as a real is refused too, even a whole one such as 12.0.
    if (quest_row && !std::holds_alternative<std::int64_t>(f.quest_id))
        throw WireRowError(f.action + " row without a quest id");

    auto text = [](const std::optional<std::string>& t) { return t ? wire_text(*t) : std::string(); };
    auto join = [](const std::vector<std::string>& parts, const char* sep) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i) out += sep;
            out += parts[i];
        }
        return out;
    };
    std::vector<std::string> pins;
    for (const auto& p : f.pins) pins.push_back(wire_number(p.map_id) + "," + wire_number(p.x) + "," + wire_number(p.y));
    std::vector<std::string> prereqs;
    for (auto id : f.prerequisites) prereqs.push_back(std::to_string(id));

    // The position in this array tells a reader which field it is, so absent values still take
    // their place as empty text. A NOTE with nothing else set is the word NOTE followed by 17
    // pipes.
    const std::array<std::string, 18> fields = {
        f.action,
        wire_number(f.quest_id),
        text(f.name),
        wire_number(f.objective_index),
        wire_number(f.map_id),
        wire_number(f.x),
        wire_number(f.y),
        text(f.entity),
        text(f.target),
        f.confidence.value_or(""),
        text(f.reason),
        wire_number(f.level_gate),
        wire_number(f.required_xp),
        wire_number(f.target_level),
        join(f.flags, ","),
        join(pins, ";"),
        wire_number(f.expected_level),
        join(prereqs, ","),
    };
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line.push_back('|');
        line += fields[i];
    }
    return line;
}

}  // namespace helmdeck
