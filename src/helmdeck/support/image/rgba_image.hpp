#pragma once
// A decoded picture as 8-bit RGBA pixels (straight alpha), rows top to
// bottom. The theme and the artwork tools pass pictures around in this form;
// images handed out by caches are shared read-only.

#include <cstdint>
#include <memory>
#include <vector>

namespace helmdeck {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

using SharedImage = std::shared_ptr<const RgbaImage>;

}  // namespace helmdeck
