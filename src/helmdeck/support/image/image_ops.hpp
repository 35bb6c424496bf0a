#pragma once
// Picture work on RgbaImage values through libvips: loading, resampling,
// cropping, pasting and PNG writing. Every function reports failure as an
// absent result rather than throwing, because missing or broken artwork is
// never an error for the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/support/image/rgba_image.hpp"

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

struct JpegOptions {
    int quality = 90;
    bool optimize_coding = true;
    bool chroma_subsampling = false;  // false: 4:4:4
};

// JPEG bytes of the image's colour bands (alpha is dropped); nothing when
// encoding fails.
std::optional<std::string> encode_jpeg(const RgbaImage& image, const JpegOptions& options = {});

// The image blurred with a Gaussian of the given standard deviation in
// pixels, every band alike; nothing when the blur fails.
std::optional<RgbaImage> gaussian_blur(const RgbaImage& image, double sigma);

// Each colour band mixed with a flat colour: (1 - weight) * pixel +
// weight * colour, rounded; alpha is kept.
RgbaImage blend_with_colour(const RgbaImage& image, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                            double weight);

// The mean grey value of the picture, each pixel's grey being its ITU-R
// 601-2 luma (299 R + 587 G + 114 B) / 1000 rounded to a whole level, as
// an 8-bit grey conversion gives it.
double mean_luma(const RgbaImage& image);

// Every pixel's alpha set to 255: the picture taken as RGB.
void drop_alpha(RgbaImage& image);

}  // namespace helmdeck
