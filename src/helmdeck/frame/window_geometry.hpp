#pragma once
// The settings' window geometry text: width "x" height, then optionally the
// window's position as two offsets, "WxH+X+Y". The size is the client area
// and the position is the top-left corner of the window with its frame, so
// that restoring a saved text puts the window back where it was.
//
// A position left of or above the primary screen is negative and written
// "+-16" (the toolkit's own form); the reader takes "+-16" and "-16" alike.

#include <optional>
#include <string>

namespace helmdeck {

struct WindowGeometry {
    int width = 0, height = 0;
    std::optional<int> x, y;
    bool operator==(const WindowGeometry&) const = default;
};

// None when the text is malformed, a size is 0 or a number has more than six digits.
std::optional<WindowGeometry> parse_geometry(const std::string& text);
// "WxH+X+Y", or "WxH" without a position.
std::string format_geometry(const WindowGeometry& geometry);

}  // namespace helmdeck
