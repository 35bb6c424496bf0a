// The map viewer widget driven as a player would: artwork loading and the
// empty state, refitting on resize, wheel zoom, drag pan, clicks on markers,
// the position picker, hidden kinds, and the reuse of the scaled picture.

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/qt_app.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

std::filesystem::path textures() {
    return std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets" / "theme" / "original_addon_textures";
}

// A w x h artwork of one colour, written as PNG.
std::filesystem::path artwork(const ScratchDir& dir, const std::string& name, int w, int h, unsigned rgb) {
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.at(x, y);
            p[0] = (rgb >> 16) & 0xff;
            p[1] = (rgb >> 8) & 0xff;
            p[2] = rgb & 0xff;
            p[3] = 255;
        }
    const auto file = dir / name;
    write_file_atomic(file, *encode_png(image));
    return file;
}

unsigned pixel(MapView& view, int x, int y) {
    const QImage image = view.canvas()->grab().toImage();
    return image.pixel(x, y) & 0xffffff;
}

unsigned hex(std::string_view text) { return std::stoul(std::string(text.substr(1)), nullptr, 16); }

void wheel(QWidget* canvas, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(canvas->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &event);
}

void move_held(QWidget* canvas, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
}

void drag(QWidget* canvas, QPoint from, QPoint to) {
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    move_held(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
}

struct Fixture {
    ScratchDir dir;
    Theme theme{textures()};
    std::vector<MapMarker> clicked;
    std::vector<std::pair<double, double>> picked;
    MapView view{nullptr, theme, "No quest selected.", [this](const MapMarker& m) { clicked.push_back(m); },
                 [this](double fx, double fy) { picked.emplace_back(fx, fy); }};

    Fixture() {
        testing_qt::app();
        view.resize(400, 300);
        view.show();
        QCoreApplication::processEvents();
    }
};

TEST(MapView, ArtworkAndTheEmptyState) {
    Fixture f;
    EXPECT_FALSE(f.view.has_artwork());
    EXPECT_EQ(pixel(f.view, 2, 2), hex(MAP_CANVAS_BG));

    // 400 x 300 artwork fills the 400 x 300 canvas at zoom 1.
    f.view.set_image(artwork(f.dir, "a.png", 400, 300, 0x336699), 1412);
    ASSERT_TRUE(f.view.has_artwork());
    EXPECT_EQ(f.view.map_id(), 1412);
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 1.0);
    EXPECT_EQ(pixel(f.view, 200, 150), 0x336699u);

    // Another artwork of the same size in the same canvas shows the new one.
    f.view.set_markers({{"pickup", 0.5, 0.5, "x"}});
    f.view.set_image(artwork(f.dir, "b.png", 400, 300, 0x993311), 1411);
    EXPECT_EQ(pixel(f.view, 200, 150), 0x993311u);
    EXPECT_TRUE(f.view.markers().empty());

    // A file that cannot be decoded leaves no artwork, shows the given
    // empty text, and markers are neither drawn nor hit.
    write_file_atomic(f.dir / "broken.png", "not a picture");
    f.view.set_image(f.dir / "broken.png", 1413, QString("Nothing here"));
    EXPECT_FALSE(f.view.has_artwork());
    EXPECT_EQ(f.view.map_id(), 1413);
    EXPECT_EQ(f.view.empty_text(), "Nothing here");
    f.view.set_markers({{"pickup", 0.5, 0.5, "x"}});
    EXPECT_TRUE(f.view.marker_items().empty());
    QTest::mouseClick(f.view.canvas(), Qt::RightButton, {}, QPoint(200, 150));
    EXPECT_TRUE(f.clicked.empty());
    EXPECT_EQ(pixel(f.view, 200, 20), hex(MAP_CANVAS_BG));

    // No path: the empty state, the last empty text kept.
    f.view.set_image(std::nullopt, std::nullopt);
    EXPECT_FALSE(f.view.map_id());
    EXPECT_EQ(f.view.empty_text(), "Nothing here");
}

TEST(MapView, ResizeRefitsOnlyWhileAutoFitIsOn) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 800, 600, 0x445566), 1);
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 0.5);
    f.view.resize(200, 150);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 0.25);

    drag(f.view.canvas(), QPoint(50, 50), QPoint(70, 60));
    EXPECT_FALSE(f.view.viewport().auto_fit());
    f.view.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 0.25);
    f.view.reset_view();
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 0.5);
    EXPECT_TRUE(f.view.viewport().auto_fit());
}

