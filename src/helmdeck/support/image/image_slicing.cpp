/*
 * Builds panels and buttons by stretching pieces of artwork into a transparent canvas of the
 * requested size. Both composers work out their fixed margins first, place each part through
 * stretch_into and give up with an absent result if a part fails. Drawing order matters in the
 * nine-slice panel, where corners may overlap.
 */
#include "helmdeck/support/image/image_slicing.hpp"

#include <algorithm>

#include "helmdeck/support/image/image_ops.hpp"
#include "helmdeck/support/image/image_stretch.hpp"

namespace helmdeck {
namespace {

// Scales the piece to w x h (cubic) and pastes it at (x, y); false when
// the resampler fails.
bool place(RgbaImage& target, const RgbaImage& piece, int x, int y, int w, int h) {
    // Parts outside the target are clipped and still count as success; false means a size below 1
    // or an empty piece.
    return stretch_into(piece, target, x, y, w, h);
}

}  // namespace

// For 100x40 and border 30 the height limits it to 19, leaving 2 rows inside. The minimum of 4
// wins on tiny panels, so at height 6 the corners overlap.
int nine_slice_border(int width, int height, int border) {
    return std::max(4, std::min({border, width / 2 - 1, height / 2 - 1}));
}

int button_cap_width(int width) { return std::min(18, width / 3); }

std::optional<RgbaImage> compose_nine_slice(const SkinPieces& pieces, int w, int h, int border) {
    return compose_nine_slice(pieces, w, h, border, 0);
}

std::optional<RgbaImage> compose_nine_slice(const SkinPieces& pieces, int w, int h, int border, int covered) {
    if (w < 1 || h < 1) return std::nullopt;
    for (const RgbaImage* piece : pieces)
        if (piece == nullptr || piece->empty()) return std::nullopt;
    const auto& [tl, t, tr, l, c, r, bl, b, br] = pieces;
    const int bw = nine_slice_border(w, h, border);
    const int iw = w - 2 * bw, ih = h - 2 * bw;
    RgbaImage out(w, h);
    bool ok = true;
    if (iw > 0) {
        ok = ok && place(out, *t, bw, 0, iw, bw);
        ok = ok && place(out, *b, bw, h - bw, iw, bw);
    }
    if (ih > 0) {
        ok = ok && place(out, *l, 0, bw, bw, ih);
        ok = ok && place(out, *r, w - bw, bw, bw, ih);
    }
    if (iw > 0 && ih > 0) {
        // The centre's hole: farther than `covered` (and than the border) from every edge.
        const int hole = std::max(covered, bw);
        // Without a hole of positive size the whole centre is drawn.
        if (covered <= 0 || w - 2 * hole <= 0 || h - 2 * hole <= 0) {
            ok = ok && place(out, *c, bw, bw, iw, ih);
        } else {
            // For 200x100 with bw 16 and covered 40, ring is 24 and the hole spans x 40 to 159 and
            // y 40 to 59.
            const int ring = hole - bw;
            const PixelRect strips[] = {
                {bw, bw, iw, ring},                   // above the hole
                {bw, h - hole, iw, ring},             // below it
                {bw, hole, ring, h - 2 * hole},       // left of it
                {w - hole, hole, ring, h - 2 * hole}, // right of it
            };
            // Each strip clips the same full-size stretch of the centre, so its pixels match an
            // uncut panel. When covered is within the border, ring is 0 and no strip is drawn.
            for (const PixelRect& strip : strips)
                if (strip.width > 0 && strip.height > 0) ok = ok && stretch_into(*c, out, bw, bw, iw, ih, strip);
        }
    }
    ok = ok && place(out, *tl, 0, 0, bw, bw);
    ok = ok && place(out, *tr, w - bw, 0, bw, bw);
    ok = ok && place(out, *bl, 0, h - bw, bw, bw);
    ok = ok && place(out, *br, w - bw, h - bw, bw, bw);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<RgbaImage> compose_three_part(const RgbaImage& texture, int w, int h) {
    if (w < 1 || h < 1 || texture.empty()) return std::nullopt;
    // Half the texture is the limit, so the two source caps never share columns.
    const int cap = std::min(button_cap_width(w), texture.width / 2);
    RgbaImage out(w, h);
    if (cap > 0) {
        if (!place(out, crop_rgba(texture, 0, 0, cap, texture.height), 0, 0, cap, h)) return std::nullopt;
        if (!place(out, crop_rgba(texture, texture.width - cap, 0, cap, texture.height), w - cap, 0, cap, h))
            return std::nullopt;
    }
    const int middle = w - 2 * cap;
    if (middle > 0) {
        // A 64-wide texture with caps of 18 leaves 28 columns to stretch. If the caps use up every
        // column, the whole texture fills the middle.
        RgbaImage source = texture.width - 2 * cap > 0
                               ? crop_rgba(texture, cap, 0, texture.width - 2 * cap, texture.height)
                               : texture;
        if (!place(out, source, cap, 0, middle, h)) return std::nullopt;
    }
    return out;
}

}  // namespace helmdeck
