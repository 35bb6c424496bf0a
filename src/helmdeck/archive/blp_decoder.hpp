#pragma once
// BLP2 textures, the world-map tiles of the client: palette, DXT1/3/5 and
// ARGB8888 colour encodings. Only the full-size mipmap is decoded.

#include <filesystem>
#include <string_view>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// Textures wider or taller than this are refused before anything is
// allocated (world-map tiles are 256 to 1024 pixels).
inline constexpr unsigned MAX_BLP_EDGE = 4096;

// The RGBA image of the full-size mipmap, rows top to bottom; throws
// CascError for anything that is not a supported, complete BLP2 texture.
RgbaImage decode_blp(std::string_view data);

// The same from a file: the header is read and checked first, then only the
// bytes up to the end of the full-size mipmap, so a file that is no BLP2
// texture or declares a mipmap larger than the biggest texture can hold is
// refused without reading it whole. Throws IoError when it cannot be read.
RgbaImage decode_blp_file(const std::filesystem::path& file);

}  // namespace helmdeck
