#pragma once
// The geometry of the map viewer without any widget: how a zone's artwork
// of a given size is placed on a canvas (zoom factor and the offsets of its
// top left corner in canvas pixels), fitting, zooming at a point, centring,
// panning, the two coordinate transforms, the part of the artwork that is on
// screen, the click-or-drag decision and which marker a click hits.
//
// Zone positions are fractions of the artwork from 0 to 1, origin top left.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gui/widgets/map/map_marker.hpp"

namespace helmdeck {

// Zoom bounds of a fit, and of wheel zoom and centring.
inline constexpr double FIT_ZOOM_MIN = 0.1;
inline constexpr double FIT_ZOOM_MAX = 4.0;
inline constexpr double VIEW_ZOOM_MIN = 0.1;
inline constexpr double VIEW_ZOOM_MAX = 6.0;
// One wheel step zooms in by this factor, the other way by its inverse.
inline constexpr double WHEEL_ZOOM_STEP = 1.15;
// A press and release less than this many pixels apart (in both directions) is a click.
inline constexpr int CLICK_SLOP_PX = 4;
// A click hits a marker at most this many pixels from its centre.
inline constexpr double MARKER_HIT_PX = 14.0;

struct CanvasPoint {
    double x = 0;
    double y = 0;
};

// The part of the artwork on screen, in artwork pixels.
struct SourceRect {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// What the scaled picture is cut from and scaled to: the whole artwork
// pixels that hold the visible part, and the display size of that cut.
struct PictureCut {
    int x = 0, y = 0, width = 0, height = 0;  // in artwork pixels
    int display_width = 0, display_height = 0;
    double draw_x = 0, draw_y = 0;  // canvas position of the cut's top left corner
    bool operator==(const PictureCut&) const = default;
};

class MapViewport {
public:
    // The artwork's size; 0 x 0 when there is none.
    void set_artwork_size(int width, int height);
    bool has_artwork() const { return art_w_ > 0 && art_h_ > 0; }
    int artwork_width() const { return art_w_; }
    int artwork_height() const { return art_h_; }

    void set_canvas_size(int width, int height);
    int canvas_width() const { return canvas_w_; }
    int canvas_height() const { return canvas_h_; }

    double zoom() const { return zoom_; }
    double offset_x() const { return ox_; }
    double offset_y() const { return oy_; }
    bool auto_fit() const { return auto_fit_; }
    void set_auto_fit(bool on) { auto_fit_ = on; }

    // Fits the whole artwork into the canvas, centred (zoom clamped to
    // 0.1-4.0); nothing without artwork or on a canvas of 2 pixels or less
    // in either direction.
    void fit();
    // fit() and auto-fit on.
    void reset();
    // Zooms by `factor` keeping the canvas point under the pointer in place
    // (zoom clamped to 0.1-6.0); auto-fit goes off. Nothing without artwork.
    void zoom_at(double px, double py, double factor);
    // Puts the zone position at the canvas centre, with a new zoom when one
    // other than 0 is given (clamped to 0.1-6.0); auto-fit goes off.
    // Nothing without artwork.
    void center_on(double fx, double fy, std::optional<double> zoom = std::nullopt);
    // Sets the offsets (a pan); auto-fit goes off.
    void move_to(double offset_x, double offset_y);

    CanvasPoint to_canvas(double fx, double fy) const;
    // Zone fractions of a canvas point, each clamped to 0..1; (0, 0) without artwork.
    CanvasPoint to_map(double px, double py) const;

    // The visible part of the artwork; none when it lies wholly off screen
    // or there is no artwork.
    std::optional<SourceRect> visible_source() const;
    // The whole-pixel cut that covers the visible part and where it is drawn.
    std::optional<PictureCut> picture_cut() const;

private:
    double canvas_w_at_least_1() const { return canvas_w_ < 1 ? 1.0 : canvas_w_; }
    double canvas_h_at_least_1() const { return canvas_h_ < 1 ? 1.0 : canvas_h_; }

    int art_w_ = 0, art_h_ = 0;
    int canvas_w_ = 0, canvas_h_ = 0;
    double zoom_ = 1.0;
    double ox_ = 0, oy_ = 0;
    bool auto_fit_ = true;
};

// Whether a press and a release (dx, dy pixels apart) make a click.
bool is_click(double dx, double dy);

// Whether a kind is shown: a kind never set counts as shown.
using KindShown = std::function<bool(const std::string& kind)>;

// The index of the marker a click at (px, py) hits: among the markers of
// shown kinds, the nearest within MARKER_HIT_PX; of equally near ones the
// first. None without artwork.
std::optional<std::size_t> marker_at(const std::vector<MapMarker>& markers, const MapViewport& view,
                                     const KindShown& shown, double px, double py);

// One marker as drawn: its place, its style and which texts go with it.
struct MarkerItem {
    std::size_t index = 0;  // in the marker list
    CanvasPoint at;
    const MarkerStyle* style = nullptr;
    std::optional<long long> order;  // shown above the marker (numbered mode, order not 0)
    std::string label;               // shown right of it (zoom 1.2 and above); empty: none
};
// Zoom from which labels are drawn.
inline constexpr double LABEL_ZOOM = 1.2;

// The markers to draw, in list order: shown kinds only; nothing without artwork.
std::vector<MarkerItem> marker_items(const std::vector<MapMarker>& markers, const MapViewport& view,
                                     const KindShown& shown, bool numbered);

}  // namespace helmdeck
