// The themed button's looks and events, the section panel's background and
// body, the status bar's states and the log view's stamped lines.

#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/widgets/log_view.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// Sends the event straight to the widget, so the result does not depend on where the real pointer
// is. The handler has finished when this returns.
void enter(QWidget& w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&w, &event);
}
void leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &event);
}

enum class Step { enter, leave, press, release_inside, release_outside, key_return, key_space, disable, enable };

// Turns one table step into events or calls on the button. The press at 10, 10 is inside the 168 x
// 34 button used by the table, and 400, 300 is outside it; the release goes to the button either
// way, as it does for a widget that holds the mouse after a press.
void apply(ThemedButton& button, Step step) {
    switch (step) {
    case Step::enter: enter(button); break;
    case Step::leave: leave(button); break;
    case Step::press: QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10)); break;
    case Step::release_inside: QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10)); break;
    case Step::release_outside: QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(400, 300)); break;
    case Step::key_return: QTest::keyClick(&button, Qt::Key_Return); break;
    case Step::key_space: QTest::keyClick(&button, Qt::Key_Space); break;
    case Step::disable: button.set_enabled(false); break;
    case Step::enable: button.set_enabled(true); break;
    }
}

TEST(ThemedButton, EventsGiveLooksAndRunTheCommand) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    // Each row gives the look and the number of command runs after all its steps. A release runs
    // the command only after a press on the button, but then also when the pointer has moved off,
    // which ends in "normal" with one run. Enabling a button under the pointer does not make it
    // hovered: that takes a new enter event.
    const struct {
        const char* name;
        bool enabled;
        std::vector<Step> steps;
        const char* look;
        int runs;
    } cases[] = {
        {"rest", true, {}, "normal", 0},
        {"hover", true, {Step::enter}, "hover", 0},
        {"leave", true, {Step::enter, Step::leave}, "normal", 0},
        {"pressed", true, {Step::enter, Step::press}, "pressed", 0},
        {"click", true, {Step::enter, Step::press, Step::release_inside}, "hover", 1},
        {"press, move off, release", true, {Step::enter, Step::press, Step::leave, Step::release_outside}, "normal", 1},
        {"release without press", true, {Step::enter, Step::release_inside}, "hover", 0},
        {"return", true, {Step::key_return}, "normal", 1},
        {"space while hovered", true, {Step::enter, Step::key_space}, "hover", 1},
        {"disabled ignores all", false,
         {Step::enter, Step::press, Step::release_inside, Step::key_return, Step::key_space, Step::leave}, "disabled", 0},
        {"disabled later", true, {Step::enter, Step::disable, Step::press, Step::release_inside}, "disabled", 0},
        {"enabled under the pointer shows normal", false, {Step::enter, Step::enable}, "normal", 0},
        {"enabled, then hovered again", false, {Step::enter, Step::enable, Step::leave, Step::enter}, "hover", 0},
    };
    for (const auto& c : cases) {
        // Declared before the button, because the command refers to this counter and the button
        // must be destroyed first.
        int runs = 0;
        ThemedButton button(nullptr, theme, "Go", [&runs] { ++runs; }, 168, 34, c.enabled);
        for (Step step : c.steps) apply(button, step);
        EXPECT_EQ(button.look(), c.look) << c.name;
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_TRUE(button.textured_look()) << c.name;
    }
}

// One flag drives three things that must change together: the reported state, the focus policy and
// the cursor. The button starts disabled so that set_enabled has to switch all of them.
TEST(ThemedButton, EnabledFlagControlsFocusAndPointer) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    ThemedButton button(nullptr, theme, "Go", {}, 120, 30, false);
    EXPECT_FALSE(button.enabled());
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    button.set_enabled(true);
    EXPECT_TRUE(button.enabled());
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);  // Tab, never a click
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(button.size(), QSize(120, 30));
    button.set_text("Other");
    EXPECT_EQ(button.text(), "Other");
}

