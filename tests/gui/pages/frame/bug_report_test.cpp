// The bug-report dialog opened from the home page's button, as a player
// fills it in: a description too short, the confirmation declined and
// accepted, a browser that fails, and a pre-filled category outside the list.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/frame/bug_report_dialog.hpp"
#include "helmdeck/gui/pages/frame/home_page.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Null stands for any number of dialogs but one, because a function that returns a value can't use
// ASSERT macros; callers assert on the result instead. findChildren looks through the whole tree
// under root, so a second dialog left open there would also give null. The pointer is borrowed.
BugReportDialog* open_dialog(Window& window) {
    HomePage& page = window.show<HomePage>("home");
    EXPECT_TRUE(page.bug_button()->isVisibleTo(&page));
    QTest::mouseClick(page.bug_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QList<BugReportDialog*> open = window.root->findChildren<BugReportDialog*>();
    return open.size() == 1 ? open.front() : nullptr;
}

TEST(BugReportDialog, FromTheHomePageInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        BugReportDialog* dialog = open_dialog(window);
        ASSERT_NE(dialog, nullptr) << lang;
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->category_box()->currentText(), "Helmdeck bug");
        EXPECT_EQ(dialog->category_box()->count(), 6);
        EXPECT_TRUE(dialog->description_box()->toPlainText().isEmpty());
        // The main action is gold, Cancel keeps the crimson look.
        const QImage submit = dialog->open_button()->grab().toImage();
        // The sample is taken four pixels in from the left edge at half height, to meet the
        // button's fill and not the caption in the middle.
        EXPECT_EQ(submit.pixelColor(4, submit.height() / 2), color(ColorRole::gold)) << lang;
        EXPECT_EQ(dialog->open_button()->caption_color(), color(ColorRole::bg));
        EXPECT_FALSE(dialog->cancel_button()->gold());
        const QImage image = dialog->grab().toImage();
        const auto dir = std::filesystem::path(HELMDECK_BIN_DIR).parent_path() / "ui_pictures";
        std::filesystem::create_directories(dir);
        // The language is part of the file name, so one round of the loop doesn't overwrite the
        // picture of another. The folder lies beside HELMDECK_BIN_DIR.
        EXPECT_TRUE(image.save(QString::fromStdString((dir / ("bugreport_" + lang + ".png")).string())));
        EXPECT_EQ(testing_pages::clipped_captions(*dialog), std::vector<std::string>{}) << lang;
        dialog->close();
    }
}

TEST(BugReportDialog, SubmitChecksConfirmsAndHandsTheDraftToTheBrowser) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    Dialogs& dialogs = window.hub->dialogs();
    // QPointer turns null by itself once the dialog is deleted, so the checks after each click can
    // ask whether it still exists without touching freed memory.
    QPointer<BugReportDialog> dialog = open_dialog(window);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::string> opened;
    bool browser_works = false;
    // Both locals are captured by reference: flipping browser_works later changes the outcome
    // without installing a new opener, and a URL is recorded even when the opener then reports
    // failure.
    dialog->set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return browser_works;
    });
    dialog->category_box()->setCurrentIndex(1);
    QTest::keyClicks(dialog->entry("quest"), "The Fargodeep Mine");
    QTest::keyClicks(dialog->description_box(), "  too short ");  // nine characters once trimmed
    // The answer has to be queued before the click, since the message box opens inside it and
    // would otherwise wait for a user.
    dialogs.preset_answer(std::string("ok"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    ASSERT_EQ(dialogs.history().size(), 1u);
    EXPECT_EQ(dialogs.history()[0].kind, "warn");
    EXPECT_EQ(dialogs.history()[0].message, qtr(window.hub->translator(), "bugreport.required"));
    EXPECT_TRUE(opened.empty());

    // Declined: the dialog stays with what was typed.
    dialog->description_box()->moveCursor(QTextCursor::End);
    // Text goes in at the cursor, hence the move to the end. Trimmed, the description grows from 9
    // to 28 characters, which passes the length check and leads on to the confirmation.
    dialog->description_box()->insertPlainText(QString::fromUtf8(" — the NPC is gone"));
    dialogs.preset_answer(std::string("no"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());

    // A browser that fails: the error, and the dialog still open.
    dialogs.preset_answer(std::string("yes"));
    // Answers are used in order: "yes" goes to the confirmation, "ok" to the error box that
    // follows the failed opener.
    dialogs.preset_answer(std::string("ok"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(dialogs.history().back().kind, "error");
    EXPECT_EQ(dialogs.history().back().message, qtr(window.hub->translator(), "bugreport.openerror"));
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    // Building the URL again from the fields after the failure gives the same text, so the dialog
    // has kept its input.
    EXPECT_EQ(opened[0], issue_url(dialog->fields()));
    // The title joins the second category and the quest name. Brackets become %5B and %5D, spaces
    // become +, the slash %2F, and the dash its three UTF-8 bytes E2 80 94. The trailing "&body="
    // pins where the title ends.
    EXPECT_NE(opened[0].find("title=%5BHelmdeck%5D+Wrong+quest+%2F+NPC+%E2%80%94+The+Fargodeep+Mine&body="),
              std::string::npos)
        << opened[0];

    // A browser that takes it: the dialog closes.
    browser_works = true;
    dialogs.preset_answer(std::string("yes"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    // Two in all: the failed attempt and this one.
    EXPECT_EQ(opened.size(), 2u);
    // processEvents leaves deleteLater requests pending at this level, so they are delivered
    // explicitly. The next check accepts either a deleted dialog or a hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
}

TEST(BugReportDialog, PrefilledCategoryOutsideTheList) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    BugReportDialog* dialog = open_bug_report(window.root.get(), window.hub->theme(), window.hub->translator(),
                                              window.hub->dialogs(), {},
                                              {{"category", "Crash on login"}, {"zone", "Elwynn"}, {"description", "x"}});
    EXPECT_EQ(dialog->category_box()->currentText(), "Crash on login");
    EXPECT_EQ(dialog->entry("zone")->text(), "Elwynn");
    EXPECT_EQ(dialog->description_box()->toPlainText(), "x");
    // findText gives -1 for a missing entry, which would clear the selection, so this also needs
    // the regular "Other" entry to survive beside the pre-filled one.
    dialog->category_box()->setCurrentIndex(dialog->category_box()->findText("Other"));
    EXPECT_EQ(dialog->fields().at("category"), "Other");
    dialog->close();
}

}  // namespace
}  // namespace helmdeck
