#pragma once
// Writes BLP2 textures from RGBA pictures in each colour encoding the
// reader knows (and, for refusal tests, any other encoding byte). The
// encoders are simple and lossy where the format is: DXT picks the block's
// darkest and lightest colours as end points, the palette is a fixed
// 3-3-2 colour cube.

#include <cstdint>
#include <string>

#include "helmdeck/support/image/rgba_image.hpp"

namespace fixturegen::casc {

enum class BlpKind { palette, palette_alpha8, dxt1, dxt3, dxt5, argb8888 };
const char* blp_kind_name(BlpKind kind);

std::string encode_blp(const helmdeck::RgbaImage& image, BlpKind kind);

// A texture with the given colour encoding byte and alpha fields whose
// image data is the picture's raw bytes (for encodings the reader refuses).
std::string encode_blp_raw(const helmdeck::RgbaImage& image, std::uint8_t colour_encoding, std::uint8_t alpha_depth,
                           std::uint8_t alpha_encoding);

}  // namespace fixturegen::casc
