// Font scaling, table rows, scale detection, texture loading, slicing and
// the image caches of the theme.

#include <cstdlib>
#include <initializer_list>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QPixmap>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

using testing_ui::solid;
using testing_ui::TempDir;
using testing_ui::write_tga;

// The expected sizes are the base size times the scale, with halves going to the even number: 18 *
// 1.25 = 22.5 gives 22, 11 * 1.5 = 16.5 gives 16, but 13 * 1.5 = 19.5 gives 20. At 0.01 the
// product would vanish, so each role stays at 1 point.
TEST(ThemeFonts, SizesAtTheDisplayScales) {
    const struct {
        double scale;
        std::array<int, 8> points;  // title subtitle heading body small mono nav status
    } rows[] = {
        {1.0, {18, 11, 13, 11, 10, 10, 11, 10}},
        {1.18, {21, 13, 15, 13, 12, 12, 13, 12}},
        {1.25, {22, 14, 16, 14, 12, 12, 14, 12}},
        {1.5, {27, 16, 20, 16, 15, 15, 16, 15}},
        {0.01, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& row : rows) {
        Theme theme("/nonexistent", row.scale);
        // The columns of `points` are matched to FONTS by index alone, so reordering FONTS or
        // adding a role means changing each row here too.
        for (std::size_t i = 0; i < FONTS.size(); ++i)
            EXPECT_EQ(theme.font(FONTS[i].role).points, row.points[i]) << FONTS[i].name << " at " << row.scale;
    }
    Theme theme("/nonexistent");
    EXPECT_EQ(theme.font(FontRole::mono).family, "Consolas");
    EXPECT_EQ(theme.font(FontRole::body).family, "Segoe UI");
    EXPECT_TRUE(theme.font(FontRole::nav).bold);
    EXPECT_FALSE(theme.font(FontRole::status).bold);
    EXPECT_EQ(theme.qfont(FontRole::title).pointSize(), 18);
}

// The heights fit 26 * scale with the fraction dropped and a floor of 28: 1.18 gives 30.68, so 30,
// while 1.07 gives 27.82 and is lifted to 28. At 1.1 the product 28.6 is just past the floor and
// still yields 28.
TEST(ThemeMetrics, RowHeightsAndScaleClamp) {
    const struct {
        double scale;
        int row;
    } rows[] = {{1.0, 28}, {1.07, 28}, {1.1, 28}, {1.18, 30}, {1.5, 39}, {2.0, 52}};
    for (const auto& r : rows) EXPECT_EQ(Theme("/x", r.scale).table_row_height(), r.row) << r.scale;

    // The scale is dpi / 96 held between 1.0 and 2.5: 120 gives 1.25, 72 would give 0.75 and
    // becomes 1.0, 288 would give 3.0 and becomes 2.5. NaN needs its own row because it compares
    // false with both limits and can slip through a plain clamp.
    const struct {
        double dpi, scale;
    } screens[] = {{72, 1.0}, {96, 1.0}, {120, 1.25}, {144, 1.5}, {240, 2.5}, {288, 2.5}, {0, 1.0}, {-5, 1.0},
                   {std::numeric_limits<double>::quiet_NaN(), 1.0}};
    for (const auto& s : screens) EXPECT_DOUBLE_EQ(Theme::scale_for_dpi(s.dpi), s.scale) << s.dpi;

    // The application has to exist before a screen can be asked. The answer depends on the machine
    // running the test, so just the range is checked.
    testing_ui::app();
    const double detected = Theme::detect_scale(nullptr);
    EXPECT_GE(detected, 1.0);
    EXPECT_LE(detected, 2.5);
}

TEST(ThemeTextures, ShippedSetHasEveryTextureInItsNamedSize) {
    Theme theme(testing_ui::shipped_textures());
    ASSERT_TRUE(theme.has_textures());
    for (const auto& entry : TEX) {
        SharedImage image = theme.texture(entry.key);
        ASSERT_TRUE(image) << entry.file;
        // The numbers in the name are the pixel sizes: "256x64", or one side of a square.
        const std::string file(entry.file);
        // For "button_hover_256x64.tga" this cuts out "256x64", giving 256 by 64. For
        // "skin_tl_32.tga" it cuts out "32"; there is no 'x', so substr keeps the whole text and
        // the height repeats the width.
        const auto digits = file.find_last_of('_') + 1;
        const std::string size = file.substr(digits, file.find('.') - digits);
        const auto x = size.find('x');
        const int w = std::stoi(size.substr(0, x));
        const int h = x == std::string::npos ? w : std::stoi(size.substr(x + 1));
        EXPECT_EQ(image->width, w) << file;
        EXPECT_EQ(image->height, h) << file;
    }
    EXPECT_FALSE(theme.texture("no_such_key"));
    EXPECT_EQ(theme.texture("panel"), theme.texture("panel"));  // decoded once, shared
}

// One file decides for the whole set: the compass texture is present in the folder here, yet it is
// refused as well once skin_tl_32.tga is gone.
TEST(ThemeTextures, MissingSkinCornerMakesEverythingFlat) {
    TempDir dir;
    testing_ui::copy_textures(dir.path(), {"skin_tl_32.tga"});
    Theme theme(dir.path());
    EXPECT_FALSE(theme.has_textures());
    EXPECT_FALSE(theme.button_image("normal", 168, 34));
    EXPECT_FALSE(theme.nine_slice(200, 100));
    EXPECT_FALSE(theme.texture("compass"));
    EXPECT_EQ(theme.bar_images(220, 20), std::make_pair(SharedImage{}, SharedImage{}));
}

// In contrast to the skin corner, a missing button or bar file costs only the images that need it.
// A state name the theme does not know, here "anything", still gets a picture.
TEST(ThemeTextures, OneMissingButtonStateFallsBackAlone) {
    TempDir dir;
    testing_ui::copy_textures(dir.path(), {"button_hover_256x64.tga", "bar_back_256x32.tga"});
    Theme theme(dir.path());
    ASSERT_TRUE(theme.has_textures());
    EXPECT_FALSE(theme.button_image("hover", 168, 34));
    for (const char* state : {"normal", "pressed", "disabled", "anything"}) {
        auto image = theme.button_image(state, 168, 34);
        ASSERT_TRUE(image) << state;
        EXPECT_EQ(image->width, 168);
        EXPECT_EQ(image->height, 34);
    }
    // With the back of the bar left out, both halves of the pair are empty, so a caller never gets
    // one half without the other.
    EXPECT_EQ(theme.bar_images(220, 20), std::make_pair(SharedImage{}, SharedImage{}));
    EXPECT_TRUE(theme.tab_image(true, 120, 30));
}

// One Theme sees the same file absent, then undecodable, then valid. The third lookup can succeed
// only if neither failure was remembered, whereas a success is kept even after the file is gone.
TEST(ThemeTextures, MissingOrBrokenFilesAreLookedUpAgain) {
    TempDir dir;
    testing_ui::copy_textures(dir.path(), {"logo_compass_neutral_128.tga"});
    Theme theme(dir.path());
    EXPECT_FALSE(theme.texture("compass"));
    write_file_atomic(dir.path() / "logo_compass_neutral_128.tga", "garbage");
    EXPECT_FALSE(theme.texture("compass"));
    write_tga(dir.path() / "logo_compass_neutral_128.tga", solid(128, 128, 0xc8a24a));
    ASSERT_TRUE(theme.texture("compass"));
    // Once decoded, the file is not read again.
    std::filesystem::remove(dir.path() / "logo_compass_neutral_128.tga");
    EXPECT_TRUE(theme.texture("compass"));
}

// The folder is complete, so the flat result comes from the option alone. The application is
// created before the photo call because a QPixmap needs one; the null pixmap is then the theme's
// decision.
TEST(ThemeTextures, NoImageDecodingMeansFlatAndNoPhotos) {
    Theme theme(testing_ui::shipped_textures(), 1.0, ThemeOptions{.decode_images = false});
    EXPECT_FALSE(theme.has_textures());
    testing_ui::app();
    EXPECT_TRUE(theme.photo(std::make_shared<const RgbaImage>(solid(4, 4, 0))).isNull());
}

// Nine solid-colour skin pieces, so each output pixel tells which piece drew it.
constexpr unsigned kPiece[9] = {0x100000, 0x200000, 0x300000, 0x400000, 0x500000,
                                0x600000, 0x700000, 0x800000, 0x900000};
// These indices follow the order of kPiece and of the names in coloured_skin; all three must
// change together.
enum { TL, T, TR, L, C, R, BL, B, BR };

// Returns the folder so that the call can stand inside a Theme constructor, which then finds the
// files already written.
std::filesystem::path coloured_skin(const std::filesystem::path& dir) {
    const char* names[9] = {"skin_tl_32", "skin_t_32", "skin_tr_32", "skin_l_32", "skin_c_32",
                            "skin_r_32",  "skin_bl_32", "skin_b_32",  "skin_br_32"};
    for (int i = 0; i < 9; ++i) write_tga(dir / (std::string(names[i]) + ".tga"), solid(32, 32, kPiece[i]));
    return dir;
}

// The pieces differ in red alone, so shifting red back rebuilds the kPiece value: red 0x50 becomes
// 0x500000, the centre. Transparent yields 0, which no piece uses.
unsigned piece_at(const RgbaImage& image, int x, int y) {
    const auto* p = image.at(x, y);
    if (p[3] == 0) return 0;  // transparent
    return static_cast<unsigned>(p[0]) << 16;
}

TEST(ThemeSlicing, NineSlicePlacesEveryPiece) {
    TempDir dir;
    Theme theme(coloured_skin(dir.path()));
    // The probes sit on both sides of the seams. With border 10 in 300 x 200, x = 9 is still
    // corner, x = 10 is edge, and the right column starts at 300 - 10 = 290. In 20 x 200 a border
    // of 9 leaves only columns 9 and 10 for the middle. In 6 x 6 the right and bottom corners
    // start at 6 - 4 = 2, so TL survives in a 2 x 2 patch.
    const struct {
        int w, h;
        std::vector<std::tuple<int, int, int>> probes;  // x, y, piece (-1: transparent)
    } cases[] = {
        {300, 200, {{0, 0, TL}, {9, 9, TL}, {10, 5, T}, {150, 195, B}, {5, 100, L}, {295, 100, R},
                    {150, 100, C}, {299, 0, TR}, {0, 199, BL}, {290, 190, BR}, {10, 10, C}}},
        // Border 9: the corners are 9 wide.
        {20, 200, {{8, 8, TL}, {9, 4, T}, {11, 4, TR}, {4, 100, L}, {10, 100, C}, {15, 100, R}}},
        // Border 4: no edges or centre, the corners meet.
        {8, 8, {{3, 3, TL}, {4, 3, TR}, {3, 4, BL}, {4, 4, BR}}},
        // Border 4 in 6 x 6: later corners cover earlier ones.
        {6, 6, {{0, 0, TL}, {1, 1, TL}, {2, 0, TR}, {0, 2, BL}, {2, 2, BR}, {5, 5, BR}, {3, 1, TR}}},
    };
    for (const auto& c : cases) {
        SharedImage panel = theme.nine_slice(c.w, c.h, 10);
        // These checks end the test at once, because the probes below read pixels by coordinate
        // and need a panel of the full size.
        ASSERT_TRUE(panel) << c.w << "x" << c.h;
        ASSERT_EQ(panel->width, c.w);
        ASSERT_EQ(panel->height, c.h);
        for (const auto& [x, y, piece] : c.probes)
            EXPECT_EQ(piece_at(*panel, x, y), kPiece[piece]) << c.w << "x" << c.h << " at " << x << "," << y;
    }
}

// The top left corner is still there, so the theme counts as textured, but eight of nine pieces
// are not enough for a panel.
TEST(ThemeSlicing, MissingSkinPieceGivesNoPanel) {
    TempDir dir;
    coloured_skin(dir.path());
    std::filesystem::remove(dir.path() / "skin_c_32.tga");
    Theme theme(dir.path());
    EXPECT_TRUE(theme.has_textures());
    EXPECT_FALSE(theme.nine_slice(100, 100));
}

// A button texture whose red channel is the column number: the output shows
// which source column landed where.
TEST(ThemeSlicing, ButtonCapsKeepTheirWidthAndOnlyTheMiddleStretches) {
    TempDir dir;
    // Without this corner piece the theme would count as flat and return no button image at all.
    write_tga(dir.path() / "skin_tl_32.tga", solid(32, 32, 0));
    RgbaImage ramp(256, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            auto* p = ramp.at(x, y);
            // The 256 columns exactly fill the range of a byte, so each column has a red value of
            // its own.
            p[0] = static_cast<std::uint8_t>(x);
            p[3] = 255;
        }
    write_tga(dir.path() / "button_red_256x64.tga", ramp);
    Theme theme(dir.path());
    // The expected caps fit the smaller of 18 and a third of the width: 40 / 3 gives 13, while 96
    // / 3 = 32 is held at 18.
    const struct {
        int w, cap;
    } cases[] = {{168, 18}, {40, 13}, {96, 18}};
    for (const auto& c : cases) {
        SharedImage image = theme.button_image("normal", c.w, 34);
        ASSERT_TRUE(image) << c.w;
        const int middle = c.w - 2 * c.cap;
        // Row 17 is halfway down the 34 pixel high output, and its red value names the source
        // column.
        auto column = [&](int x) { return static_cast<int>(image->at(x, 17)[0]); };
        for (int x = 0; x < c.cap; ++x) EXPECT_NEAR(column(x), x, 1) << c.w << " left cap " << x;
        // The right cap is counted from the far end: at width 168, output column 150 should show
        // source column 256 - 18 = 238.
        for (int x = 0; x < c.cap; ++x) EXPECT_NEAR(column(c.w - c.cap + x), 256 - c.cap + x, 1) << c.w << " right cap";
        // The middle samples the source columns between the caps, evenly.
        const double step = (256.0 - 2 * c.cap) / middle;
        // Output pixel i has its centre at i + 0.5; scaling by the step and going back 0.5 gives
        // the source column. At width 168 the step is 220 / 132 = 1.67, so i = 1 expects 18 + 2.5
        // - 0.5 = 20.
        for (int i : {1, middle / 2, middle - 2})
            EXPECT_NEAR(column(c.cap + i), c.cap + (i + 0.5) * step - 0.5, 3) << c.w << " middle " << i;
    }
}

TEST(ThemeCaches, CompositesAreSharedAndBounded) {
    TempDir dir;
    Theme theme(coloured_skin(dir.path()), 1.0, ThemeOptions{.composite_limit = 3, .display_limit = 2});
    SharedImage first = theme.nine_slice(100, 60);
    EXPECT_EQ(theme.nine_slice(100, 60), first);
    EXPECT_NE(theme.nine_slice(100, 60, 6), first);  // the border is part of the key
    // Nine further sizes pass through a cache of three, which pushes out the 100 x 60 panel.
    for (int w = 101; w < 110; ++w) theme.nine_slice(w, 60);
    EXPECT_EQ(theme.cached_composites(), 3u);
    // `first` still holds the old image, so the new one cannot land at the same address and the
    // pointers must differ.
    EXPECT_NE(theme.nine_slice(100, 60), first);  // evicted, cut again
}

TEST(ThemeCaches, PhotoKeysReturnTheCachedPixmap) {
    testing_ui::app();
    Theme theme("/nonexistent", 1.0, ThemeOptions{.display_limit = 2});
    auto red = std::make_shared<const RgbaImage>(solid(8, 8, 0xff0000));
    auto blue = std::make_shared<const RgbaImage>(solid(8, 8, 0x0000ff));
    const QPixmap keyed = theme.photo(red, "k");
    ASSERT_FALSE(keyed.isNull());
    // The key alone decides: a different image under a known key still gets the old pixmap, so
    // changed content needs a new key.
    const QPixmap again = theme.photo(blue, "k");
    EXPECT_EQ(again.cacheKey(), keyed.cacheKey());
    EXPECT_EQ(testing_ui::rgb_at(again.toImage(), 2, 2), 0xff0000u);
    EXPECT_NE(theme.photo(red).cacheKey(), theme.photo(red).cacheKey());  // no key: converted anew
    EXPECT_TRUE(theme.photo(nullptr).isNull());
    // With room for two photos, "a" and "b" displace "k", and the blue image is then really
    // converted under that key.
    theme.photo(red, "a");
    theme.photo(red, "b");
    EXPECT_EQ(theme.cached_photos(), 2u);
    EXPECT_NE(theme.photo(blue, "k").cacheKey(), keyed.cacheKey());  // "k" was evicted
}

TEST(ThemeStyle, StylesTablesAndKeepsPaletteColours) {
    auto& application = testing_ui::app();
    Theme theme("/nonexistent", 1.18);
    const QString sheet = theme.style_sheet();
    for (const auto& entry : {ColorRole::input_bg, ColorRole::panel_hi, ColorRole::gold, ColorRole::select})
        EXPECT_TRUE(sheet.contains(color_name(entry))) << color_hex(entry);
    theme.style_widgets(application);
    EXPECT_EQ(application.palette().color(QPalette::Base), color(ColorRole::input_bg));
    // Built after style_widgets and never shown, so it is polished by hand to take on the style.
    // The expected 30 is the row height at scale 1.18.
    QTableView table;
    table.ensurePolished();
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 30);
    // The application is shared between tests, so its style sheet must not stay behind.
    application.setStyleSheet(QString());
}

