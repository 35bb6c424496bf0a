// The map viewer's geometry without a widget: fitting, zoom clamps, zooming
// at the pointer, centring, the transforms, the visible cut, the click or
// drag decision, which marker a click hits and what is drawn with a marker.

#include <cmath>

#include <gtest/gtest.h>

#include "helmdeck/gui/widgets/map/map_viewport.hpp"

namespace helmdeck {
namespace {

// Zero sizes are allowed: 0 x 0 artwork stands for no artwork, and a 0 x 0 canvas for one that has
// no layout yet.
MapViewport viewport(int art_w, int art_h, int canvas_w, int canvas_h) {
    MapViewport v;
    v.set_artwork_size(art_w, art_h);
    v.set_canvas_size(canvas_w, canvas_h);
    return v;
}

const KindShown all_shown = [](const std::string&) { return true; };

// The fit takes the smaller of the two side ratios, holds it between 0.1 and 4, and centres the
// result. For 1024 x 768 on 1000 x 600 the ratios are about 0.977 and 0.78125. The artwork becomes
// 800 wide, which leaves (1000 - 800) / 2 = 100 on the left.
TEST(MapGeometry, FitZoomAndOffsets) {
    const struct {
        const char* name;
        int art_w, art_h, canvas_w, canvas_h;
        double zoom, ox, oy;
    } cases[] = {
        {"shrinks to the tighter side", 1024, 768, 800, 600, 0.78125, 0, 0},
        {"centres across", 1024, 768, 1000, 600, 0.78125, 100, 0},
        {"centres down", 1024, 768, 800, 800, 0.78125, 0, 100},
        {"stops growing at 4", 1024, 768, 5000, 5000, 4.0, (5000 - 4096) / 2.0, (5000 - 3072) / 2.0},
        {"stops shrinking at 0.1", 20000, 20000, 100, 100, 0.1, (100 - 2000) / 2.0, (100 - 2000) / 2.0},
    };
    for (const auto& c : cases) {
        MapViewport v = viewport(c.art_w, c.art_h, c.canvas_w, c.canvas_h);
        // Offsets that no case expects, so the checks fail if reset() leaves the old ones in
        // place.
        v.move_to(7, 9);
        v.reset();
        EXPECT_DOUBLE_EQ(v.zoom(), c.zoom) << c.name;
        EXPECT_DOUBLE_EQ(v.offset_x(), c.ox) << c.name;
        EXPECT_DOUBLE_EQ(v.offset_y(), c.oy) << c.name;
        EXPECT_TRUE(v.auto_fit()) << c.name;
    }
}

TEST(MapGeometry, FitLeavesTinyCanvasesAndMissingArtworkAlone) {
    const struct {
        int art_w, art_h, canvas_w, canvas_h;
    } cases[] = {{1024, 768, 2, 600}, {1024, 768, 800, 2}, {1024, 768, 0, 0}, {0, 0, 800, 600}};
    // A canvas side of two pixels or less, or no artwork, makes fit() a no-op: zoom stays at its
    // initial 1 and the offsets from move_to() survive.
    for (const auto& c : cases) {
        MapViewport v = viewport(c.art_w, c.art_h, c.canvas_w, c.canvas_h);
        v.move_to(5, 6);
        v.fit();
        EXPECT_DOUBLE_EQ(v.zoom(), 1.0) << c.canvas_w << "x" << c.canvas_h;
        EXPECT_DOUBLE_EQ(v.offset_x(), 5) << c.canvas_w << "x" << c.canvas_h;
        EXPECT_DOUBLE_EQ(v.offset_y(), 6) << c.canvas_w << "x" << c.canvas_h;
    }
    // Three pixels is enough.
    MapViewport v = viewport(100, 100, 3, 3);
    v.fit();
    // The plain ratio would be 3 / 100 = 0.03, which the lower limit raises to 0.1. A zoom other
    // than 1 shows that the fit did run.
    EXPECT_DOUBLE_EQ(v.zoom(), 0.1);
}

TEST(MapGeometry, WheelZoomClampsAndKeepsThePointerPoint) {
    MapViewport v = viewport(1000, 1000, 500, 500);
    v.reset();  // zoom 0.5
    const double px = 120, py = 310;
    const CanvasPoint before = v.to_map(px, py);
    // The pointer is at fractions 0.24 and 0.62 of the 500 pixel wide picture. At zoom 0.575 the
    // picture is 575 wide, so the offsets must become 120 - 138 = -18 and 310 - 356.5 = -46.5 to
    // keep that point under the pointer.
    v.zoom_at(px, py, WHEEL_ZOOM_STEP);
    EXPECT_FALSE(v.auto_fit());
    EXPECT_DOUBLE_EQ(v.zoom(), 0.5 * 1.15);
    const CanvasPoint after = v.to_map(px, py);
    EXPECT_NEAR(after.x, before.x, 1e-12);
    EXPECT_NEAR(after.y, before.y, 1e-12);

    // Zooming by hand may go up to 6, beyond the 4 at which fitting stops. From 0.575 that takes
    // 17 steps, and from 6 down to 0.1 takes 30, so both loops run well past their limit.
    for (int i = 0; i < 40; ++i) v.zoom_at(px, py, WHEEL_ZOOM_STEP);
    EXPECT_DOUBLE_EQ(v.zoom(), 6.0);
    for (int i = 0; i < 80; ++i) v.zoom_at(px, py, 1.0 / WHEEL_ZOOM_STEP);
    EXPECT_DOUBLE_EQ(v.zoom(), 0.1);

    MapViewport none = viewport(0, 0, 500, 500);
    none.zoom_at(10, 10, WHEEL_ZOOM_STEP);
    EXPECT_DOUBLE_EQ(none.zoom(), 1.0);
    // With no artwork the wheel must not switch auto-fit off either.
    EXPECT_TRUE(none.auto_fit());
}

TEST(MapGeometry, CentringWithAndWithoutAZoom) {
    const struct {
        const char* name;
        std::optional<double> zoom;
        double expected_zoom;
    } cases[] = {
        {"none keeps", std::nullopt, 0.5},
        {"zero keeps", 0.0, 0.5},
        {"taken as given", 1.6, 1.6},
        {"clamped high", 10.0, 6.0},
        {"clamped low", 0.01, 0.1},
    };
    for (const auto& c : cases) {
        MapViewport v = viewport(1000, 800, 500, 400);
        v.reset();
        // Puts the given artwork fraction in the middle of the canvas, here (250, 200), and ends
        // auto-fit even if the zoom is kept. A zoom of 0 counts as none given, whereas 0.01 is a
        // real value and is clamped to 0.1.
        v.center_on(0.25, 0.75, c.zoom);
        EXPECT_FALSE(v.auto_fit()) << c.name;
        EXPECT_DOUBLE_EQ(v.zoom(), c.expected_zoom) << c.name;
        const CanvasPoint centre = v.to_canvas(0.25, 0.75);
        EXPECT_NEAR(centre.x, 250, 1e-9) << c.name;
        EXPECT_NEAR(centre.y, 200, 1e-9) << c.name;
    }
    // A canvas not laid out yet counts as one pixel.
    MapViewport unsized = viewport(100, 100, 0, 0);
    unsized.center_on(0.5, 0.5, 2.0);
    // The middle of a one pixel canvas is 0.5, and the middle of the artwork at zoom 2 is 0.5 *
    // 100 * 2 = 100.
    EXPECT_DOUBLE_EQ(unsized.offset_x(), 0.5 - 100);
    // Nothing without artwork.
    MapViewport none = viewport(0, 0, 500, 500);
    none.center_on(0.5, 0.5, 3.0);
    EXPECT_DOUBLE_EQ(none.zoom(), 1.0);
    EXPECT_TRUE(none.auto_fit());
}

TEST(MapGeometry, TransformsAndTheirClamps) {
    MapViewport v = viewport(400, 200, 800, 600);
    v.move_to(100, 50);
    // Replaces the offsets set just above. The artwork is 800 x 400 at this zoom, so it fills the
    // width and leaves 100 pixels above and below.
    v.center_on(0.5, 0.5, 2.0);  // offsets 0, 100 at zoom 2
    const CanvasPoint p = v.to_canvas(0.25, 0.5);
    EXPECT_DOUBLE_EQ(p.x, 200);
    EXPECT_DOUBLE_EQ(p.y, 300);
    const CanvasPoint back = v.to_map(200, 300);
    EXPECT_DOUBLE_EQ(back.x, 0.25);
    EXPECT_DOUBLE_EQ(back.y, 0.5);
    const struct {
        double px, py, fx, fy;
    } clamps[] = {{-50, 300, 0.0, 0.5}, {900, 300, 1.0, 0.5}, {400, 0, 0.5, 0.0}, {400, 599, 0.5, 1.0}};
    // Each axis is clamped to 0..1 by itself. At y = 599 the fraction would be (599 - 100) / 400,
    // about 1.25, and becomes 1, while x stays 0.5.
    for (const auto& c : clamps) {
        const CanvasPoint f = v.to_map(c.px, c.py);
        EXPECT_DOUBLE_EQ(f.x, c.fx) << c.px << "," << c.py;
        EXPECT_DOUBLE_EQ(f.y, c.fy) << c.px << "," << c.py;
    }
    const CanvasPoint none = viewport(0, 0, 800, 600).to_map(300, 300);
    EXPECT_DOUBLE_EQ(none.x, 0.0);
    EXPECT_DOUBLE_EQ(none.y, 0.0);
}

TEST(MapGeometry, VisibleCutFollowsTheViewport) {
    // 1000 x 1000 artwork at zoom 2 with offsets (-501, -300): visible from
    // artwork (250.5, 150) to (450.5, 300) on a 400 x 300 canvas.
    MapViewport v = viewport(1000, 1000, 400, 300);
    // Called for its zoom only; the offsets it works out are replaced by the next call.
    v.center_on(0.0, 0.0, 2.0);
    v.move_to(-501, -300);
    const std::optional<SourceRect> r = v.visible_source();
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->left, 250.5);
    EXPECT_DOUBLE_EQ(r->top, 150);
    EXPECT_DOUBLE_EQ(r->right, 450.5);
    EXPECT_DOUBLE_EQ(r->bottom, 300);
    const std::optional<PictureCut> cut = v.picture_cut();
    ASSERT_TRUE(cut);
    // The cut is widened to whole artwork pixels: 250.5 to 450.5 becomes 250 to 451, so 201
    // pixels, shown 402 wide at zoom 2. Drawing starts at -501 + 250 * 2 = -1, one pixel left of
    // the canvas.
    EXPECT_EQ(*cut, (PictureCut{250, 150, 201, 150, 402, 300, -1.0, 0.0}));
    // The cut's first pixel lands where the transform puts it.
    const CanvasPoint corner = v.to_canvas(250.0 / 1000, 150.0 / 1000);
    EXPECT_DOUBLE_EQ(cut->draw_x, corner.x);
    EXPECT_DOUBLE_EQ(cut->draw_y, corner.y);

