// The failure funnel: whatever a button command, a page slot or a timer
// callback throws is logged as "where: TypeName: message" and shown in an
// error box, and the program runs on; the application's notify() catches
// what still escapes an event handler.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/funnel_application.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {
namespace {

// This program's one application object is the program's own.
class FunnelEnvironment : public ::testing::Environment {
public:
    // Runs before the first test, since widgets need an application object. The platform is chosen
    // when that object is constructed, so the variable has to be set before it; a platform already
    // given in the environment is kept.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<FunnelApplication>(argc_, argv_);
        // Tests open and close windows repeatedly; without this, closing the last one would ask
        // the application to quit.
        application_->setQuitOnLastWindowClosed(false);
    }
    // Ends the application after the last test while the program is still running normally, not
    // during the destruction of statics.
    void TearDown() override { application_.reset(); }

private:
    // Qt keeps using argc and argv for as long as the application lives. They are members declared
    // ahead of application_, so they are destroyed after it.
    int argc_ = 1;
    char name_[16] = "funnel_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<FunnelApplication> application_;
};
::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new FunnelEnvironment);

// The cast holds because the environment above creates the one application object as a
// FunnelApplication. Valid between SetUp and TearDown.
FunnelApplication& application() { return *static_cast<FunnelApplication*>(QCoreApplication::instance()); }

// The least a page needs from its surroundings. Log lines are collected in `lines`, and boxes can
// be read from the history of `dialogs_`, so a test sees both ends of a report.
class Host : public PageHost {
public:
    Host() : dialogs_(theme_, tr_) {}
    Theme& theme() override { return theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return dialogs_; }
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;

private:
    // The order matters: `dialogs_` is constructed from the theme and the translator and so has to
    // follow them.
    Theme theme_{"/nonexistent"};
    Translator tr_;
    Dialogs dialogs_;
};

// Declared in a .cpp file, so its signal code comes from the .moc file included at the end;
// without that include the program does not link.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void fired(int value);
};

class ActionPage : public Page {
public:
    using Page::Page;
    void build() override {}
};

// Has no what() and no std::exception base, so the funnel has neither a type name nor a message to
// take from it.
struct NotAnError {};

struct Throw {
    const char* name;
    std::function<void()> raise;
    std::string text;
};

const std::vector<Throw>& throws() {
    // For a std::exception the text is a type name and what(), with runtime_error written as
    // RuntimeError. Whatever does not derive from it, an int or a bare struct, ends as "Exception:
    // unknown error".
    static const std::vector<Throw> table = {
        {"runtime_error", [] { throw std::runtime_error("disk on fire"); }, "RuntimeError: disk on fire"},
        {"own error type", [] { throw KeyError("quest 42"); }, "KeyError: quest 42"},
        {"int", [] { throw 7; }, "Exception: unknown error"},
        {"not a std::exception", [] { throw NotAnError{}; }, "Exception: unknown error"},
    };
    return table;
}

// One way of running a page's action: sets `action` up on `page` under the
// name it is logged by, then triggers it once.
struct Route {
    const char* name;
    std::string where;
    // Must run the action exactly twice before it returns, as the routes below do: the test
    // expects two runs, two lines and two boxes, and its action refers to the test's local
    // variables.
    std::function<void(ActionPage& page, std::function<void()> action)> trigger;
};

const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {"button command", "button Import",
         [](ActionPage& page, std::function<void()> action) {
             // The page owns the button, and the caption makes up the logged name: "Import"
             // becomes "button Import".
             auto* button = new ThemedButton(&page, page.theme(), "Import", action);
             QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
             QTest::keyClick(button, Qt::Key_Return);  // a second run: the button still works
         }},
        {"page slot", "picking a zone",
         [](ActionPage& page, std::function<void()> action) {
             auto* emitter = new Emitter;
             emitter->setParent(&page);
             QObject::connect(emitter, &Emitter::fired, &page,
                              page.guarded("picking a zone", [action](int) { action(); }));
             // Sender and receiver share a thread, so the slot runs inside emit. The guard has to
             // catch the exception there, since Qt does not support exceptions passing through a
             // signal. The second emit shows that the connection still works.
             emit emitter->fired(1);
             emit emitter->fired(2);
         }},
        {"timer callback", "refresh tick",
         [](ActionPage& page, std::function<void()> action) {
             int ticks = 0;
             QTimer::singleShot(0, &page, page.guarded("refresh tick", [action, &ticks] {
                 // Counted before the action, because the action throws and a line after it would
                 // not be reached.
                 ++ticks;
                 action();
             }));
             QTimer::singleShot(1, &page, page.guarded("refresh tick", [action, &ticks] {
                 ++ticks;
                 action();
             }));
             // The timers fire only while events run, and their callbacks refer to the local
             // `ticks`, so the route waits here for both. The limit of 2000 short waits turns a
             // timer that does not fire into a failed check instead of a hang.
             for (int spins = 0; ticks < 2 && spins < 2000; ++spins) QTest::qWait(1);
             ASSERT_EQ(ticks, 2);
         }},
    };
    return table;
}

