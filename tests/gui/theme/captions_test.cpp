// Every caption of the navigation rail and of the status bar fits its
// button in English, German and Czech at the default text size: whole on
// one line, wrapped on two, or elided with the whole caption as tooltip.

#include <QFontMetrics>
#include <gtest/gtest.h>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// The display scale of a first start: screen scale 1 times the default
// `font_scale` of 1.18.
constexpr double DEFAULT_SCALE = 1.18;

// Whether the button shows its caption without clipping; the reason otherwise.
std::string clipping(const ThemedButton& button) {
    const QFontMetrics metrics(button.caption_font());
    const QStringList lines = button.caption_lines();
    if (lines.isEmpty() || lines.size() > 2) return "shows " + std::to_string(lines.size()) + " lines";
    for (const QString& line : lines)
        if (metrics.horizontalAdvance(line) > button.caption_width())
            return "line \"" + line.toStdString() + "\" is wider than the button";
    if (lines.size() * metrics.height() > button.height()) return "the lines are taller than the button";
    const QString shown = lines.join(' ');
    if (shown != button.text()) {
        if (lines.size() != 1 || !shown.endsWith(QChar(0x2026))) return "shows \"" + shown.toStdString() + "\"";
        if (button.toolTip() != button.text()) return "is elided without the whole caption as tooltip";
    } else if (!button.toolTip().isEmpty()) {
        return "has a tooltip although it shows whole";
    }
    return "";
}

TEST(Captions, EveryRailAndStatusBarCaptionFitsInEveryLanguage) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures(), DEFAULT_SCALE);
    for (const char* lang : {"en", "de", "cs"}) {
        Translator tr(lang);
        NavRail rail(nullptr, theme, tr, {});
        for (bool simple : {true, false}) {
            rail.set_mode(simple, false);
            const std::string problem = clipping(*rail.mode_button());
            EXPECT_EQ(problem, "") << lang << " mode button " << rail.mode_button()->text().toStdString();
        }
        for (const auto& entry : PAGES) {
            const ThemedButton* button = rail.page_button(std::string(entry.id));
            ASSERT_NE(button, nullptr) << entry.id;
            EXPECT_EQ(button->text(), qtr(tr, "nav." + std::string(entry.id)));
            EXPECT_EQ(clipping(*button), "") << lang << " " << entry.id << " " << button->text().toStdString();
        }
        StatusBar status(nullptr, theme, tr, [] {});
        EXPECT_EQ(clipping(*status.cancel_btn()), "") << lang << " " << status.cancel_btn()->text().toStdString();
        // The status bar's one button is wide enough to show its caption whole.
        EXPECT_EQ(status.cancel_btn()->caption_lines(), QStringList{status.cancel_btn()->text()}) << lang;
    }
}

TEST(Captions, LongCaptionsWrapAtABlankOrElideWithATooltip) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures(), DEFAULT_SCALE);
    ThemedButton rail_sized(nullptr, theme, "Sicherung & Wiederherstellung", {}, NavRail::button_width(DEFAULT_SCALE), 42);
    EXPECT_EQ(rail_sized.caption_lines(), (QStringList{"Sicherung &", "Wiederherstellung"}));
    EXPECT_TRUE(rail_sized.toolTip().isEmpty());
    EXPECT_EQ(clipping(rail_sized), "");
    EXPECT_LE(rail_sized.caption_font().pointSize(), rail_sized.font().pointSize());
    EXPECT_GE(rail_sized.caption_font().pointSize() * 5, rail_sized.font().pointSize() * 4);

    ThemedButton short_one(nullptr, theme, "Home", {}, 240, 42);
    EXPECT_EQ(short_one.caption_lines(), QStringList{"Home"});

    // One word too long for a small button cannot wrap: it is elided, whole in the tooltip.
    ThemedButton tiny(nullptr, theme, "Wiederherstellungsassistent", {}, 60, 28);
    ASSERT_EQ(tiny.caption_lines().size(), 1);
    EXPECT_TRUE(tiny.caption_lines().front().endsWith(QChar(0x2026)));
    EXPECT_EQ(tiny.toolTip(), "Wiederherstellungsassistent");
    EXPECT_EQ(clipping(tiny), "");

    // A new caption lays out again and drops a tooltip it no longer needs.
    tiny.set_text("OK");
    EXPECT_EQ(tiny.caption_lines(), QStringList{"OK"});
    EXPECT_TRUE(tiny.toolTip().isEmpty());
}

}  // namespace
}  // namespace helmdeck
