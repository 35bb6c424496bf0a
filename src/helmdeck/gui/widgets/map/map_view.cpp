/*
 * Shows one artwork picture with markers on a child canvas that passes its paint, resize, wheel
 * and mouse events back to the view. Position and zoom live in the viewport object; the methods
 * here change it or the markers and then ask for a repaint. Painting takes the visible cut from
 * the viewport, gets its scaled pixmap from a one-entry cache and draws the markers on top. A left
 * press starts a drag, whose release decides between a pan, a pick and a marker click.
 */
#include "helmdeck/gui/widgets/map/map_view.hpp"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/support/image/image_ops.hpp"

namespace helmdeck {

// The drawing surface: a plain widget whose events the view handles.
class MapCanvas : public QWidget {
public:
    // Runs while the view's later members are not yet constructed, so it may store the reference
    // but must not call into the view. WA_OpaquePaintEvent promises that each paint covers the
    // whole area, which the fill at the start of paint_canvas does.
    explicit MapCanvas(MapView& view) : QWidget(&view), view_(view) {
        setMouseTracking(false);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        view_.paint_canvas(painter);
    }
    void resizeEvent(QResizeEvent*) override { view_.canvas_resized(width(), height()); }
    void wheelEvent(QWheelEvent* event) override {
        // Falls back to the horizontal angle for wheels or modifier keys that report the turn
        // there.
        const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        if (delta != 0) view_.wheel_at(event->position(), delta);
        // Accepted even for a zero delta, so the wheel does not also scroll a parent widget.
        event->accept();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) view_.press(event->position());
        else if (event->button() == Qt::RightButton) view_.click_marker(event->position());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton) view_.motion(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) view_.release(event->position());
    }

private:
    MapView& view_;
};

MapView::MapView(QWidget* parent, Theme& theme, QString empty_text, OnMarker on_marker, OnPick on_pick)
    : QFrame(parent),
      theme_(theme),
      canvas_(new MapCanvas(*this)),
      on_marker_(std::move(on_marker)),
      on_pick_(std::move(on_pick)),
      empty_text_(std::move(empty_text)) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color(ColorRole::bg));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(canvas_);
    apply_cursor();
}

MapView::~MapView() = default;

QWidget* MapView::canvas() const { return canvas_; }

// The predicate captures this, so it must not outlive the view; the callers here use it at once.
KindShown MapView::shown_predicate() const {
    return [this](const std::string& kind) { return category_visible(kind); };
}