TEST(ActionFunnel, EveryThrowThroughEveryRouteIsLoggedShownAndTheProgramRunsOn) {
    for (const Route& route : routes()) {
        for (const Throw& thrown : throws()) {
            SCOPED_TRACE(std::string(route.name) + " / " + thrown.name);
            // A new host and page for each pair, so the lines and the history start empty.
            Host host;
            ActionPage page(nullptr, host);
            // Two answers for two boxes, one for each run of the action.
            host.dialogs().preset_answer(std::string("ok"));
            host.dialogs().preset_answer(std::string("ok"));
            int runs = 0;
            route.trigger(page, [&] {
                // Counted before the throw, so `runs` tells that the action was entered even
                // though it does not finish.
                ++runs;
                thrown.raise();
            });
            // Both runs happened: the first failure left the route working.
            EXPECT_EQ(runs, 2);
            const std::string line = route.where + ": " + thrown.text;
            // For example "button Import: KeyError: quest 42", twice. The box shows the same text
            // without the part naming the place.
            EXPECT_EQ(host.lines, (std::vector<std::string>{line, line}));
            const auto& shown = host.dialogs().history();
            ASSERT_EQ(shown.size(), 2u);
            for (const auto& box : shown) {
                EXPECT_EQ(box.kind, "error");
                EXPECT_EQ(box.title, QString("Operation error"));
                EXPECT_EQ(box.message, QString::fromStdString(thrown.text));
            }
        }
    }
}

