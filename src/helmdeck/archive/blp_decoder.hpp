#pragma once
// BLP2 textures, the world-map tiles of the client: palette, DXT1/3/5 and
// ARGB8888 colour encodings. Only the full-size mipmap is decoded.

#include <string_view>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// Textures wider or taller than this are refused before anything is
// allocated (world-map tiles are 256 to 1024 pixels).
inline constexpr unsigned MAX_BLP_EDGE = 4096;

// The RGBA image of the full-size mipmap, rows top to bottom; throws
// CascError for anything that is not a supported, complete BLP2 texture.
RgbaImage decode_blp(std::string_view data);

}  // namespace helmdeck