TEST(MapView, WheelZoomsAtThePointer) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 400, 300, 0x445566), 1);
    const QPoint at(100, 80);
    const CanvasPoint before = f.view.to_map_xy(at.x(), at.y());
    wheel(f.view.canvas(), at, 120);
    EXPECT_DOUBLE_EQ(f.view.viewport().zoom(), 1.15);
    wheel(f.view.canvas(), at, -120);
    wheel(f.view.canvas(), at, -120);
    EXPECT_NEAR(f.view.viewport().zoom(), 1.0 / 1.15, 1e-12);
    const CanvasPoint after = f.view.to_map_xy(at.x(), at.y());
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST(MapView, DragPansAndShortClicksHitMarkers) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 400, 300, 0x445566), 1);
    f.view.set_markers({{"pickup", 0.25, 0.5, "Giver"}, {"turnin", 0.75, 0.5, "Taker"}});

    // 3 pixels apart is a click on the marker under the release.
    drag(f.view.canvas(), QPoint(100, 150), QPoint(103, 152));
    ASSERT_EQ(f.clicked.size(), 1u);
    EXPECT_EQ(f.clicked[0].label, "Giver");
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_x(), 3.0);  // the press moved the map a little

    // 4 pixels apart is a drag and reports nothing.
    f.view.reset_view();
    drag(f.view.canvas(), QPoint(300, 150), QPoint(304, 150));
    EXPECT_EQ(f.clicked.size(), 1u);
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_x(), 4.0);

    // A long drag moves the artwork with the pointer.
    f.view.reset_view();
    drag(f.view.canvas(), QPoint(200, 150), QPoint(150, 100));
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_x(), -50);
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_y(), -50);

    // A right click reports the marker under the pointer.
    f.view.reset_view();
    QTest::mouseClick(f.view.canvas(), Qt::RightButton, {}, QPoint(305, 155));
    ASSERT_EQ(f.clicked.size(), 2u);
    EXPECT_EQ(f.clicked[1].label, "Taker");
    EXPECT_EQ(f.view.canvas()->cursor().shape(), Qt::SizeAllCursor);
}

TEST(MapView, PickModeReportsFractionsAndNeverMovesTheMap) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 400, 300, 0x445566), 1);
    f.view.set_markers({{"pickup", 0.25, 0.5, "Giver"}});
    f.view.set_pick_mode(true);
    EXPECT_EQ(f.view.canvas()->cursor().shape(), Qt::CrossCursor);

    drag(f.view.canvas(), QPoint(200, 150), QPoint(100, 100));
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_x(), 0);
    EXPECT_DOUBLE_EQ(f.view.viewport().offset_y(), 0);
    EXPECT_TRUE(f.picked.empty());

    // A click on a marker picks the position; no marker is reported.
    QTest::mouseClick(f.view.canvas(), Qt::LeftButton, {}, QPoint(100, 150));
    ASSERT_EQ(f.picked.size(), 1u);
    EXPECT_DOUBLE_EQ(f.picked[0].first, 0.25);
    EXPECT_DOUBLE_EQ(f.picked[0].second, 0.5);
    EXPECT_TRUE(f.clicked.empty());
    EXPECT_TRUE(f.view.pick_mode());
    EXPECT_EQ(f.view.canvas()->cursor().shape(), Qt::CrossCursor);

    f.view.set_pick_mode(false);
    QTest::mouseClick(f.view.canvas(), Qt::LeftButton, {}, QPoint(100, 150));
    EXPECT_EQ(f.picked.size(), 1u);
    EXPECT_EQ(f.clicked.size(), 1u);
}

TEST(MapView, HiddenKindsAreNeitherDrawnNorHit) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 400, 300, 0x445566), 1);
    f.view.set_markers({{"pickup", 0.25, 0.5}, {"turnin", 0.75, 0.5}, {"objective", std::nullopt, 0.5}});
    EXPECT_EQ(f.view.markers().size(), 2u);  // the one without x is dropped
    EXPECT_EQ(pixel(f.view, 100 + 4, 150 + 4), hex(marker_style("pickup").fill));
    EXPECT_EQ(pixel(f.view, 300 + 4, 150 + 4), hex(marker_style("turnin").fill));

    f.view.toggle_category("turnin", false);
    EXPECT_FALSE(f.view.category_visible("turnin"));
    EXPECT_EQ(pixel(f.view, 300 + 4, 150 + 4), 0x445566u);
    QTest::mouseClick(f.view.canvas(), Qt::RightButton, {}, QPoint(300, 150));
    EXPECT_TRUE(f.clicked.empty());

    f.view.toggle_category("turnin", true);
    EXPECT_EQ(pixel(f.view, 300 + 4, 150 + 4), hex(marker_style("turnin").fill));
    QTest::mouseClick(f.view.canvas(), Qt::RightButton, {}, QPoint(300, 150));
    EXPECT_EQ(f.clicked.size(), 1u);
}

TEST(MapView, ScaledPictureIsReusedUntilTheViewChanges) {
    Fixture f;
    f.view.set_image(artwork(f.dir, "a.png", 800, 600, 0x445566), 1);
    pixel(f.view, 0, 0);
    const int first = f.view.rescale_count();
    EXPECT_GE(first, 1);
    f.view.set_markers({{"pickup", 0.5, 0.5, "a", 1}});
    f.view.toggle_category("pickup", false);
    f.view.set_numbered(true);
    pixel(f.view, 0, 0);
    EXPECT_EQ(f.view.rescale_count(), first);

    wheel(f.view.canvas(), QPoint(10, 10), 120);
    pixel(f.view, 0, 0);
    EXPECT_EQ(f.view.rescale_count(), first + 1);

    // Zoomed far in, only the visible part is cut: the picture stays canvas-sized.
    f.view.center_on(0.5, 0.5, 6.0);
    pixel(f.view, 0, 0);
    // (at most one artwork pixel more on either side)
    EXPECT_LE(f.view.viewport().picture_cut()->display_width, 400 + 2 * 6);
    EXPECT_LE(f.view.viewport().picture_cut()->display_height, 300 + 2 * 6);
}

}  // namespace
}  // namespace helmdeck
