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
    RgbaImage result(width, height);
    stretch_into(image, result, 0, 0, width, height);
    return result;
}

std::optional<RgbaImage> stretch_to_square(const RgbaImage& image, int side) {
    if (image.empty() || side < 1) return std::nullopt;
    const double factor = static_cast<double>(side) / std::max(image.width, image.height);
    const int w = clamped_int<int>(image.width * factor, Rounding::nearest, 1, side);
    const int h = clamped_int<int>(image.height * factor, Rounding::nearest, 1, side);
    return stretch_rgba(image, w, h);
}

bool stretch_into(const RgbaImage& image, RgbaImage& target, int x, int y, int width, int height) {
    return stretch_into(image, target, x, y, width, height, PixelRect{0, 0, target.width, target.height});
}

bool stretch_into(const RgbaImage& image, RgbaImage& target, int x, int y, int width, int height, const PixelRect& clip) {
    if (width < 1 || height < 1 || image.empty()) return false;
    const int sw = image.width, sh = image.height;
    // The output rows and columns that land inside the target and the clip.
    const int left = std::max(0, clip.x), top = std::max(0, clip.y);
    const int right = std::min(target.width, clip.x + clip.width), bottom = std::min(target.height, clip.y + clip.height);
    const int col0 = std::max(0, left - x), col1 = std::min(width, right - x);
    const int row0 = std::max(0, top - y), row1 = std::min(height, bottom - y);
    if (col0 >= col1 || row0 >= row1) return true;
    bool opaque = true;
    for (std::size_t i = 3; i < image.pixels.size() && opaque; i += 4) opaque = image.pixels[i] == 255;

    // The source as floats, premultiplied where it is translucent.
    std::vector<float> src(image.pixels.size());
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        const float a = opaque ? 1.0f : image.pixels[i + 3] / 255.0f;
        for (std::size_t c = 0; c < 3; ++c) src[i + c] = image.pixels[i + c] * a;
        src[i + 3] = image.pixels[i + 3];
    }

    // Across, a source row at a time as the rows below need it: a window of
    // the last `down.width` source rows, each `width` pixels wide.
    const Taps across = taps_for(sw, width);
    const Taps down = taps_for(sh, height);
    const std::size_t row_out = static_cast<std::size_t>(width) * 4;
    const auto window = static_cast<std::size_t>(down.width);
    std::vector<float> mid(window * row_out);
    std::vector<int> held(window, -1);  // which source row each slot holds
    const auto across_row = [&](int source_row) -> const float* {
        const std::size_t slot = static_cast<std::size_t>(source_row) % window;
        float* out = &mid[slot * row_out];
        if (held[slot] == source_row) return out;
        held[slot] = source_row;
        const float* in = &src[static_cast<std::size_t>(source_row) * static_cast<std::size_t>(sw) * 4];
        for (int col = col0; col < col1; ++col) {
            const auto xs = static_cast<std::size_t>(col);
            const float* w = &across.weights[xs * static_cast<std::size_t>(across.width)];
            const float* p = in + static_cast<std::size_t>(across.first[xs]) * 4;
            float acc[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[xs]; ++k, p += 4)
                for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
            for (int c = 0; c < 4; ++c) out[xs * 4 + static_cast<std::size_t>(c)] = acc[c];
        }
        return out;
    };

    // Down: each output row a weighted sum of whole rows, in one pass over them.
    std::vector<float> acc(row_out);
    const std::size_t from = static_cast<std::size_t>(col0) * 4, to = static_cast<std::size_t>(col1) * 4;
    for (int row = row0; row < row1; ++row) {
        const auto ys = static_cast<std::size_t>(row);
        const float* w = &down.weights[ys * window];
        const int n = down.count[ys];
        float* sum = acc.data();
        if (n == 4) {
            const float *r0 = across_row(down.first[ys]), *r1 = across_row(down.first[ys] + 1),
                        *r2 = across_row(down.first[ys] + 2), *r3 = across_row(down.first[ys] + 3);
            const float w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
            for (std::size_t i = from; i < to; ++i) sum[i] = w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i];
        } else {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (int k = 0; k < n; ++k) {
                const float* in = across_row(down.first[ys] + k);
                const float wk = w[k];
                for (std::size_t i = from; i < to; ++i) sum[i] += wk * in[i];
            }
        }
        // Column col0 of the stretched row is the first that lands in the target.
        std::uint8_t* out = target.at(x + col0, y + row);
        const float* part = sum + from;
        const std::size_t count = to - from;
        if (opaque) {
            for (std::size_t i = 0; i < count; ++i) out[i] = clamped_byte(part[i]);
            for (std::size_t i = 3; i < count; i += 4) out[i] = 255;
            continue;
        }
        for (std::size_t i = 0; i < count; i += 4) {
            // Undone by the alpha before clamping, so an overshoot of the
            // kernel scales colour and alpha alike.
            const float a = part[i + 3];
            const float undo = a > 0.0f ? 255.0f / a : 0.0f;
            for (std::size_t c = 0; c < 3; ++c) out[i + c] = clamped_byte(part[i + c] * undo);
            out[i + 3] = clamped_byte(a);
        }
    }
    return true;
}

}  // namespace helmdeck
