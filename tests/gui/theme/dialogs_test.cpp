// Answers of the themed dialogs for Escape, Return, the close button and
// the buttons, their layout and the preset-answer seam.

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// Opens modal dialogs and answers them from inside their own call: a hook set with set_on_shown
// receives the shown dialog, sends it keys, a click or a close, and the call that opened it then
// returns the answer to compare. The hook has to be in place before that call, which blocks until
// there is an answer. Fixture holds the theme, translator and Dialogs together with a count of
// shown dialogs, and act turns an Act into input. Preset answers take another path: calls use them
// up in order and the hook does not run. The layout test builds a Modal directly and shows it
// without waiting.
enum class Act { escape, enter, close, tab_then_enter };

// Keys go to the widget with the focus, as from a real keyboard. With no focused widget the dialog
// itself gets them, which lets a test press Return where no button is the default.
void act(QDialog& dialog, Act action) {
    QWidget* target = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
    switch (action) {
    case Act::escape: QTest::keyClick(target, Qt::Key_Escape); break;
    case Act::enter: QTest::keyClick(target, Qt::Key_Return); break;
    case Act::close: dialog.close(); break;
    case Act::tab_then_enter:
        QTest::keyClick(target, Qt::Key_Tab);
        // The focus is read again because Tab has just moved it; target still points at the button
        // that had it before.
        QTest::keyClick(dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog, Qt::Key_Return);
        break;
    }
}

struct Fixture {
    Fixture() : theme(testing_ui::shipped_textures()), dialogs(theme, tr) { testing_ui::app(); }
    // Answers the next shown dialog with the action.
    void answer_with(Act action) {
        // The hook captures this, so the fixture must stay in place for as long as its dialogs can
        // be shown.
        dialogs.set_on_shown([this, action](QDialog& dialog) {
            ++shown;
            act(dialog, action);
        });
    }
    // tr and theme are declared before dialogs, which is built from both: members are constructed
    // in declaration order and destroyed in reverse.
    Translator tr;
    Theme theme;
    Dialogs dialogs;
    int shown = 0;
};

// Escape and the close button count as a refusal for a question, while a message with nothing to
// refuse gives "ok" however it ends. Return takes the first button, except in a danger confirm,
// where the focus starts on the second one and Return therefore declines.
TEST(Dialogs, ShortcutAnswersForEscapeReturnAndClose) {
    const struct {
        const char* name;
        std::function<std::string(Dialogs&)> call;
        Act action;
        std::string expected;
    } cases[] = {
        {"askyesno return", [](Dialogs& d) { return d.askyesno("T", "M") ? "true" : "false"; }, Act::enter, "true"},
        {"askyesno escape", [](Dialogs& d) { return d.askyesno("T", "M") ? "true" : "false"; }, Act::escape, "false"},
        {"askyesno close", [](Dialogs& d) { return d.askyesno("T", "M") ? "true" : "false"; }, Act::close, "false"},
        {"askyesno tab to no", [](Dialogs& d) { return d.askyesno("T", "M") ? "true" : "false"; }, Act::tab_then_enter,
         "false"},
        {"askokcancel return", [](Dialogs& d) { return d.askokcancel("T", "M") ? "true" : "false"; }, Act::enter, "true"},
        {"askokcancel escape", [](Dialogs& d) { return d.askokcancel("T", "M") ? "true" : "false"; }, Act::escape, "false"},
        {"showinfo escape", [](Dialogs& d) { return d.showinfo("T", "M"); }, Act::escape, "ok"},
        {"showwarning return", [](Dialogs& d) { return d.showwarning("T", "M"); }, Act::enter, "ok"},
        {"showerror close", [](Dialogs& d) { return d.showerror("T", "M"); }, Act::close, "ok"},
        {"confirm return", [](Dialogs& d) { return d.confirm(nullptr, "T", "M") ? "true" : "false"; }, Act::enter, "true"},
        {"confirm escape", [](Dialogs& d) { return d.confirm(nullptr, "T", "M") ? "true" : "false"; }, Act::escape, "false"},
        {"danger confirm return declines",
         [](Dialogs& d) { return d.confirm(nullptr, "T", "M", std::nullopt, std::nullopt, true) ? "true" : "false"; },
         Act::enter, "false"},
    };
    for (const auto& c : cases) {
        // A new fixture for each case starts shown and the history at zero, so the counts of one
        // below belong to this call alone.
        Fixture f;
        f.answer_with(c.action);
        EXPECT_EQ(c.call(f.dialogs), c.expected) << c.name;
        EXPECT_EQ(f.shown, 1) << c.name;
        ASSERT_EQ(f.dialogs.history().size(), 1u);
    }
}

