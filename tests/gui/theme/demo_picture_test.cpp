// Builds the demo window in the textured and the flat look, saves its
// pictures into the build folder ("ui_pictures") for people to look at, and
// checks what the pictures must show.

#include <set>

#include <QImage>
#include <gtest/gtest.h>

#include "demo_window.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

QImage picture_of(DemoWindow& window, const std::string& name) {
    window.resize(1400, 880);
    window.show();
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    const auto dir = std::filesystem::path(HELMDECK_BIN_DIR).parent_path() / "ui_pictures";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(image.save(QString::fromStdString((dir / (name + ".png")).string()))) << name;
    return image;
}

// Distinct colours in a square of the picture.
std::size_t colours_in(const QImage& image, QPoint at, int side) {
    std::set<unsigned> seen;
    for (int y = at.y(); y < at.y() + side; ++y)
        for (int x = at.x(); x < at.x() + side; ++x) seen.insert(testing_ui::rgb_at(image, x, y));
    return seen.size();
}

TEST(DemoPicture, TexturedAndFlatLooks) {
    testing_ui::app();
    Theme textured(testing_ui::shipped_textures(), 1.18);
    Theme flat(testing_ui::shipped_textures(), 1.18, ThemeOptions{.decode_images = false});
    const struct {
        const char* name;
        Theme* theme;
        bool easy;
        std::size_t pages;
    } cases[] = {
        {"demo_textured_simple", &textured, true, 7},
        {"demo_textured_advanced", &textured, false, 21},
        {"demo_flat_simple", &flat, true, 7},
    };
    for (const auto& c : cases) {
        c.theme->style_widgets(testing_ui::app());  // as the hub does
        DemoWindow window(*c.theme, c.easy);
        EXPECT_EQ(window.rail()->listed_ids().size(), c.pages) << c.name;
        const QImage image = picture_of(window, c.name);
        ASSERT_EQ(image.size(), QSize(1400, 880) * image.devicePixelRatio());
        SectionPanel* panel = window.panel();
        const QPoint corner = panel->mapTo(&window, QPoint(0, 0));
        if (c.theme == &flat) {
            EXPECT_EQ(panel->background(), SectionPanel::Background::flat);
            // One-pixel outline one pixel inside, flat panel colour within.
            EXPECT_EQ(testing_ui::rgb_at(image, corner.x() + 1, corner.y() + 40), color(ColorRole::border).rgb() & 0xffffff);
            EXPECT_EQ(testing_ui::rgb_at(image, corner.x() + 6, corner.y() + 40), color(ColorRole::panel).rgb() & 0xffffff);
        } else {
            EXPECT_EQ(panel->background(), SectionPanel::Background::textured);
            // The gold-trimmed frame shades through many colours.
            EXPECT_GT(colours_in(image, corner, 10), 12u) << c.name;
        }
    }
    testing_ui::app().setStyleSheet(QString());
}

}  // namespace
}  // namespace helmdeck