TEST(ActionFunnel, RunAnswersWhetherTheActionCompletedAndReportsOnlyFailures) {
    Host host;
    ActionPage page(nullptr, host);
    bool ran = false;
    EXPECT_TRUE(page.run("saving", [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(host.lines.empty());
    EXPECT_TRUE(host.dialogs().history().empty());
    host.dialogs().preset_answer(std::string("ok"));
    // The exception stops inside run(), which answers false, so a caller can tell a failed action
    // from a completed one.
    EXPECT_FALSE(page.run("saving", [] { throw 1; }));
    EXPECT_EQ(host.lines, std::vector<std::string>{"saving: Exception: unknown error"});
    EXPECT_EQ(host.dialogs().history().size(), 1u);
}

TEST(ActionFunnel, AFailureThatDestroysItsPageStillReportsWithoutTheOwner) {
    Host host;
    // On the heap because the action itself deletes it; the test must not delete it again.
    auto* page = new ActionPage(nullptr, host);
    host.dialogs().preset_answer(std::string("ok"));
    // By the time the exception is thrown the page is gone, so run() cannot ask it for anything
    // afterwards. What the report needs has to be taken before the action starts; the host
    // outlives the page and receives the report.
    page->run("closing", [page] {
        delete page;
        throw std::runtime_error("gone");
    });
    EXPECT_EQ(host.lines, std::vector<std::string>{"closing: RuntimeError: gone"});
    ASSERT_EQ(host.dialogs().history().size(), 1u);
}

TEST(ActionFunnel, APageCanShowFailuresInItsOwnPlace) {
    class StatusPage : public ActionPage {
    public:
        using ActionPage::ActionPage;
        FailureOutlet failure_outlet() override {
            // Starts from the page's normal outlet and replaces just the way of showing, so the
            // log line still reaches the host.
            FailureOutlet outlet = Page::failure_outlet();
            // Captures the page, so this outlet may be used only while the page lives.
            outlet.show = [this](const QString& text) { status = text; };
            return outlet;
        }
        QString status;
    };
    Host host;
    StatusPage page(nullptr, host);
    auto* button = new ThemedButton(&page, page.theme(), "Go", [] { throw ValueError("no zone"); });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(page.status, QString("ValueError: no zone"));
    EXPECT_EQ(host.lines, std::vector<std::string>{"button Go: ValueError: no zone"});
    // With a `show` function set, no error box is opened; the test prepares no answer for one.
    EXPECT_TRUE(host.dialogs().history().empty());
}

TEST(ActionFunnel, AButtonOutsideAnyPageReportsThroughTheApplication) {
    Host host;
    std::vector<std::string> lines;
    FailureOutlet outlet;
    outlet.log = [&](const std::string& line) { lines.push_back(line); };
    outlet.dialogs = &host.dialogs();
    outlet.title = "Operation error";
    // The button has no parent and so no page to report to; its failure goes to the outlet set on
    // the application.
    application().set_outlet(outlet);
    host.dialogs().preset_answer(std::string("ok"));
    ThemedButton button(nullptr, host.theme(), "Cancel", [] { throw 3; });
    QTest::keyClick(&button, Qt::Key_Return);
    // The outlet refers to the local `lines` and `host`, so it is taken away before they go out of
    // scope.
    application().clear_outlet();
    EXPECT_EQ(lines, std::vector<std::string>{"button Cancel: Exception: unknown error"});
    ASSERT_EQ(host.dialogs().history().size(), 1u);
    // The line went through the outlet's own log function and not to the host that merely lends
    // its dialogs.
    EXPECT_TRUE(host.lines.empty());
}

// An object whose event handler throws what the test gives it.
class Thrower : public QObject {
public:
    std::function<void()> raise;
    bool event(QEvent* event) override {
        // Throws for the test's own event type only; other events sent to the object are handled
        // as usual.
        if (event->type() == QEvent::User) raise();
        return QObject::event(event);
    }
};

TEST(FunnelApplication, NotifyCatchesWhatAnEventHandlerThrowsLogsItAndShowsOneBoxAtATime) {
    for (const Throw& thrown : throws()) {
        SCOPED_TRACE(thrown.name);
        Host host;
        std::vector<std::string> lines;
        FailureOutlet outlet;
        outlet.log = [&](const std::string& line) { lines.push_back(line); };
        outlet.dialogs = &host.dialogs();
        outlet.title = "Operation error";
        application().set_outlet(outlet);
        // One answer for two failures, since just one box is expected.
        host.dialogs().preset_answer(std::string("ok"));
        Thrower target;
        target.raise = thrown.raise;
        QEvent first(QEvent::User);
        QEvent second(QEvent::User);
        // sendEvent goes through the application's notify() before it returns. It answers true
        // although the handler threw, and no event loop runs between the two events, so both
        // failures come before the first box can open.
        EXPECT_TRUE(QCoreApplication::sendEvent(&target, &first));
        EXPECT_TRUE(QCoreApplication::sendEvent(&target, &second));
        // Logged at once; the box waits until the failed event is over.
        const std::string line = "event 1000 to QObject: " + thrown.text;
        // 1000 is the value of QEvent::User. The class is named QObject because Thrower has no
        // Q_OBJECT macro and therefore reports its base's name.
        EXPECT_EQ(lines, (std::vector<std::string>{line, line}));
        EXPECT_TRUE(host.dialogs().history().empty());
        for (int spins = 0; host.dialogs().history().empty() && spins < 2000; ++spins) QTest::qWait(1);
        // Gives a second box, had one been queued, the chance to appear before the history is
        // counted.
        QCoreApplication::processEvents();
        ASSERT_EQ(host.dialogs().history().size(), 1u);  // the second failure did not pile on a box
        EXPECT_EQ(host.dialogs().history()[0].message, QString::fromStdString(thrown.text));
        // A later failure, once the box has gone, is shown again.
        host.dialogs().preset_answer(std::string("ok"));
        QEvent third(QEvent::User);
        // Shows that holding back further boxes ends with the box: the history grows from 1 to 2.
        QCoreApplication::sendEvent(&target, &third);
        for (int spins = 0; host.dialogs().history().size() < 2 && spins < 2000; ++spins) QTest::qWait(1);
        EXPECT_EQ(host.dialogs().history().size(), 2u);
        // Done in each round, because the outlet refers to this round's `lines` and `host`.
        application().clear_outlet();
    }
}

TEST(FunnelApplication, WithoutAnOutletAFailureStillDoesNotEndTheProgram) {
    // Makes the test independent of an outlet that an earlier test may have set.
    application().clear_outlet();
    Thrower target;
    target.raise = [] { throw NotAnError{}; };
    QEvent event(QEvent::User);
    // There is nowhere to report to, yet the exception must still be caught: escaping from here it
    // would fail the test.
    EXPECT_TRUE(QCoreApplication::sendEvent(&target, &event));
    // Runs whatever notify() may have put off for later, which has to cope without an outlet as
    // well.
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace helmdeck

#include "action_funnel_test.moc"
