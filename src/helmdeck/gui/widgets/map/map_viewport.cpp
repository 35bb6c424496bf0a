/*
 * Holds the arithmetic that ties artwork, canvas and markers together, without drawing anything. A
 * fraction of the artwork maps to the canvas as offset + fraction * artwork size * zoom, and the
 * other methods either set offset and zoom or turn that formula round. The owner must supply both
 * sizes before fitting or centring. Marker placement and hit testing use the same mapping and the
 * same filter, so a hidden marker cannot be clicked.
 */
#include "helmdeck/gui/widgets/map/map_viewport.hpp"

#include <algorithm>
#include <cmath>

namespace helmdeck {

const MarkerStyle& marker_style(std::string_view kind) {
    for (const MarkerStyle& style : MARKER_STYLE)
        if (style.kind == kind) return style;
    // Index 2 is the objective row, so reordering the table changes the fallback.
    return MARKER_STYLE[2];
}

void MapViewport::set_artwork_size(int width, int height) {
    art_w_ = std::max(0, width);
    art_h_ = std::max(0, height);
}

void MapViewport::set_canvas_size(int width, int height) {
    canvas_w_ = width;
    canvas_h_ = height;
}

void MapViewport::fit() {
    // A canvas this small has usually not been laid out yet; the old zoom and offset are kept.
    if (!has_artwork() || canvas_w_ <= 2 || canvas_h_ <= 2) return;
    // The tighter side decides: artwork of 1000 x 500 on a canvas of 800 x 600 gives min(0.8, 1.2)
    // = 0.8. If the limits allow that zoom, the offsets become 0 and 100, which centres the
    // picture.
    const double z = std::min(static_cast<double>(canvas_w_) / art_w_, static_cast<double>(canvas_h_) / art_h_);
    zoom_ = std::clamp(z, FIT_ZOOM_MIN, FIT_ZOOM_MAX);
    ox_ = (canvas_w_ - art_w_ * zoom_) / 2.0;
    oy_ = (canvas_h_ - art_h_ * zoom_) / 2.0;
}

void MapViewport::reset() {
    fit();
    // Set even when fit returned early, so a later resize can still fit the picture.
    auto_fit_ = true;
}

void MapViewport::zoom_at(double px, double py, double factor) {
    if (!has_artwork()) return;
    auto_fit_ = false;
    const double old_zoom = zoom_;
    const double new_zoom = std::clamp(old_zoom * factor, VIEW_ZOOM_MIN, VIEW_ZOOM_MAX);
    // Keeps the artwork point under the pointer in place: with pointer 200, offset 100 and zoom
    // going from 1 to 2, the offset becomes 0 and artwork pixel 100 is still drawn at 200. Using
    // the clamped zoom means nothing shifts at a limit.
    ox_ = px - (px - ox_) * new_zoom / old_zoom;
    oy_ = py - (py - oy_) * new_zoom / old_zoom;
    zoom_ = new_zoom;
}

void MapViewport::center_on(double fx, double fy, std::optional<double> zoom) {
    if (!has_artwork()) return;
    auto_fit_ = false;
    // A missing or zero zoom keeps the current one.
    if (zoom && *zoom != 0.0) zoom_ = std::clamp(*zoom, VIEW_ZOOM_MIN, VIEW_ZOOM_MAX);
    // With canvas width 800, artwork width 1000, zoom 2 and fx 0.25, the offset is 400 - 500 =
    // -100, which puts the point at 400.
    ox_ = canvas_w_at_least_1() / 2.0 - fx * art_w_ * zoom_;
    oy_ = canvas_h_at_least_1() / 2.0 - fy * art_h_ * zoom_;
}

void MapViewport::move_to(double offset_x, double offset_y) {
    auto_fit_ = false;
    ox_ = offset_x;
    oy_ = offset_y;
}

CanvasPoint MapViewport::to_canvas(double fx, double fy) const {
    return {ox_ + fx * art_w_ * zoom_, oy_ + fy * art_h_ * zoom_};
}

CanvasPoint MapViewport::to_map(double px, double py) const {
    if (!has_artwork()) return {0.0, 0.0};
    // Clamped, so a click beside the artwork gives the nearest point on its edge.
    return {std::clamp((px - ox_) / (art_w_ * zoom_), 0.0, 1.0), std::clamp((py - oy_) / (art_h_ * zoom_), 0.0, 1.0)};
}

std::optional<SourceRect> MapViewport::visible_source() const {
    if (!has_artwork()) return std::nullopt;
    SourceRect r;
    // The canvas edges turned back into artwork pixels and limited to the artwork: offset -100 at
    // zoom 2 gives a left edge of 50.
    r.left = std::max(0.0, -ox_ / zoom_);
    r.top = std::max(0.0, -oy_ / zoom_);
    r.right = std::min(static_cast<double>(art_w_), (canvas_w_at_least_1() - ox_) / zoom_);
    r.bottom = std::min(static_cast<double>(art_h_), (canvas_h_at_least_1() - oy_) / zoom_);
    if (r.right <= r.left || r.bottom <= r.top) return std::nullopt;
    return r;
}

std::optional<PictureCut> MapViewport::picture_cut() const {
    const std::optional<SourceRect> r = visible_source();
    if (!r) return std::nullopt;
    // Whole pixels that cover the visible part; the cut is drawn where its
    // own first pixel belongs, so the artwork stays aligned with the markers.
    PictureCut cut;
    // Rounds outwards so no visible strip is lost. With offset -75.6, zoom 1.5 and a canvas 73
    // wide, the span 50.4 to about 99.07 becomes pixels 50 to 100, shown 75 wide from draw_x -0.6.
    cut.x = static_cast<int>(std::floor(r->left));
    cut.y = static_cast<int>(std::floor(r->top));
    const int right = std::min(art_w_, static_cast<int>(std::ceil(r->right)));
    const int bottom = std::min(art_h_, static_cast<int>(std::ceil(r->bottom)));
    cut.width = std::max(1, right - cut.x);
    cut.height = std::max(1, bottom - cut.y);
    // At least 1, since a narrow cut at a small zoom could round to zero.
    cut.display_width = std::max(1, static_cast<int>(std::lround(cut.width * zoom_)));
    cut.display_height = std::max(1, static_cast<int>(std::lround(cut.height * zoom_)));
    cut.draw_x = ox_ + cut.x * zoom_;
    cut.draw_y = oy_ + cut.y * zoom_;
    return cut;
}

bool is_click(double dx, double dy) { return std::abs(dx) < CLICK_SLOP_PX && std::abs(dy) < CLICK_SLOP_PX; }

std::optional<std::size_t> marker_at(const std::vector<MapMarker>& markers, const MapViewport& view,
                                     const KindShown& shown, double px, double py) {
    if (!view.has_artwork()) return std::nullopt;
    std::optional<std::size_t> best;
    double best_distance = 0;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MapMarker& m = markers[i];
        if (!m.x || !m.y || !shown(m.kind)) continue;
        const CanvasPoint at = view.to_canvas(*m.x, *m.y);
        const double distance = std::hypot(at.x - px, at.y - py);
        // The reach is measured in canvas pixels, so it is the same at each zoom level.
        if (distance > MARKER_HIT_PX) continue;
        // The nearest marker wins; at equal distance the earlier one stays, because the comparison
        // is strict.
        if (!best || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::vector<MarkerItem> marker_items(const std::vector<MapMarker>& markers, const MapViewport& view,
                                     const KindShown& shown, bool numbered) {
    std::vector<MarkerItem> items;
    if (!view.has_artwork()) return items;
    for (std::size_t i = 0; i < markers.size(); ++i) {
        const MapMarker& m = markers[i];
        if (!m.x || !m.y || !shown(m.kind)) continue;
        MarkerItem item;
        // The position in the unfiltered list, which stays right when markers before it are
        // skipped.
        item.index = i;
        item.at = view.to_canvas(*m.x, *m.y);
        item.style = &marker_style(m.kind);
        // An order of 0 counts as no number.
        if (numbered && m.order && *m.order != 0) item.order = m.order;
        if (!m.label.empty() && view.zoom() >= LABEL_ZOOM) item.label = m.label;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace helmdeck
