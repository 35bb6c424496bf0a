/*
 * Decodes picture files into RgbaImage values, reshapes them and encodes them again. Libvips does
 * the decoding, resampling, blurring and encoding, while cropping, pasting, blending and averaging
 * are plain loops over four interleaved bytes per pixel, alpha last. Libvips work on a picture in
 * memory goes through ensure_vips, wraps the pixels with to_vips, builds a lazy pipeline and
 * evaluates it in from_vips or encode_as while the source is still alive. Errors thrown by libvips
 * are caught and end as an absent result.
 */
#include "helmdeck/support/image/image_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <vips/vips8>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/tga.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

// libvips needs one start-up call per process; it is idempotent and
// thread-safe behind the function-local static.
bool ensure_vips() {
    // A failed start is remembered too: later calls return false without trying again.
    static const bool started = vips_init("helmdeck") == 0;
    return started;
}

VipsKernel kernel_of(Resample kernel) {
    switch (kernel) {
    case Resample::bilinear: return VIPS_KERNEL_LINEAR;
    case Resample::lanczos: return VIPS_KERNEL_LANCZOS3;
    // Leaves the switch for the cubic return below, which also serves a value outside the enum.
    case Resample::bicubic: break;
    }
    return VIPS_KERNEL_CUBIC;
}

// No pixel is copied here, so the image must outlive the pipeline built on it; the callers
// evaluate theirs before returning.
vips::VImage to_vips(const RgbaImage& image) {
    // The pixels stay owned by `image`; copy_memory() detaches the result.
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(image.pixels.data()), image.pixels.size(),
                                         image.width, image.height, 4, VIPS_FORMAT_UCHAR);
}

// An sRGB picture of any band layout as 8-bit RGBA.
std::optional<RgbaImage> from_vips(vips::VImage image) {
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
    // Pictures without alpha become fully opaque. A grey file has already been widened to three
    // bands by the colour conversion above.
    if (image.bands() == 3) image = image.bandjoin_const({255});
    if (image.bands() != 4) return std::nullopt;
    std::size_t size = 0;
    // The lazy pipeline runs here, so a decoding error in a damaged file can surface at this
    // point; callers keep this call inside their try block.
    void* memory = image.write_to_memory(&size);
    RgbaImage out(image.width(), image.height());
    // The size is checked before the copy so that memcpy cannot overrun the output, and the buffer
    // is freed on both outcomes.
    const bool fits = size == out.pixels.size();
    if (fits) std::memcpy(out.pixels.data(), memory, size);
    g_free(memory);
    if (!fits) return std::nullopt;
    return out;
}

// Stops at the first alpha below 255; resize_rgba uses the answer to pick its faster path.
bool opaque(const RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return false;
    return true;
}

}  // namespace