TEST(ThemedButton, FlatLookColoursEachState) {
    testing_ui::app();
    Theme flat("/nonexistent");
    const struct {
        const char* state;
        ColorRole background;
    } cases[] = {{"normal", ColorRole::crimson},
                 {"hover", ColorRole::crimson_hi},
                 {"pressed", ColorRole::crimson_down},
                 {"disabled", ColorRole::muted}};
    // One button goes through all the states, so each look must fully replace the one before it.
    ThemedButton button(nullptr, flat, "Go");
    for (const auto& c : cases) {
        // Sets the look directly, without events and without touching the enabled flag.
        button.apply_state(c.state);
        EXPECT_FALSE(button.textured_look());
        EXPECT_EQ(button.flat_color(), color(c.background)) << c.state;
        const QImage picture = button.grab().toImage();
        // Reads the rendered picture, so the colour reported by flat_color must also be the one
        // painted. The mask drops the alpha byte that QColor::rgb() sets, as rgb_at does on the
        // other side.
        EXPECT_EQ(testing_ui::rgb_at(picture, 3, 3), color(c.background).rgb() & 0xffffffu) << c.state;
        if (std::string(c.state) == "disabled") {
            EXPECT_NE(button.caption_color(), color(ColorRole::text));
        } else {
            EXPECT_EQ(button.caption_color(), color(ColorRole::text)) << c.state;
        }
    }
    // The last look applied was "disabled", and the button must still report itself enabled.
    EXPECT_TRUE(button.enabled());  // looks never change the flag
}

TEST(ThemedButton, MissingHoverTextureDrawsOnlyHoverFlat) {
    testing_ui::app();
    testing_ui::TempDir dir;
    testing_ui::copy_textures(dir.path(), {"button_hover_256x64.tga"});
    Theme theme(dir.path());
    ThemedButton button(nullptr, theme, "Go");
    // "hover" has to stay last: the flat colour checked after the loop is the one left by the
    // final state.
    for (const char* state : {"normal", "pressed", "disabled", "hover"}) {
        button.apply_state(state);
        EXPECT_EQ(button.textured_look(), std::string(state) != "hover") << state;
    }
    EXPECT_EQ(button.flat_color(), color(ColorRole::crimson_hi));
}

// The resting look is what the button returns to when the pointer leaves. Hover covers it for a
// while but does not replace it; only another set_resting_look call does.
TEST(ThemedButton, RailMarkIsTheRestingLook) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    ThemedButton button(nullptr, theme, "Home");
    button.set_resting_look("pressed");
    EXPECT_EQ(button.look(), "pressed");
    enter(button);
    EXPECT_EQ(button.look(), "hover");
    leave(button);
    EXPECT_EQ(button.look(), "pressed");
    // The button's own press and release leave the mark alone.
    enter(button);
    // A full click goes through the "pressed" and "hover" looks by itself, and the leave after it
    // must still come back to the mark.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    leave(button);
    EXPECT_EQ(button.look(), "pressed");
    button.set_resting_look("normal");
    enter(button);
    leave(button);
    EXPECT_EQ(button.look(), "normal");
}

// The button lives on the heap because its own command deletes it in the middle of the key event.
// After running the command, the button must not touch its members again.
TEST(ThemedButton, CommandMayDestroyTheButton) {
    testing_ui::app();
    Theme theme("/nonexistent");
    auto* button = new ThemedButton(nullptr, theme, "Close");
    bool ran = false;
    button->set_command([&] {
        // Set before the delete, since the running closure may be destroyed together with the
        // button that holds it.
        ran = true;
        delete button;
    });
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_TRUE(ran);
}

// Qt does not support exceptions that pass through its event delivery, so the button has to stop
// them itself. Key and mouse are both tried because each is a separate way to the command.
TEST(ThemedButton, AFailingCommandDoesNotEscapeTheEvent) {
    testing_ui::app();
    Theme theme("/nonexistent");
    ThemedButton button(nullptr, theme, "Go", [] { throw std::runtime_error("boom"); });
    EXPECT_NO_THROW(QTest::keyClick(&button, Qt::Key_Return));
    EXPECT_NO_THROW(QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5)));
}

