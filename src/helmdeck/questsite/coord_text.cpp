/*
 * Reads pasted map points into pairs of percent values, or reports the first piece that cannot be
 * used. parse_coord_text splits the text at line breaks and semicolons and gives each trimmed
 * piece to read_piece, which walks it once from left to right while small helpers move a shared
 * position past blanks, labels and numbers. The range is checked only after a piece has been read,
 * so malformed and out-of-range points get different errors.
 */
#include "helmdeck/questsite/coord_text.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

constexpr std::size_t PIECE_SHOWN_CHARS = 40;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

std::size_t blanks(std::string_view s, std::size_t pos) {
    while (pos < s.size() && blank(s[pos])) ++pos;
    return pos;
}

// Digits with an optional point and decimal digits; none when no number
// starts at `pos`. A number too large for a double reads as infinity.
std::optional<double> number_at(std::string_view s, std::size_t& pos) {
    const std::size_t begin = pos;
    std::size_t end = digits_end(s, pos);
    if (end == begin) return std::nullopt;
    // A point counts only with a digit after it. "40." reads as 40 and leaves the point unread,
    // which makes read_piece refuse the piece.
    if (end < s.size() && s[end] == '.' && end + 1 < s.size() && is_digit(s[end + 1])) end = digits_end(s, end + 1);
    double value = 0;
    const auto [stop, ec] = std::from_chars(s.data() + begin, s.data() + end, value);
    // Infinity keeps an oversized number readable, so the player gets the range error showing
    // "inf" and not the unparseable one.
    if (ec == std::errc::result_out_of_range) value = HUGE_VAL;
    else if (ec != std::errc() || stop != s.data() + end) return std::nullopt;
    pos = end;
    return value;
}

void axis_label(std::string_view s, std::size_t& pos, char axis) {
    if (pos < s.size() && s[pos] == axis) {
        ++pos;
        if (pos < s.size() && (s[pos] == '=' || s[pos] == ':')) ++pos;
    }
}

std::optional<std::pair<double, double>> read_piece(std::string_view s) {
    std::size_t pos = 0;
    if (pos < s.size() && s[pos] == '[') ++pos;
    pos = blanks(s, pos);
    axis_label(s, pos, 'x');
    const auto x = number_at(s, pos);
    if (!x) return std::nullopt;
    // The two numbers need a comma, a slash or at least one blank between them: "40.2 30.1" reads,
    // while "40.2y=30.1" is refused.
    const std::size_t after = blanks(s, pos);
    if (after < s.size() && (s[after] == ',' || s[after] == '/')) pos = after + 1;
    else if (after > pos) pos = after;
    else return std::nullopt;
    pos = blanks(s, pos);
    axis_label(s, pos, 'y');
    const auto y = number_at(s, pos);
    if (!y) return std::nullopt;
    pos = blanks(s, pos);
    // Each bracket is optional on its own, so "[40.2, 30.1" reads as well. Anything left after
    // this point rejects the piece.
    if (pos < s.size() && s[pos] == ']') ++pos;
    if (pos != s.size()) return std::nullopt;
    return std::make_pair(*x, *y);
}

std::string shown(double v) { return std::isinf(v) ? "inf" : format_real(v); }

// Zero is refused and 100 accepted.
bool in_range(double v) { return v > 0 && v <= 100; }

}  // namespace

CoordText parse_coord_text(std::string_view text) {
    CoordText out;
    if (trim(text).empty()) {
        out.error = "empty";
        return out;
    }
    std::size_t pos = 0;
    // After the last piece pos becomes size + 1, which ends the loop. A trailing ";" only adds one
    // empty piece, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of("\n;", pos);
        if (end == npos) end = text.size();
        const std::string_view piece = trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (piece.empty()) continue;
        const auto point = read_piece(piece);
        if (!point) {
            out.points.clear();
            out.error = "unparseable: " + std::string(head_code_points(piece, PIECE_SHOWN_CHARS));
            return out;
        }
        if (!in_range(point->first) || !in_range(point->second)) {
            out.points.clear();
            out.error = "out of range: " + shown(point->first) + ", " + shown(point->second);
            return out;
        }
        out.points.push_back(*point);
    }
    // Reached without points when the text holds nothing but separators, such as ";;".
    if (out.points.empty()) out.error = "no coordinates found";
    return out;
}

}  // namespace helmdeck