// The answer to Escape depends on the button keys, not on their position: {ok, no, go} gives "no"
// although "go" is last. "close" does not count as a cancel key, so {profile, route, close} gives
// nullopt.
TEST(Dialogs, AskWithOwnKeysAnswersEscapeWithItsCancelKey) {
    const struct {
        const char* name;
        DialogButtons buttons;
        Act action;
        Answer expected;
    } cases[] = {
        {"update/separate/cancel escape", {{"update"}, {"separate"}, {"cancel"}}, Act::escape, "cancel"},
        {"update/separate/cancel close", {{"update"}, {"separate"}, {"cancel"}}, Act::close, "cancel"},
        {"profile/route/close escape", {{"profile"}, {"route"}, {"close"}}, Act::escape, std::nullopt},
        {"profile/route/close close", {{"profile"}, {"route"}, {"close"}}, Act::close, std::nullopt},
        {"last of several cancel keys", {{"ok"}, {"no"}, {"go"}}, Act::escape, "no"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.answer_with(c.action);
        // The default key "profile" names a button in some rows and none in the others; dismissing
        // has to work the same in both.
        EXPECT_EQ(f.dialogs.ask(nullptr, "T", "M", "question", c.buttons, std::string("profile")), c.expected) << c.name;
    }
}

TEST(Dialogs, ReturnChoosesTheFocusedDefaultAndNothingWithoutOne) {
    Fixture f;
    f.dialogs.set_on_shown([](QDialog& dialog) {
        // The hook gets a plain QDialog. The cast holds because ask shows a Modal; askstring shows
        // a StringPrompt instead.
        auto& modal = static_cast<Modal&>(dialog);
        act(dialog, Act::enter);  // no button has the focus: nothing happens
        EXPECT_FALSE(modal.finished());
        // The click ends the dialog, since Return has left it open and ask would otherwise not
        // come back.
        QTest::mouseClick(modal.button("route"), Qt::LeftButton, {}, QPoint(5, 5));
    });
    EXPECT_EQ(f.dialogs.ask(nullptr, "T", "M", "question", {{"profile"}, {"route"}, {"close"}}, std::nullopt), "route");

    // With two buttons of the default key, the last of them has the focus.
    f.dialogs.set_on_shown([](QDialog& dialog) {
        auto& modal = static_cast<Modal&>(dialog);
        // Buttons 0 and 2 share the key "a", so the answer alone could not tell which one Return
        // pressed.
        EXPECT_EQ(dialog.focusWidget(), modal.buttons()[2]);
        act(dialog, Act::enter);
    });
    EXPECT_EQ(f.dialogs.ask(nullptr, "T", "M", "question", {{"a"}, {"b"}, {"a", QString("again")}}, std::string("a")),
              "a");
}

TEST(Dialogs, DangerConfirmShowsTheErrorGlyphAndFocusesTheSecondButton) {
    Fixture f;
    f.dialogs.set_on_shown([&](QDialog& dialog) {
        auto& modal = static_cast<Modal&>(dialog);
        EXPECT_EQ(modal.glyph_label()->text(), QString::fromUtf8("\u2715"));
        EXPECT_TRUE(modal.glyph_label()->styleSheet().contains(color_name(ColorRole::bad)));
        EXPECT_EQ(dialog.focusWidget(), modal.buttons()[1]);
        EXPECT_EQ(modal.buttons()[0]->text(), "Delete");
        // The second label was passed as nullopt and falls back to the translated "cancel"; the
        // first was given as "Delete".
        EXPECT_EQ(modal.buttons()[1]->text(), qtr(f.tr, "cancel"));
        act(dialog, Act::escape);
    });
    EXPECT_FALSE(f.dialogs.confirm(nullptr, "Delete 3 routes", "3 routes go.", QString("Delete"), std::nullopt, true));
    EXPECT_EQ(f.dialogs.history().back().kind, "error");
}

TEST(Dialogs, LayoutOfButtonsTitleAndPlacement) {
    const struct {
        int characters, width;
    } widths[] = {{3, 120}, {10, 120}, {12, 138}, {27, 273}};
    // The widths fit 9 pixels a character plus 30, with a minimum of 120: 12 characters give 108 +
    // 30 = 138, while 3 would give 57 and are held at 120.
    for (const auto& w : widths) EXPECT_EQ(dialog_button_width(QString(w.characters, 'x')), w.width) << w.characters;
    // 19 * 9 + 30 = 201; counting the 23 UTF-8 bytes would give 237.
    EXPECT_EQ(dialog_button_width(QString::fromUtf8("Zrušit vše a zavřít")), 201);  // 19 characters, not bytes

    testing_ui::app();
    Translator tr;
    Theme theme(testing_ui::shipped_textures());
    QWidget owner;
    owner.setGeometry(100, 50, 1000, 800);
    owner.show();
    Modal modal(&owner, theme, tr, "", "Message", {{"yes"}, {"no"}, {"later", QString(12, 'x')}}, std::string("yes"));
    // An empty title leaves the heading blank, but the window still takes the application's title.
    EXPECT_EQ(modal.windowTitle(), qtr(tr, "app.title"));
    EXPECT_TRUE(modal.heading_label()->text().isEmpty());
    EXPECT_EQ(modal.buttons()[2]->width(), 138);
    EXPECT_EQ(modal.buttons()[0]->height(), 38);
    modal.show();
    const auto& b = modal.buttons();
    EXPECT_GT(b[0]->x(), b[1]->x());  // the first button is the rightmost
    // The 10 pixel gap sets the first button apart; the second and third touch.
    EXPECT_EQ(b[0]->x() - (b[1]->x() + b[1]->width()), 10);
    EXPECT_EQ(b[1]->x() - (b[2]->x() + b[2]->width()), 0);
    // Centred across the owner, with a third of the spare height above. A dialog of 400 x 200
    // would land at x = 100 + 300 = 400 and y = 50 + 200 = 250.
    EXPECT_EQ(modal.pos(), QPoint(100 + (1000 - modal.width()) / 2, 50 + (800 - modal.height()) / 3));
    EXPECT_EQ(modal.minimumSize(), modal.maximumSize());  // not resizable
    EXPECT_TRUE(modal.isModal());
    modal.choose("no");
    EXPECT_EQ(modal.answer(), "no");
}

// Accepting returns the trimmed text, even if that is empty, and cancelling returns nullopt, so a
// caller can tell a blank entry from a cancelled prompt.
TEST(Dialogs, AskStringTrimsAndCancels) {
    const struct {
        const char* name;
        QString typed;
        std::function<void(StringPrompt&)> finish;
        std::optional<QString> expected;
    } cases[] = {
        {"return trims", "  abc  ", [](StringPrompt& p) { act(p, Act::enter); }, QString("abc")},
        {"only blanks give empty text", "   ", [](StringPrompt& p) { act(p, Act::enter); }, QString("")},
        {"ok button", " x y ", [](StringPrompt& p) { QTest::keyClick(p.ok_button(), Qt::Key_Space); }, QString("x y")},
        {"escape", "abc", [](StringPrompt& p) { act(p, Act::escape); }, std::nullopt},
        {"close button", "abc", [](StringPrompt& p) { act(p, Act::close); }, std::nullopt},
        {"cancel button", "abc",
         [](StringPrompt& p) { QTest::mouseClick(p.cancel_button(), Qt::LeftButton, {}, QPoint(5, 5)); }, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.dialogs.set_on_shown([&](QDialog& dialog) {
            auto& prompt = static_cast<StringPrompt&>(dialog);
            // The initial text starts selected, so typing replaces it.
            EXPECT_EQ(prompt.entry()->selectedText(), "initial") << c.name;
            EXPECT_EQ(dialog.focusWidget(), prompt.entry()) << c.name;
            prompt.entry()->setText(c.typed);
            c.finish(prompt);
        });
        EXPECT_EQ(f.dialogs.askstring("Name", "Enter a name", nullptr, "initial"), c.expected) << c.name;
    }
}

TEST(Dialogs, PresetAnswersSkipShowingAndAreRecorded) {
    Fixture f;
    // The hook answers the one dialog that is really shown at the end, and its count would reveal
    // a preset that failed to keep a dialog away.
    f.answer_with(Act::escape);
    f.dialogs.preset_answer("yes");
    // A nullopt preset stands for a dismissed dialog, which askokcancel reports as false.
    f.dialogs.preset_answer(std::nullopt);
    f.dialogs.preset_answer("  typed  ");
    EXPECT_TRUE(f.dialogs.askyesno("Replace?", "The route exists."));
    EXPECT_FALSE(f.dialogs.askokcancel("Go?", "Now."));
    // Preset text is trimmed like typed text, and the history below holds the trimmed form.
    EXPECT_EQ(f.dialogs.askstring("Name", ""), QString("typed"));
    EXPECT_EQ(f.shown, 0);
    EXPECT_EQ(f.dialogs.pending_presets(), 0u);
    EXPECT_EQ(f.dialogs.showerror("Operation error", "boom"), "ok");  // no preset left: shown
    EXPECT_EQ(f.shown, 1);
    const auto& history = f.dialogs.history();
    // Three preset answers and one shown dialog: both kinds are recorded, in call order.
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history[0].title, "Replace?");
    EXPECT_EQ(history[0].keys, (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(history[1].answer, std::nullopt);
    EXPECT_EQ(history[2].answer, "typed");
    EXPECT_EQ(history[3].kind, "error");
    EXPECT_EQ(history[3].answer, "ok");
}

}  // namespace
}  // namespace helmdeck
