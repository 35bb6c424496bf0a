#pragma once
// A small picture stretched or shrunk to exactly width x height with a
// separable cubic convolution (Catmull-Rom; widened by the factor when
// shrinking, so that every source pixel counts), translucent pictures
// premultiplied so colours do not bleed from transparent pixels. It does in
// our own loops what libvips' bicubic resize does for the theme's pieces,
// without a pipeline set up per call: cutting a panel or a button for a new
// size takes well under a millisecond, where the window waits for it.

#include <optional>

#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

// Nothing for sizes below 1 or an empty image; the image itself at its own size.
std::optional<RgbaImage> stretch_rgba(const RgbaImage& image, int width, int height);
// The image shrunk or grown with the same kernel, keeping its proportions,
// to fit a square of the given side (the longer edge becomes `side`).
std::optional<RgbaImage> stretch_to_square(const RgbaImage& image, int side);
// The image stretched to width x height and written straight into `target`
// with its top-left corner at (x, y), replacing the pixels underneath; what
// falls outside the target is dropped. False for sizes below 1 or an empty image.
bool stretch_into(const RgbaImage& image, RgbaImage& target, int x, int y, int width, int height);

// A rectangle of a target image: left, top, width, height.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// As above, writing only the target pixels inside `clip`: each one exactly
// as the whole stretch writes it, the others left as they are, and only the
// clipped part computed.
bool stretch_into(const RgbaImage& image, RgbaImage& target, int x, int y, int width, int height, const PixelRect& clip);

}  // namespace helmdeck
