#include "helmdeck/support/image/image_stretch.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {
namespace {

// Catmull-Rom: the cubic convolution with a = -0.5.
float cubic(float x) {
    x = std::fabs(x);
    if (x < 1.0f) return (1.5f * x - 2.5f) * x * x + 1.0f;
    if (x < 2.0f) return ((-0.5f * x + 2.5f) * x - 4.0f) * x + 2.0f;
    return 0.0f;
}

// The source pixels and weights of every output position along one axis.
struct Taps {
    std::vector<int> first;      // per output: the first source index
    std::vector<int> count;      // per output: how many source indices
    std::vector<float> weights;  // per output: `width` weights, zero-padded
    int width = 0;
};

Taps taps_for(int source, int target) {
    Taps t;
    const double scale = static_cast<double>(source) / target;
    const double widen = std::max(scale, 1.0);
    const double support = 2.0 * widen;
    t.width = std::min(source, clamped_int<int>(std::ceil(support * 2.0), Rounding::toward_zero, 1, 1 << 20) + 1);
    t.first.resize(static_cast<std::size_t>(target));
    t.count.resize(static_cast<std::size_t>(target));
    t.weights.assign(static_cast<std::size_t>(target) * static_cast<std::size_t>(t.width), 0.0f);
    for (int o = 0; o < target; ++o) {
        // Where the output pixel's centre falls in the source, as libvips
        // places it: centre on centre when shrinking; when enlarging, the
        // output grid starts half a source pixel before the first centre.
        const double centre = scale > 1.0 ? (o + 0.5) * scale - 0.5 : o * scale - 0.5;
        const int lo = clamped_int<int>(std::floor(centre - support) + 1, Rounding::toward_zero, -(1 << 20), 1 << 20);
        const int hi = clamped_int<int>(std::floor(centre + support), Rounding::toward_zero, -(1 << 20), 1 << 20);
        // Taps beyond an edge take the edge pixel.
        const int first = std::clamp(lo, 0, source - 1);
        const int last = std::clamp(hi, 0, source - 1);
        const int n = std::min(last - first + 1, t.width);
        float* w = &t.weights[static_cast<std::size_t>(o) * static_cast<std::size_t>(t.width)];
        float sum = 0.0f;
        for (int i = lo; i <= hi; ++i) {
            const float weight = cubic(static_cast<float>((i - centre) / widen));
            w[std::min(std::clamp(i, first, last) - first, n - 1)] += weight;
            sum += weight;
        }
        if (sum != 0.0f)
            for (int k = 0; k < n; ++k) w[k] /= sum;
        else
            w[0] = 1.0f;
        t.first[static_cast<std::size_t>(o)] = first;
        t.count[static_cast<std::size_t>(o)] = n;
    }
    return t;
}

}  // namespace

std::optional<RgbaImage> stretch_rgba(const RgbaImage& image, int width, int height) {
    if (width < 1 || height < 1 || image.empty()) return std::nullopt;
    if (width == image.width && height == image.height) return image;
    const int sw = image.width, sh = image.height;
    bool opaque = true;
    for (std::size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;

    // The source as floats, premultiplied where it is translucent.
    std::vector<float> src(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const float a = opaque ? 1.0f : image.pixels[i + 3] / 255.0f;
        for (std::size_t c = 0; c < 3; ++c) src[i + c] = image.pixels[i + c] * a;
        src[i + 3] = image.pixels[i + 3];
    }

    // Across: sh rows of `width` pixels.
    const Taps across = taps_for(sw, width);
    const std::size_t row_out = static_cast<std::size_t>(width) * 4;
    std::vector<float> mid(static_cast<std::size_t>(sh) * row_out);
    for (int y = 0; y < sh; ++y) {
        const float* in = &src[static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) * 4];
        float* out = &mid[static_cast<std::size_t>(y) * row_out];
        for (int x = 0; x < width; ++x) {
            const auto xs = static_cast<std::size_t>(x);
            const float* w = &across.weights[xs * static_cast<std::size_t>(across.width)];
            const float* p = in + static_cast<std::size_t>(across.first[xs]) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[xs]; ++k, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
            for (int c = 0; c < 4; ++c) out[xs * 4 + static_cast<std::size_t>(c)] = acc[c];
        }
    }

    // Down: each output row a weighted sum of whole rows.
    const Taps down = taps_for(sh, height);
    RgbaImage result(width, height);
    std::vector<float> acc(row_out);
    for (int y = 0; y < height; ++y) {
        const auto ys = static_cast<std::size_t>(y);
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* w = &down.weights[ys * static_cast<std::size_t>(down.width)];
        for (int k = 0; k < down.count[ys]; ++k) {
            const float* in = &mid[static_cast<std::size_t>(down.first[ys] + k) * row_out];
            const float wk = w[k];
            for (std::size_t i = 0; i < row_out; ++i) acc[i] += wk * in[i];
        }
        std::uint8_t* out = result.at(0, y);
        for (std::size_t i = 0; i < row_out; i += 4) {
            // Undone by the alpha before clamping, so an overshoot of the
            // kernel scales colour and alpha alike.
            const float a = acc[i + 3];
            const float undo = opaque ? 1.0f : (a > 0.0f ? 255.0f / a : 0.0f);
            for (std::size_t c = 0; c < 3; ++c) out[i + c] = clamped_byte(acc[i + c] * undo);
            out[i + 3] = opaque ? 255 : clamped_byte(a);
        }
    }
    return result;
}

}  // namespace helmdeck