void MapView::set_image(const std::optional<std::filesystem::path>& path, std::optional<std::int64_t> map_id,
                        const std::optional<QString>& empty_text) {
    map_id_ = map_id;
    markers_.clear();
    if (empty_text) empty_text_ = *empty_text;
    // Two zones with artwork of equal size can give equal cuts. The signature therefore goes
    // together with the old artwork, or scaled_picture would return the former zone's pixels.
    picture_signature_.reset();
    picture_ = QPixmap();
    artwork_.reset();
    if (path && theme_.images_available()) {
        if (std::optional<RgbaImage> image = load_rgba(*path); image && !image->empty()) {
            // Shown as RGB: any transparency of the file is dropped.
            for (std::size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
            artwork_ = std::make_shared<const RgbaImage>(std::move(*image));
        }
    }
    view_.set_artwork_size(artwork_ ? artwork_->width : 0, artwork_ ? artwork_->height : 0);
    if (artwork_) reset_view();
    else redraw();
}

// Reads the canvas size afresh rather than relying on an earlier resize event. If the canvas is
// still too small to fit, the viewport stays in auto-fit and canvas_resized does the fitting
// later.
void MapView::reset_view() {
    view_.set_canvas_size(canvas_->width(), canvas_->height());
    view_.reset();
    redraw();
}

void MapView::set_markers(std::vector<MapMarker> markers, bool numbered) {
    markers_.clear();
    for (MapMarker& m : markers)
        if (m.x && m.y) markers_.push_back(std::move(m));
    numbered_ = numbered;
    redraw();
}

void MapView::toggle_category(const std::string& kind, bool show) {
    // The choice is kept per kind and survives set_image and set_markers, which leave shown_
    // alone.
    shown_[kind] = show;
    redraw();
}

void MapView::set_numbered(bool numbered) {
    numbered_ = numbered;
    redraw();
}

bool MapView::category_visible(const std::string& kind) const {
    auto it = shown_.find(kind);
    // A kind that was never toggled counts as visible.
    return it == shown_.end() || it->second;
}

void MapView::set_pick_mode(bool on) {
    pick_mode_ = on;
    apply_cursor();
}

void MapView::apply_cursor() { canvas_->setCursor(pick_mode_ ? Qt::CrossCursor : Qt::SizeAllCursor); }

void MapView::center_on(double fx, double fy, std::optional<double> zoom) {
    if (!artwork_) return;
    view_.set_canvas_size(canvas_->width(), canvas_->height());
    view_.center_on(fx, fy, zoom);
    redraw();
}

std::vector<MarkerItem> MapView::marker_items() const {
    // The qualified name is needed because the member function hides the free function of the same
    // name.
    return helmdeck::marker_items(markers_, view_, shown_predicate(), numbered_);
}

void MapView::redraw() { canvas_->update(); }

void MapView::canvas_resized(int width, int height) {
    view_.set_canvas_size(width, height);
    // Fits again as long as the user has not zoomed, centred or dragged; after that, a resize
    // leaves zoom and offset as they are.
    if (view_.auto_fit()) view_.fit();
    redraw();
}

void MapView::wheel_at(QPointF at, int delta) {
    if (!artwork_) return;
    // The size of the delta is ignored: each event is one step. Inward and outward factors are
    // reciprocal, so a step in and a step out cancel unless a zoom limit cuts one short.
    view_.zoom_at(at.x(), at.y(), delta > 0 ? WHEEL_ZOOM_STEP : 1.0 / WHEEL_ZOOM_STEP);
    redraw();
}

// Keeps the pointer and the offset at the press. Motion adds the total distance to that start, so
// rounding cannot build up: with offset 100, a press at x 50 and a move to 80 give offset 130.
void MapView::press(QPointF at) { drag_ = Drag{at, view_.offset_x(), view_.offset_y()}; }

void MapView::motion(QPointF at) {
    // In pick mode the picture stays put, but the drag record remains for the click test in
    // release.
    if (!drag_ || pick_mode_) return;
    view_.move_to(drag_->offset_x + (at.x() - drag_->pointer.x()), drag_->offset_y + (at.y() - drag_->pointer.y()));
    redraw();
}

void MapView::release(QPointF at) {
    // The pointer must have ended near the press on both axes. In pick mode with a callback and
    // artwork the click becomes a pick; otherwise it is tried as a marker click.
    if (drag_ && is_click(at.x() - drag_->pointer.x(), at.y() - drag_->pointer.y())) {
        if (pick_mode_ && on_pick_ && artwork_) {
            const CanvasPoint fractions = view_.to_map(at.x(), at.y());
            // The drag ends before the callback runs, so a callback that changes the view or its
            // mode finds no stale drag.
            drag_.reset();
            apply_cursor();
            on_pick_(fractions.x, fractions.y);
            return;
        }
        drag_.reset();
        apply_cursor();
        click_marker(at);
        return;
    }
    drag_.reset();
    apply_cursor();
}

void MapView::click_marker(QPointF at) {
    if (!on_marker_) return;
    if (std::optional<std::size_t> hit = marker_at(markers_, view_, shown_predicate(), at.x(), at.y())) {
        const MapMarker marker = markers_[*hit];  // the callback may replace the markers
        on_marker_(marker);
    }
}

// Needs artwork_ to be set; paint_canvas returns before this call when it is not. The returned
// reference is to the cache member, which the next different cut overwrites.
const QPixmap& MapView::scaled_picture(const PictureCut& cut) {
    if (picture_signature_ && *picture_signature_ == cut) return picture_;
    RgbaImage piece = crop_rgba(*artwork_, cut.x, cut.y, cut.width, cut.height);
    if (piece.width != cut.display_width || piece.height != cut.display_height) {
        // If resizing fails, the unscaled piece is kept and drawn at its own size.
        if (std::optional<RgbaImage> scaled =
                resize_rgba(piece, cut.display_width, cut.display_height, Resample::bilinear))
            piece = std::move(*scaled);
    }
    // This image only borrows the buffer of piece, so the pixmap has to be made before piece goes
    // out of scope.
    const QImage view(piece.pixels.data(), piece.width, piece.height, piece.width * 4, QImage::Format_RGBA8888);
    picture_ = QPixmap::fromImage(view);  // copies the pixels
    picture_signature_ = cut;
    ++rescales_;
    return picture_;
}

void MapView::paint_canvas(QPainter& painter) {
    painter.fillRect(canvas_->rect(), QColor(MAP_CANVAS_BG));
    if (!artwork_) {
        painter.setPen(color(ColorRole::warn));
        painter.setFont(theme_.qfont(FontRole::body));
        painter.drawText(canvas_->rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap, empty_text_);
        return;
    }
    // There is no cut when the artwork has been moved wholly out of the canvas; the background
    // then stays bare.
    if (std::optional<PictureCut> cut = view_.picture_cut()) {
        const QPixmap& picture = scaled_picture(*cut);
        painter.drawPixmap(QPointF(cut->draw_x, cut->draw_y), picture);
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QFont small = theme_.qfont(FontRole::small);
    const QFontMetricsF small_metrics(small);
    for (const MarkerItem& item : marker_items()) {
        const MarkerStyle& style = *item.style;
        // The radius is in canvas pixels and does not follow the zoom, so markers keep their size
        // on screen.
        const double r = style.radius;
        const QPointF centre(item.at.x, item.at.y);
        // The colours are string views, which need not end in a null, so the length is passed
        // along.
        painter.setPen(QPen(QColor(QString::fromUtf8(style.outline.data(), style.outline.size())), 2));
        painter.setBrush(QColor(QString::fromUtf8(style.fill.data(), style.fill.size())));
        painter.drawEllipse(centre, r, r);
        QFont symbol_font(QStringLiteral("Segoe UI"));
        symbol_font.setPointSize(style.radius + 2);
        symbol_font.setBold(true);
        painter.setFont(symbol_font);
        painter.setPen(QColor(QString::fromUtf8(style.symbol_color.data(), style.symbol_color.size())));
        // The text box is twice as wide as the circle, 32 pixels for a radius of 8, so the symbol
        // has room in a larger font.
        painter.drawText(QRectF(centre.x() - 2 * r, centre.y() - 2 * r, 4 * r, 4 * r), Qt::AlignCenter,
                         QString::fromUtf8(style.symbol.data(), style.symbol.size()));
        painter.setFont(small);
        if (item.order) {
            painter.setPen(QColor(QStringLiteral("#ffffff")));
            const QString number = QString::number(*item.order);
            // The number is centred 8 pixels above the circle's top: centre y 100 and radius 8 put
            // it at y 84.
            const QPointF at(centre.x(), centre.y() - r - 8);
            const double w = small_metrics.horizontalAdvance(number) + 4;
            painter.drawText(QRectF(at.x() - w / 2, at.y() - small_metrics.height() / 2, w, small_metrics.height()),
                             Qt::AlignCenter, number);
        }
        if (!item.label.empty()) {
            painter.setPen(QColor(QString::fromUtf8(style.outline.data(), style.outline.size())));
            const QString label = QString::fromStdString(item.label);
            const double w = small_metrics.horizontalAdvance(label) + 4;
            // The label starts 4 pixels right of the circle and is centred on its height: centre x
            // 100 and radius 8 start it at x 112.
            painter.drawText(QRectF(centre.x() + r + 4, centre.y() - small_metrics.height() / 2, w,
                                    small_metrics.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
        }
    }
}

}  // namespace helmdeck