std::optional<RgbaImage> load_rgba(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const std::string ext = utf8::ascii_lower(file.extension().string());
    if (ext == ".tga") {
        auto bytes = try_read_file(file);
        if (!bytes) return std::nullopt;
        return decode_tga(*bytes);
    }
    if (!ensure_vips()) return std::nullopt;
    try {
        // Sequential access suits a single top-to-bottom read, which is all from_vips does; it
        // decodes without random access to the pixels.
        auto image = vips::VImage::new_from_file(file.string().c_str(),
                                                 vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        return from_vips(image);
    } catch (const vips::VError&) {
        // Libvips appends messages to a shared error buffer, so it is emptied once the failure has
        // been handled.
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<RgbaImage> resize_rgba(const RgbaImage& image, int width, int height, Resample kernel) {
    if (width < 1 || height < 1 || image.empty()) return std::nullopt;
    if (width == image.width && height == image.height) return image;
    if (!ensure_vips()) return std::nullopt;
    try {
        // The two scales are separate because the proportions may change; without an explicit
        // vscale, libvips would apply the horizontal scale to both axes.
        const double hscale = static_cast<double>(width) / image.width;
        const double vscale = static_cast<double>(height) / image.height;
        auto options = [&] { return vips::VImage::option()->set("vscale", vscale)->set("kernel", kernel_of(kernel)); };
        // Translucent pictures are resampled premultiplied so colours do not
        // bleed from transparent pixels; opaque ones stay in 8 bits, which is
        // about twice as fast.
        auto scaled = opaque(image) ? to_vips(image).resize(hscale, options())
                                    : to_vips(image).premultiply().resize(hscale, options()).unpremultiply();
        // The resampler rounds its output size; pin it to exactly the target.
        if (scaled.width() != width || scaled.height() != height)
            scaled = scaled.embed(0, 0, width, height, vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
        scaled = scaled.cast(VIPS_FORMAT_UCHAR);
        // Raw memory carries no sRGB tag. Setting it changes only the header and keeps from_vips
        // from running a colour conversion on these values.
        scaled = scaled.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return from_vips(scaled);
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<RgbaImage> fit_square(const RgbaImage& image, int side, Resample kernel) {
    if (image.empty() || side < 1) return std::nullopt;
    const double factor = static_cast<double>(side) / std::max(image.width, image.height);
    // The longer edge lands on side, and a very thin picture keeps at least one pixel. For side
    // 64, 200x50 gives a factor of 0.32 and 64x16, while 1000x1 gives 64x1 because 0.064 is raised
    // to 1.
    const int w = clamped_int<int>(image.width * factor, Rounding::nearest, 1, side);
    const int h = clamped_int<int>(image.height * factor, Rounding::nearest, 1, side);
    return resize_rgba(image, w, h, kernel);
}

// Clipping shrinks the result instead of padding it: x = -5 with width 20 on a 100-pixel-wide
// image keeps columns 0 to 14, so the output is 15 wide.
RgbaImage crop_rgba(const RgbaImage& image, int x, int y, int width, int height) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(image.width, x + width), y1 = std::min(image.height, y + height);
    if (x1 <= x0 || y1 <= y0) return {};
    RgbaImage out(x1 - x0, y1 - y0);
    for (int row = y0; row < y1; ++row)
        std::memcpy(out.at(0, row - y0), image.at(x0, row), static_cast<std::size_t>(x1 - x0) * 4);
    return out;
}

// The source offset follows the clipping: with x = -3, copying starts at column 3 of the piece.
// Alpha is copied like the colours, with no blending.
void paste_rgba(RgbaImage& target, const RgbaImage& piece, int x, int y) {
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width, x + piece.width), y1 = std::min(target.height, y + piece.height);
    if (x1 <= x0 || y1 <= y0) return;
    for (int row = y0; row < y1; ++row)
        std::memcpy(target.at(x0, row), piece.at(x0 - x, row - y), static_cast<std::size_t>(x1 - x0) * 4);
}

namespace {

// The encoded bytes of an sRGB picture in the format of `suffix`.
std::optional<std::string> encode_as(vips::VImage image, const char* suffix, vips::VOption* options) {
    try {
        image = image.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        void* buffer = nullptr;
        std::size_t size = 0;
        // Evaluates the pipeline into a buffer that libvips allocates and the caller must free
        // with g_free, hence the copy into a string first. Metadata is stripped from the output.
        image.write_to_buffer(suffix, &buffer, &size, options->set("strip", true));
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        return bytes;
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> encode_png(const RgbaImage& image) {
    if (image.empty() || !ensure_vips()) return std::nullopt;
    // PNG is lossless, so the highest compression level costs only encoding time.
    return encode_as(to_vips(image), ".png", vips::VImage::option()->set("compression", 9));
}

std::optional<std::string> encode_jpeg(const RgbaImage& image, const JpegOptions& options) {
    if (image.empty() || !ensure_vips()) return std::nullopt;
    // extract_band runs before encode_as enters its own try block, so its errors need catching
    // here.
    try {
        return encode_as(to_vips(image).extract_band(0, vips::VImage::option()->set("n", 3)), ".jpg",
                         vips::VImage::option()
                             ->set("Q", options.quality)
                             ->set("optimize_coding", options.optimize_coding)
                             ->set("subsample_mode", options.chroma_subsampling ? VIPS_FOREIGN_SUBSAMPLE_ON
                                                                                : VIPS_FOREIGN_SUBSAMPLE_OFF));
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<RgbaImage> gaussian_blur(const RgbaImage& image, double sigma) {
    if (image.empty() || !ensure_vips()) return std::nullopt;
    // Nothing to blur, so an unchanged copy is returned; this comes after the start-up check, so
    // it too needs libvips running.
    if (sigma <= 0) return image;
    try {
        auto blurred = to_vips(image).gaussblur(sigma, vips::VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
        // The float convolution result goes back to bytes and gets the sRGB tag before from_vips
        // reads it.
        blurred = blurred.cast(VIPS_FORMAT_UCHAR)
                      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        return from_vips(blurred);
    } catch (const vips::VError&) {
        vips_error_clear();
        return std::nullopt;
    }
}

// For example, a pixel value of 100 mixed with colour 200 at weight 0.25 gives 75 + 50 = 125.
RgbaImage blend_with_colour(const RgbaImage& image, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                            double weight) {
    RgbaImage out = image;
    const double colour[3] = {double(red), double(green), double(blue)};
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        for (int ch = 0; ch < 3; ++ch)
            out.pixels[i + ch] =
                clamped_int<std::uint8_t>((1.0 - weight) * out.pixels[i + ch] + weight * colour[ch], Rounding::nearest);
    return out;
}

// The weights are 16-bit fixed point and sum to 65536, so white stays 255; 0x8000 adds the half
// that rounds. Pure red gives (255 * 19595 + 32768) >> 16 = 76. Each pixel is rounded before
// summing, and alpha is ignored.
double mean_luma(const RgbaImage& image) {
    if (image.empty()) return 0;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        total += (image.pixels[i] * 19595u + image.pixels[i + 1] * 38470u + image.pixels[i + 2] * 7471u + 0x8000u) >> 16;
    return static_cast<double>(total) / (static_cast<double>(image.width) * image.height);
}

// Colours are left as stored, so whatever was hidden under transparent pixels becomes visible.
void drop_alpha(RgbaImage& image) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
}

}  // namespace helmdeck