TEST(SectionPanel, DrawsOnlyOnceLargeEnoughAndColoursTheBody) {
    testing_ui::app();
    Theme textured(testing_ui::shipped_textures());
    // Uses the same folder as the textured theme, so any difference between the two cases comes
    // from the decoding option.
    Theme flat(testing_ui::shipped_textures(), 1.0, ThemeOptions{.decode_images = false});
    const struct {
        Theme* theme;
        SectionPanel::Background expected;
        QColor body;
    } cases[] = {
        {&textured, SectionPanel::Background::textured, QColor(kTexturedBodyColor)},
        {&flat, SectionPanel::Background::flat, color(ColorRole::panel)},
    };
    for (const auto& c : cases) {
        QWidget host;  // a child may be squeezed below its layout's minimum
        // Declared after its parent and therefore destroyed first; otherwise the host would try to
        // delete a panel that lives on the stack.
        SectionPanel panel(&host, *c.theme);
        EXPECT_EQ(panel.body_background(), color(ColorRole::panel));
        host.resize(400, 400);
        panel.setGeometry(0, 0, 3, 300);
        // A hidden widget gets its pending resize event when it is shown. Showing the host here
        // delivers the 3 pixel width, and the larger geometry set below then takes effect at once.
        host.show();
        EXPECT_EQ(panel.background(), SectionPanel::Background::none);
        panel.setGeometry(0, 0, 240, 120);
        EXPECT_EQ(panel.background(), c.expected);
        // The body colour follows the background really drawn: it was the plain panel colour
        // before, and changes only in the textured case.
        EXPECT_EQ(panel.body_background(), c.body);
        if (c.expected == SectionPanel::Background::textured) EXPECT_EQ(panel.background_image().size(), QSize(240, 120));
        // Runs the layout now, so the body's geometry can be read without waiting for the event
        // loop.
        panel.layout()->activate();
        // An inset of 17 on each side leaves 240 - 34 = 206 by 120 - 34 = 86 for the body.
        EXPECT_EQ(panel.body()->geometry(), QRect(17, 17, 240 - 34, 120 - 34));
    }
    SectionPanel custom(nullptr, flat, 20, 4);
    EXPECT_EQ(custom.inset(), 14);
}

TEST(SectionPanel, FlatLookOutlinesThePanel) {
    testing_ui::app();
    Theme flat("/nonexistent");
    SectionPanel panel(nullptr, flat);
    panel.resize(100, 60);
    // The three pixels go from the outside in: background colour at the very corner, the outline
    // at column 1, the panel fill at 5, 5.
    const QImage picture = panel.grab().toImage();
    EXPECT_EQ(testing_ui::rgb_at(picture, 0, 0), color(ColorRole::bg).rgb() & 0xffffffu);
    EXPECT_EQ(testing_ui::rgb_at(picture, 1, 30), color(ColorRole::border).rgb() & 0xffffffu);
    EXPECT_EQ(testing_ui::rgb_at(picture, 5, 5), color(ColorRole::panel).rgb() & 0xffffffu);
}

