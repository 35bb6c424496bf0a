#pragma once
// Cutting the theme's artwork into panels and buttons of any size: the
// nine-slice panel (four corners, four edges, a centre) and the three-part
// button (two fixed caps and a stretching middle). Pure picture work; the
// GUI only shows the results.

#include <array>
#include <optional>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// Border actually used for a panel of w x h: max(4, min(border, w/2 - 1, h/2 - 1)).
int nine_slice_border(int width, int height, int border);

// Cap width of a button w pixels wide: min(18, w/3).
int button_cap_width(int width);

// The nine skin pieces in reading order: top-left, top, top-right, left,
// centre, right, bottom-left, bottom, bottom-right.
using SkinPieces = std::array<const RgbaImage*, 9>;

// A transparent w x h image with the edges and centre stretched between the
// corners, the corners drawn last (later corners cover earlier ones where
// tiny panels overlap). Nothing when a piece is missing or a size is below 1.
std::optional<RgbaImage> compose_nine_slice(const SkinPieces& pieces, int width, int height, int border);
// As above, with the centre's pixels farther than `covered` from every edge
// left transparent (something opaque is drawn over them: a panel's body);
// every other pixel is as the whole panel has it. A large panel is cut in a
// fraction of the time.
std::optional<RgbaImage> compose_nine_slice(const SkinPieces& pieces, int width, int height, int border, int covered);

// The texture's leftmost and rightmost cap columns scaled only in height,
// and the columns between them stretched to fill the middle.
std::optional<RgbaImage> compose_three_part(const RgbaImage& texture, int width, int height);

}  // namespace helmdeck
