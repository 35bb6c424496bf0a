#pragma once
// MapView: the one zone-map widget of the program. A frame holding a canvas
// that shows one zone's artwork with wheel zoom, drag pan and a reset,
// draws markers of three kinds over it, reports a clicked marker and, in
// pick mode, reports the zone position of a click. It knows nothing of
// quests or files beyond the artwork file it is given.
//
// Drawing is Qt's own painting on a plain widget (no native surface), so
// pictures grabbed offscreen show what a player sees. Only the visible part
// of the artwork is cut out and scaled to display size, and that scaled
// picture is kept while the view does not change, so marker changes never
// scale the artwork again. Window thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFrame>
#include <QPixmap>
#include <QPoint>

#include "helmdeck/gui/widgets/map/map_marker.hpp"
#include "helmdeck/gui/widgets/map/map_viewport.hpp"
#include "helmdeck/support/image/rgba_image.hpp"

namespace helmdeck {

class Theme;
class MapCanvas;

// The canvas background.
inline constexpr const char* MAP_CANVAS_BG = "#0d0b08";

class MapView : public QFrame {
    Q_OBJECT
public:
    using OnMarker = std::function<void(const MapMarker&)>;
    using OnPick = std::function<void(double fx, double fy)>;

    // `empty_text` is the text shown without artwork (the page passes its
    // translated "No quest selected.").
    MapView(QWidget* parent, Theme& theme, QString empty_text, OnMarker on_marker = {}, OnPick on_pick = {});
    ~MapView() override;

    // Shows the artwork file for the uiMap id, or the empty state without a
    // path (or when the file cannot be read); `empty_text`, when given,
    // replaces the empty text from now on. Always clears the markers.
    void set_image(const std::optional<std::filesystem::path>& path, std::optional<std::int64_t> map_id,
                   const std::optional<QString>& empty_text = std::nullopt);
    void reset_view();
    // Markers without both coordinates are dropped.
    void set_markers(std::vector<MapMarker> markers, bool numbered = false);
    void toggle_category(const std::string& kind, bool show);
    void set_numbered(bool numbered);
    bool category_visible(const std::string& kind) const;
    // Arms or disarms picking; changes only the cursor.
    void set_pick_mode(bool on);
    bool pick_mode() const { return pick_mode_; }

    CanvasPoint to_image_xy(double fx, double fy) const { return view_.to_canvas(fx, fy); }
    CanvasPoint to_map_xy(double px, double py) const { return view_.to_map(px, py); }
    void center_on(double fx, double fy, std::optional<double> zoom = std::nullopt);

    // The uiMap id last given to set_image.
    std::optional<std::int64_t> map_id() const { return map_id_; }
    bool has_artwork() const { return artwork_ != nullptr; }
    const SharedImage& artwork() const { return artwork_; }
    const std::vector<MapMarker>& markers() const { return markers_; }
    bool numbered() const { return numbered_; }
    const QString& empty_text() const { return empty_text_; }
    const MapViewport& viewport() const { return view_; }
    // The markers as the next drawing places them.
    std::vector<MarkerItem> marker_items() const;

    QWidget* canvas() const;
    // How often the artwork was cut and scaled for display so far.
    int rescale_count() const { return rescales_; }

private:
    friend class MapCanvas;
    KindShown shown_predicate() const;
    void redraw();
    void paint_canvas(class QPainter& painter);
    void canvas_resized(int width, int height);
    void wheel_at(QPointF at, int delta);
    void press(QPointF at);
    void motion(QPointF at);
    void release(QPointF at);
    void click_marker(QPointF at);
    void apply_cursor();
    const QPixmap& scaled_picture(const PictureCut& cut);

    Theme& theme_;
    MapCanvas* canvas_;
    OnMarker on_marker_;
    OnPick on_pick_;
    QString empty_text_;
    SharedImage artwork_;
    std::optional<std::int64_t> map_id_;
    MapViewport view_;
    std::vector<MapMarker> markers_;
    std::map<std::string, bool> shown_;
    bool numbered_ = false;
    bool pick_mode_ = false;
    struct Drag {
        QPointF pointer;
        double offset_x, offset_y;
    };
    std::optional<Drag> drag_;
    std::optional<PictureCut> picture_signature_;
    QPixmap picture_;
    int rescales_ = 0;
};

}  // namespace helmdeck
