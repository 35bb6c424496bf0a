/*
 * Converts a window's size and optional position to and from one short text. parse_geometry reads
 * from left to right with one index, which the helpers move past what they consumed, and accepts
 * the text only if the index ends up at its end.
 */
#include "helmdeck/frame/window_geometry.hpp"

#include <cctype>

namespace helmdeck {
namespace {

std::optional<int> parse_digits(const std::string& text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // Six digits give at most 999999, so stoi cannot overflow; a longer run is refused, not cut.
    if (at == start || at - start > 6) return std::nullopt;
    return std::stoi(text.substr(start, at - start));
}

// "+N", "+-N" or "-N".
std::optional<int> parse_offset(const std::string& text, std::size_t& at) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    bool negative = text[at] == '-';
    ++at;
    if (!negative && at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    const auto value = parse_digits(text, at);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

}  // namespace

std::optional<WindowGeometry> parse_geometry(const std::string& text) {
    WindowGeometry g;
    std::size_t at = 0;
    const auto w = parse_digits(text, at);
    if (!w || at >= text.size() || text[at] != 'x') return std::nullopt;
    ++at;
    const auto h = parse_digits(text, at);
    if (!h || *w == 0 || *h == 0) return std::nullopt;
    g.width = *w;
    g.height = *h;
    // After the size come both offsets or nothing: "800x600+5" fails because the second
    // parse_offset finds no sign.
    if (at == text.size()) return g;
    const auto x = parse_offset(text, at);
    const auto y = parse_offset(text, at);
    if (!x || !y || at != text.size()) return std::nullopt;
    g.x = x;
    g.y = y;
    return g;
}

std::string format_geometry(const WindowGeometry& geometry) {
    std::string text = std::to_string(geometry.width) + "x" + std::to_string(geometry.height);
    // Appended piece by piece: GCC 12 takes the chained "+" + to_string(...)
    // at -O3 for an overlapping copy (a false -Wrestrict).
    if (geometry.x && geometry.y) {
        // The plus is written even before a negative number: x -16 and y 40 give "+-16+40", which
        // parse_offset reads back.
        text += '+';
        text += std::to_string(*geometry.x);
        text += '+';
        text += std::to_string(*geometry.y);
    }
    return text;
}

}  // namespace helmdeck
