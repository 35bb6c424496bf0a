#pragma once
// Reading and writing Truevision TGA pictures: true-colour (16, 24 and 32
// bits) and grey-scale images, uncompressed or run-length encoded, in either
// row order. Colour-mapped images are not read.

#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// The picture, or nothing when the bytes are not a TGA image this reader
// understands (truncated data, unsupported kind, absurd sizes).
std::optional<RgbaImage> decode_tga(std::string_view bytes);

// A 32-bit TGA with top-left origin; run-length encoded unless `rle` is off.
std::string encode_tga(const RgbaImage& image, bool rle = true);

}  // namespace helmdeck