// Pixels of `image` within a small distance of `colour`.
int pixels_near(const QImage& image, const QColor& colour, QRect area = {}) {
    // A null rectangle stands for the whole image. QRect::bottom() and right() are the last row
    // and column inside, which is why the loops use <=.
    if (area.isNull()) area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // The three channel differences are added up: being off by 13 in each gives 39 and
            // counts, 40 does not. Slightly blended pixels are therefore included.
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 40)
                ++count;
        }
    return count;
}

// Check boxes and radio buttons show an indicator ticked and unticked, and a
// choice box its drop-down arrow, in the theme's colours, also when they are
// built after the window is up and under a parent with a sheet of its own.
TEST(ThemeStyle, IndicatorsAndArrowsShowHoweverLateAWidgetIsBuilt) {
    auto& application = testing_ui::app();
    Theme theme("/nonexistent", 1.0);
    theme.style_widgets(application);
    QWidget window;
    window.resize(400, 300);
    window.show();
    auto* own_sheet = new QWidget(&window);
    own_sheet->setObjectName("ownSheet");
    // The id selector confines the rule to this one widget; its children must still show the
    // theme's indicators.
    own_sheet->setStyleSheet(QStringLiteral("#ownSheet { background: transparent; }"));
    own_sheet->setGeometry(0, 0, 400, 300);
    own_sheet->show();
    for (QWidget* parent : {&window, own_sheet}) {
        SCOPED_TRACE(parent == &window ? "under the window" : "under a parent with its own sheet");
        for (const bool ticked : {false, true}) {
            // The widgets live on the stack and are destroyed at the end of each round, before
            // their parent could delete them.
            QCheckBox box(QStringLiteral("Check"), parent);
            QRadioButton radio(QStringLiteral("Radio"), parent);
            box.setChecked(ticked);
            radio.setChecked(ticked);
            for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{&box, &radio}) {
                button->adjustSize();
                // The parent is already visible, and a child added later stays hidden until it is
                // shown itself.
                button->show();
                const QImage image = button->grab().toImage();
                const int edge = pixels_near(image, color(ColorRole::gold_dim));
                const int gold = pixels_near(image, color(ColorRole::gold));
                // Each state has its own mark: ticked must show the bright gold, unticked the
                // dimmer outline colour.
                if (ticked)
                    EXPECT_GT(gold, 10) << ustr(button->text());
                else
                    EXPECT_GT(edge, 15) << ustr(button->text());
            }
        }
        QComboBox choice(parent);
        choice.addItem(QStringLiteral("An entry"));
        choice.setFixedWidth(200);
        choice.show();
        const QImage image = choice.grab().toImage();
        // Only the last 20 columns are counted, so in an image 200 wide x runs from 180 to 199 and
        // gold elsewhere in the box cannot pass for the arrow.
        EXPECT_GT(pixels_near(image, color(ColorRole::gold), QRect(image.width() - 20, 0, 20, image.height())), 4);
    }
    application.setStyleSheet(QString());
}

}  // namespace
}  // namespace helmdeck