// One bar is taken through its states in a row, so each call must also undo what the previous
// state left behind. The expected captions come from the same translator as the bar's, which keeps
// the test independent of the wording.
TEST(StatusBar, StatesSetTextColourBarAndCancel) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    Translator tr;
    int cancels = 0;
    StatusBar bar(nullptr, theme, tr, [&] { ++cancels; });
    EXPECT_EQ(bar.op_label()->text(), qtr(tr, "status.ready"));
    EXPECT_EQ(bar.cancel_btn()->text(), qtr(tr, "status.cancel"));
    EXPECT_FALSE(bar.cancel_btn()->enabled());
    EXPECT_EQ(bar.progress()->width(), 220);

    // No fraction means the length of the work is unknown, so the bar shows as indeterminate.
    // Leaving the argument out, as in the second call, has the same effect.
    bar.set_running("Scan", "reading", std::nullopt);
    EXPECT_EQ(bar.op_label()->text(), "Scan");
    EXPECT_EQ(bar.op_color(), color(ColorRole::gold));
    EXPECT_EQ(bar.detail_label()->text(), "reading");
    EXPECT_TRUE(bar.indeterminate());
    EXPECT_TRUE(bar.cancel_btn()->enabled());
    QTest::keyClick(bar.cancel_btn(), Qt::Key_Return);
    EXPECT_EQ(cancels, 1);
    bar.set_running("Scan", "again");
    EXPECT_TRUE(bar.indeterminate());

    // Fractions are held between 0 and 1 and shown as percent: 1.7 gives 100, -0.2 gives 0, and
    // 0.004 is 0.4 percent and shows as 0. Even a value out of range counts as known progress.
    const struct {
        double fraction;
        int value;
    } fractions[] = {{1.7, 100}, {-0.2, 0}, {0.5, 50}, {0.004, 0}, {1.0, 100}};
    for (const auto& f : fractions) {
        bar.set_running("Scan", "", f.fraction);
        EXPECT_FALSE(bar.indeterminate()) << f.fraction;
        EXPECT_EQ(bar.progress()->value(), f.value) << f.fraction;
    }
    // The last argument marks work that cannot be cancelled: the button must go dead although the
    // bar is running.
    bar.set_running("Drain", "", std::nullopt, false);
    EXPECT_FALSE(bar.cancel_btn()->enabled());

    bar.set_done("Scan: done");
    EXPECT_EQ(bar.op_color(), color(ColorRole::ok));
    EXPECT_EQ(bar.progress()->value(), 100);
    EXPECT_FALSE(bar.indeterminate());
    EXPECT_TRUE(bar.detail_label()->text().isEmpty());
    EXPECT_FALSE(bar.cancel_btn()->enabled());
    // Running again without a fraction makes the bar indeterminate, so the failed end has to clear
    // that as well as set the value to 0.
    bar.set_running("Scan");
    bar.set_done("Scan: boom", false);
    EXPECT_EQ(bar.op_color(), color(ColorRole::bad));
    EXPECT_EQ(bar.progress()->value(), 0);
    EXPECT_FALSE(bar.indeterminate());

    bar.set_idle("Waiting");
    EXPECT_EQ(bar.op_label()->text(), "Waiting");
    EXPECT_EQ(bar.op_color(), color(ColorRole::text));
    // Without a text the bar goes back to the translated ready caption, not to the last one given.
    bar.set_idle();
    EXPECT_EQ(bar.op_label()->text(), qtr(tr, "status.ready"));
}

TEST(LogView, StampsEveryLineWithTheLocalTime) {
    const struct {
        QTime time;
        const char* expected;
    } stamps[] = {{QTime(9, 5, 3), "[09:05:03] x"}, {QTime(21, 0, 0), "[21:00:00] x"}, {QTime(0, 0, 59), "[00:00:59] x"}};
    // The stamp is made from the time and text passed in, so it can be checked before any
    // application or view exists.
    for (const auto& s : stamps) EXPECT_EQ(LogView::stamped(s.time, "x"), s.expected);

    testing_ui::app();
    Theme theme("/nonexistent");
    QTime now(9, 5, 3);
    // The clock reads `now` by reference, so assigning to it below moves the view's time between
    // two lines.
    LogView view(nullptr, theme, 4, [&] { return now; });
    EXPECT_TRUE(view.text()->isReadOnly());
    view.append("first");
    now = QTime(21, 0, 0);
    view.append("second");
    EXPECT_EQ(view.text()->toPlainText(), "[09:05:03] first\n[21:00:00] second\n");
    // Fifty lines are far more than fit into a height of 120, so the view must scroll and must
    // stay at the newest line.
    for (int i = 0; i < 50; ++i) view.append(QString::number(i));
    view.resize(300, 120);
    // Renders the view without showing it, which brings its layout up to date before the scroll
    // range is read.
    view.grab();
    auto* scroll = view.text()->verticalScrollBar();
    EXPECT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), scroll->maximum());
    view.clear();
    EXPECT_TRUE(view.text()->toPlainText().isEmpty());
}

}  // namespace
}  // namespace helmdeck