    // Wholly off screen: nothing to cut.
    const struct {
        double ox, oy;
    } off[] = {{400, 0}, {-2000, 0}, {0, 300}, {0, -2000}};
    // The artwork is 2000 pixels square here, so offsets 400 and -2000 put its edge exactly on the
    // canvas edge. Merely touching counts as not visible.
    for (const auto& o : off) {
        MapViewport w = viewport(1000, 1000, 400, 300);
        w.center_on(0, 0, 2.0);
        w.move_to(o.ox, o.oy);
        EXPECT_FALSE(w.visible_source()) << o.ox << "," << o.oy;
    }
    // The artwork smaller than the canvas: the whole of it.
    MapViewport small = viewport(100, 50, 800, 600);
    small.reset();
    // The ratios are 8 and 12, so the fit stops at 4 and shows 400 x 200 with 200 pixels free on
    // every side.
    EXPECT_EQ(*small.picture_cut(), (PictureCut{0, 0, 100, 50, 400, 200, 200.0, 200.0}));
}

TEST(MapGeometry, ClickOrDragThreshold) {
    const struct {
        double dx, dy;
        bool click;
    } cases[] = {{0, 0, true}, {3, 3, true}, {-3, 3, true}, {3.9, -3.9, true}, {4, 0, false},
                 {0, 4, false}, {-4, 0, false}, {0, -4, false}, {10, 1, false}};
    // Each axis is compared with 4 separately, not the straight distance: (3.9, -3.9) is about 5.5
    // pixels away and still a click.
    for (const auto& c : cases) EXPECT_EQ(is_click(c.dx, c.dy), c.click) << c.dx << "," << c.dy;
}

TEST(MapGeometry, MarkerHitRadiusOrderAndHiddenKinds) {
    // 100 x 100 artwork at zoom 1 with no offset: fractions are pixels / 100.
    MapViewport v = viewport(100, 100, 100, 100);
    v.reset();
    // The pixel positions in the cases hold only at zoom 1, so the test stops here if the fit
    // gives anything else.
    ASSERT_DOUBLE_EQ(v.zoom(), 1.0);
    const std::vector<MapMarker> markers = {
        {"pickup", 0.20, 0.50, "a"},   // (20, 50)
        {"turnin", 0.40, 0.50, "b"},   // (40, 50)
        {"objective", 0.80, 0.80, "c"},  // (80, 80)
        {"custom", 0.80, 0.20, "d"},   // (80, 20), drawn like an objective
    };
    const KindShown no_turnins = [](const std::string& kind) { return kind != "turnin"; };
    const struct {
        const char* name;
        double px, py;
        const KindShown* shown;
        std::optional<std::size_t> hit;
    } cases[] = {
        {"on a marker", 20, 50, &all_shown, 0},
        {"equal distance: the earlier one", 30, 50, &all_shown, 0},
        {"nearer the second", 31, 50, &all_shown, 1},
        {"exactly 14 pixels", 80, 94, &all_shown, 2},
        {"just beyond 14 pixels", 80, 94.01, &all_shown, std::nullopt},
        {"diagonal within", 89, 89, &all_shown, 2},
        {"other kinds count as shown", 80, 25, &all_shown, 3},
        {"hidden kind is not hit", 40, 50, &no_turnins, std::nullopt},
        {"hidden kind leaves the next one", 33, 50, &no_turnins, 0},
    };
    // The nearest shown marker within 14 pixels wins, the limit included, and the earlier one on a
    // tie. Hidden markers are skipped before distances count: at (33, 50) the hidden one is 7
    // away, yet the first, 13 away, is hit.
    for (const auto& c : cases) EXPECT_EQ(marker_at(markers, v, *c.shown, c.px, c.py), c.hit) << c.name;
    // The same point hits the first marker when there is artwork.
    EXPECT_FALSE(marker_at(markers, viewport(0, 0, 100, 100), all_shown, 20, 50));
}

TEST(MapGeometry, MarkerItemsLabelsNumbersAndStyles) {
    std::vector<MapMarker> markers = {
        {"pickup", 0.1, 0.1, "Start here", 1},
        {"turnin", 0.2, 0.2, "", 2},
        {"objective", 0.3, 0.3, "Kill boars", 0},
        {"elsewhere", 0.4, 0.4, "Odd kind", std::nullopt},
    };
    const struct {
        const char* name;
        double zoom;
        bool numbered;
        std::vector<std::string> labels;
        std::vector<std::optional<long long>> orders;
    } cases[] = {
        {"below label zoom, plain", 1.0, false, {"", "", "", ""}, {{}, {}, {}, {}}},
        {"label zoom, plain", 1.2, false, {"Start here", "", "Kill boars", "Odd kind"}, {{}, {}, {}, {}}},
        {"numbered shows non-zero orders", 1.0, true, {"", "", "", ""}, {1, 2, {}, {}}},
    };
    // Labels depend on zoom alone and appear from 1.2 on, that value included. Orders depend on
    // the numbered flag alone, and an order of 0 is dropped just like a missing one.
    for (const auto& c : cases) {
        MapViewport v = viewport(100, 100, 400, 400);
        // Sets the exact zoom of the case; a fit would give 4 on this canvas.
        v.center_on(0.5, 0.5, c.zoom);
        const std::vector<MarkerItem> items = marker_items(markers, v, all_shown, c.numbered);
        ASSERT_EQ(items.size(), 4u) << c.name;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].label, c.labels[i]) << c.name << " " << i;
            EXPECT_EQ(items[i].order, c.orders[i]) << c.name << " " << i;
        }
    }
    MapViewport v = viewport(100, 100, 100, 100);
    v.reset();
    const std::vector<MarkerItem> items = marker_items(markers, v, all_shown, false);
    EXPECT_EQ(items[0].style->symbol, "!");
    EXPECT_EQ(items[0].style->radius, 8);
    EXPECT_EQ(items[1].style->fill, "#33260a");
    EXPECT_EQ(items[2].style->outline, "#58c8ff");
    // An unknown kind falls back to the objective style.
    EXPECT_EQ(items[3].style->kind, "objective");
    EXPECT_DOUBLE_EQ(items[2].at.x, 30);
    const KindShown no_pickups = [](const std::string& kind) { return kind != "pickup"; };
    const std::vector<MarkerItem> without = marker_items(markers, v, no_pickups, false);
    ASSERT_EQ(without.size(), 3u);
    // The index refers to the list passed in, not to the shown items, so it still finds the right
    // marker when earlier ones are hidden.
    EXPECT_EQ(without[0].index, 1u);
    EXPECT_TRUE(marker_items(markers, viewport(0, 0, 100, 100), all_shown, true).empty());
}

}  // namespace
}  // namespace helmdeck
