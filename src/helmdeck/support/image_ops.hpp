#pragma once
// Picture work on RgbaImage values through libvips: loading, resampling,
// cropping, pasting and PNG writing. Every function reports failure as an
// absent result rather than throwing, because missing or broken artwork is
// never an error for the program.

#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/support/rgba_image.hpp"

namespace helmdeck {

enum class Resample { bilinear, bicubic, lanczos };

// Loads a TGA (our own reader), PNG or JPEG file as RGBA; nothing when the
// file is missing or cannot be decoded.
std::optional<RgbaImage> load_rgba(const std::filesystem::path& file);

// The image resampled to exactly width x height; nothing for sizes below 1
// or when the resampler fails.
std::optional<RgbaImage> resize_rgba(const RgbaImage& image, int width, int height,
                                     Resample kernel = Resample::bicubic);

// The image shrunk or grown, keeping its proportions, to fit a square of the
// given side (the longer edge becomes `side`).
std::optional<RgbaImage> fit_square(const RgbaImage& image, int side, Resample kernel = Resample::lanczos);

// The rectangle (x, y, width, height) of the image, clipped to it; empty when
// nothing of it lies inside.
RgbaImage crop_rgba(const RgbaImage& image, int x, int y, int width, int height);

// Copies `piece` into `target` with its top-left corner at (x, y), replacing
// the pixels underneath; whatever falls outside the target is dropped.
void paste_rgba(RgbaImage& target, const RgbaImage& piece, int x, int y);

// PNG bytes of the image; nothing when encoding fails.
std::optional<std::string> encode_png(const RgbaImage& image);

}  // namespace helmdeck
