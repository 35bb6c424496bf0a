// The home and overview pages on the demo world: the cards and what they
// open, the status lines fresh, with new quests staged on disk, after a
// candidate pass and after an online check, the browser hand-offs and their
// failures, the import hand-off to the profiles page, and the overview's
// steps in both modes.

#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "frame_page_support.hpp"
#include "helmdeck/gui/pages/frame/home_page.hpp"
#include "helmdeck/gui/pages/frame/overview_page.hpp"
#include "helmdeck/gui/pages/profiles/import_wow_dialog.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/bounded_wait.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using framepages_test::wait_routed;
using testing_pages::DemoWorld;
using testing_pages::Window;

// Only the review card has a number in its caption, so count is ignored for the other keys. The
// key is wrapped in std::string to compare characters, not pointers.
QString card_text(const Translator& tr, const char* key, long long count = 0) {
    return std::string(key) == "home.review" ? qtr(tr, key, {{"count", count}}) : qtr(tr, key);
}

// The parent folder is created first, since a new world need not have it yet.
void write_file_text(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    write_file_atomic(file, text);
}

// Each row gives the stamp, sources, new quests and review count, in that order. The "none" text
// needs both the stamp and the counts to be missing; either one alone brings the full line, with a
// dash for each absent value.
TEST(HomeStatusText, Forms) {
    const Translator tr("en");
    const struct {
        const char* name;
        HomeStatus status;
        std::string text;
    } cases[] = {
        {"nothing yet", {std::nullopt, "0/0", std::nullopt, std::nullopt}, tr.tr("home.status.none")},
        {"a pass without a check", {std::nullopt, "0/0", "7", "3"},
         "Last check: —   •   Usable sources: 0/0   •   New quests: 7   •   To review: 3"},
        {"a check without a pass", {"2026-12-01 10:00 UTC", "2/5", std::nullopt, std::nullopt},
         "Last check: 2026-12-01 10:00 UTC   •   Usable sources: 2/5   •   New quests: —   •   To review: —"},
        {"unreadable summary", {"x", "?", "1", std::nullopt},
         "Last check: x   •   Usable sources: ?   •   New quests: 1   •   To review: —"},
    };
    for (const auto& c : cases) EXPECT_EQ(home_status_text(c.status, tr), c.text) << c.name;
}

// One services object is changed step by step, so each call to home_status reads whatever the
// lambdas return at that moment.
TEST(HomeStatus, FiguresFromTheServices) {
    HomeServices s;
    s.last_online_update = [] { return std::string(); };
    s.last_prepare_summary = [] { return std::optional<Json>(Json{{"totalNewToBaseline", 9}, {"review", Json::array({1, 2})}}); };
    s.online_summary = [] { return Json{{"providersWithUsableRecords", 2}, {"perProvider", {{"a", 1}, {"b", 2}, {"c", 3}}}}; };
    HomeStatus status = home_status(s);
    // The empty string from last_online_update counts as no stamp, not as a blank one.
    EXPECT_FALSE(status.stamp);
    // Two providers with usable records out of the three entries in perProvider.
    EXPECT_EQ(status.sources, "2/3");
    EXPECT_EQ(status.found, "9");
    // A review array is counted by its length, here two; other tests pass a plain number.
    EXPECT_EQ(status.review, "2");
    s.online_summary = []() -> Json { throw std::runtime_error("unreadable"); };
    // The exception is caught inside home_status and costs only this figure. "?" means unreadable,
    // while the empty object below gives "0/0".
    EXPECT_EQ(home_status(s).sources, "?");
    s.online_summary = [] { return Json::object(); };
    s.last_prepare_summary = [] { return std::optional<Json>(); };
    status = home_status(s);
    EXPECT_EQ(status.sources, "0/0");
    EXPECT_FALSE(status.found);
}

// A host of its own: the run log as lines, the dialogs as records.
class LoggingHost : public PageHost {
public:
    LoggingHost() : dialogs_(theme_, tr_) {}
    Theme& theme() override { return theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return dialogs_; }
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;

private:
    // Members are built in the order they are declared, and dialogs_ is constructed from theme_
    // and tr_, so it has to stay last.
    Theme theme_{"/nonexistent"};
    Translator tr_;
    Dialogs dialogs_;
};

// The rows throw at different stages and in different ways. A runtime_error is logged with its
// name and message; the thrown int has no message, so it becomes "Exception: unknown error". The
// prefix tells which part of the refresh failed.
TEST(HomePage, AFailingRefreshIsLoggedNotShown) {
    const struct {
        const char* name;
        std::function<std::optional<long long>()> new_quest_count;
        std::function<std::optional<Json>()> last_prepare_summary;
        std::vector<std::string> lines;
    } cases[] = {
        {"the new-quest count", []() -> std::optional<long long> { throw std::runtime_error("damaged summary"); },
         [] { return std::optional<Json>(); }, {"Home (new quests): RuntimeError: damaged summary"}},
        {"the status line", [] { return std::optional<long long>(3); },
         []() -> std::optional<Json> { throw 5; }, {"Home: Exception: unknown error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_qt::app();
        LoggingHost host;
        HomeServices services;
        services.new_quest_count = c.new_quest_count;
        services.last_prepare_summary = c.last_prepare_summary;
        auto* page = make_page<HomePage>(nullptr, host, services);
        // The page was made without a parent, so nothing else deletes it. Declared after host, it
        // is destroyed first, while the host it refers to is still alive.
        std::unique_ptr<HomePage> owned(page);
        // Lines logged while the page was being built are dropped, so the comparison below covers
        // on_show alone.
        host.lines.clear();
        page->on_show();  // no preset answer: a box would block here
        // The whole list is compared, so a second line from another part of the refresh would fail
        // the test too.
        EXPECT_EQ(host.lines, c.lines);
        EXPECT_TRUE(host.dialogs().history().empty());
    }
}

TEST(HomePage, FreshWorkspaceInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        HomePage& page = window.show<HomePage>("home");
        const Translator& tr = window.hub->translator();
        for (std::size_t i = 0; i < HOME_CARDS.size(); ++i) {
            // A fresh workspace has no staged quests, so the default count of 0 fits the review
            // card.
            EXPECT_EQ(page.card_title(i)->text(), card_text(tr, HOME_CARDS[i].key)) << lang << i;
            EXPECT_EQ(page.card_button(i)->text(), page.card_title(i)->text());
            EXPECT_EQ(page.card_description(i)->text(), qtr(tr, std::string(HOME_CARDS[i].key) + ".desc"));
        }
        EXPECT_EQ(page.status_label()->text(), qtr(tr, "home.status.none"));
        // Left to right: support, (report bug,) import.
        const int donate_x = page.donate_button()->mapTo(&page, QPoint()).x();
        const int import_x = page.import_button()->mapTo(&page, QPoint()).x();
        EXPECT_LT(donate_x, import_x);
        // The order of the report button is checked only where the page offers it; the support and
        // import buttons are compared in either case.
        if (page.bug_button()->isVisibleTo(&page)) {
            const int bug_x = page.bug_button()->mapTo(&page, QPoint()).x();
            EXPECT_LT(donate_x, bug_x);
            EXPECT_LT(bug_x, import_x);
        }
        // Two cards to a row, equally wide.
        const QWidget* first = page.card_button(0)->parentWidget()->parentWidget();
        const QWidget* second = page.card_button(1)->parentWidget()->parentWidget();
        const QWidget* third = page.card_button(2)->parentWidget()->parentWidget();
        EXPECT_EQ(first->y(), second->y());
        EXPECT_LT(first->x(), second->x());
        // One pixel of slack, as an odd width can't be split evenly between two columns.
        EXPECT_NEAR(first->width(), second->width(), 1);
        EXPECT_GT(third->y(), first->y());
        testing_pages::save_picture(*window.root, "home_fresh_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
    }
}

TEST(HomePage, NewQuestsStagedOnDiskAndAnOnlineStamp) {
    testing_qt::app();
    DemoWorld world;
    // Written before any window is built, so each window finds the summary already on disk.
    write_file_text(world.paths.staging_dir / "prepare_summary.json", R"({"totalNewToBaseline": 42, "review": 5})");
    {
        // The inner scope ends the Settings object after saving, so the windows below take the
        // stamp from the file and no second live copy remains.
        Settings settings(world.paths);
        settings.set(setting::last_online_update, "2026-12-01 10:00 UTC");
        settings.save();
    }
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        HomePage& page = window.show<HomePage>("home");
        const Translator& tr = window.hub->translator();
        // The card at index 3 takes its 42 from totalNewToBaseline in the staged file, although
        // the status line below shows a dash for new quests.
        EXPECT_EQ(page.card_title(3)->text(), qtr(tr, "home.review", {{"count", 42}})) << lang;
        // The counts of the line come only from a pass run since the start.
        EXPECT_EQ(ustr(page.status_label()->text()),
                  tr.tr("home.status.line",
                        {{"stamp", "2026-12-01 10:00 UTC"}, {"src", "0/0"}, {"found", "—"}, {"review", "—"}}));
        testing_pages::save_picture(*window.root, "home_new_quests_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
    }
}

TEST(HomePage, ACandidatePassSinceTheStartUpdatesTheVisiblePage) {
    testing_qt::app();
    DemoWorld world;
    HubOptions options;
    // The replacement ignores the runner and the request and returns a fixed summary, so the test
    // depends on no real candidate data.
    options.services.prepare_candidates = [](OperationRunner&, const PrepareRequest&) {
        PrepareResult pass;
        pass.summary = {{"totalNewToBaseline", 7}, {"review", 3}};
        return pass;
    };
    // A failing online summary must not keep the pass's counts off the page: the sources show "?"
    // while 7 and 3 still appear.
    options.services.online_summary = []() -> Json { throw std::runtime_error("damaged summary"); };
    Window window(world.paths, "en", std::move(options));
    HomePage& page = window.show<HomePage>("home");
    EXPECT_EQ(page.card_title(3)->text(), "Review 0 New Quests");
    // The spy has to exist before the operation starts, or a signal sent early would be missed and
    // the wait would run its full minute.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    window.hub->start_prepare_candidates();
    ASSERT_TRUE(wait_routed(routed, "prepare"));
    // The page isn't shown again after the pass, so the new caption proves that a finished
    // operation refreshes the page already on screen.
    EXPECT_EQ(page.card_title(3)->text(), "Review 7 New Quests");
    EXPECT_EQ(page.status_label()->text(),
              "Last check: —   •   Usable sources: ?   •   New quests: 7   •   To review: 3");
}

TEST(HomePage, CardsOpenTheirPages) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    for (std::size_t i = 0; i < HOME_CARDS.size(); ++i) {
        // The click in the previous round left the home page, so it is shown again before the next
        // card is pressed.
        HomePage& page = window.show<HomePage>("home");
        QTest::mouseClick(page.card_button(i), Qt::LeftButton);
        EXPECT_EQ(window.hub->active(), HOME_CARDS[i].page) << i;
    }
}

TEST(HomePage, BrowserHandOffs) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HomePage& page = window.show<HomePage>("home");
    const Translator& tr = window.hub->translator();
    std::vector<std::string> opened;
    // The opener stands in for the real browser, and its return value tells the page whether the
    // address was taken.
    page.set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    QTest::mouseClick(page.donate_button(), Qt::LeftButton);
    // Comparing the whole vector checks the addresses, their order and that each click opened just
    // one.
    EXPECT_EQ(opened, (std::vector<std::string>{ADDON_DOWNLOAD_URL, DONATION_URL}));
    EXPECT_TRUE(window.hub->dialogs().history().empty());

    // A browser that reports failure, and one that fails.
    page.set_url_opener([](const std::string&) { return false; });
    // Each failing click opens its own error box, so one answer is queued before each.
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page.download_button(), Qt::LeftButton);
    // An opener that throws must end in the same kind of error box as one that returns false; the
    // exception may not escape the click handler.
    page.set_url_opener([](const std::string&) -> bool { throw std::runtime_error("no browser"); });
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page.donate_button(), Qt::LeftButton);
    const auto& history = window.hub->dialogs().history();
    // The two successful clicks added nothing, so the entries are the failed download and then the
    // failed donation, each with its own title and message.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, "error");
    EXPECT_EQ(history[0].title, qtr(tr, "home.addon.download"));
    EXPECT_EQ(history[0].message, qtr(tr, "home.addon.error"));
    EXPECT_TRUE(history[0].message.contains(ADDON_DOWNLOAD_URL));
    EXPECT_EQ(history[1].title, qtr(tr, "home.donate"));
    EXPECT_EQ(history[1].message, qtr(tr, "home.donate.error"));
    EXPECT_TRUE(history[1].message.contains(DONATION_URL));
    EXPECT_EQ(window.hub->active(), "home");
}

TEST(HomePage, ImportOpensTheProfilesPageAndItsImport) {
    testing_qt::app();
    DemoWorld world;
    // The last argument selects easy mode, as the overview test for both modes shows with its
    // named variable.
    Window window(world.paths, "en", {}, true);
    HomePage& page = window.show<HomePage>("home");
    QTest::mouseClick(page.import_button(), Qt::LeftButton);
    EXPECT_EQ(window.hub->active(), "myprofiles");
    // built_page gives a general page pointer; the cast yields null if another type sits under
    // that name, which the assertion catches before the pointer is used.
    auto* profiles = qobject_cast<ProfilesPage*>(window.hub->built_page("myprofiles"));
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(profiles->import_dialog(), nullptr) << "the import waits until the page is shown";
    // The import starts from the event loop, so events are processed on every try; without that
    // the dialog would never appear.
    ASSERT_TRUE(wait_until([&] {
        QCoreApplication::processEvents();
        return profiles->import_dialog() != nullptr;
    }));
    EXPECT_TRUE(profiles->import_dialog()->isVisible());
    // The dialog's scan of the game folder runs on the runner; let it end.
    ASSERT_TRUE(wait_until([&] {
        QCoreApplication::processEvents();
        return !window.hub->busy();
    }));
    // Events queued as the runner finished are handled while the dialog is still open, before it
    // is closed and the window goes away.
    QCoreApplication::processEvents();
    profiles->import_dialog()->close();
}

// An empty summary means no check was made. Once there is content, missing figures count as 0 and
// an empty generatedAt becomes a dash. The sources are a single figure here, not a ratio: the full
// row lists one provider and still shows 3.
TEST(OverviewStatusText, Forms) {
    const Translator tr("en");
    const struct {
        const char* name;
        Json summary;
        std::string text;
    } cases[] = {
        {"no check", Json::object(), tr.tr("ov.status_none")},
        {"full", {{"generatedAt", "2026-12-01T10:00:00Z"}, {"providersWithUsableRecords", 3},
                  {"newToWayloftUnique", 12}, {"needsReviewNewQuests", 4}, {"perProvider", {{"a", 1}}}},
         "Last check: 2026-12-01T10:00:00Z   •   Usable sources: 3   •   New quests: 12   •   To review: 4"},
        {"absent figures", {{"generatedAt", ""}, {"perProvider", Json::object()}},
         "Last check: —   •   Usable sources: 0   •   New quests: 0   •   To review: 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(overview_status_text(c.summary, tr), c.text) << c.name;
}

TEST(OverviewPage, FirstPageOfTheAdvancedModeInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        // The stored selection's default is the overview, which no rail button marks.
        EXPECT_EQ(window.hub->active(), "overview") << lang;
        // The page is fetched without a call to show, so it must have been built when the window
        // started.
        auto* page = qobject_cast<OverviewPage*>(window.hub->built_page("overview"));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->status_label()->text(), qtr(window.hub->translator(), "ov.status_none"));
        testing_pages::save_picture(*window.root, "overview_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(*page), std::vector<std::string>{}) << lang;
    }
}

TEST(OverviewPage, StatusFromTheOnlineSummary) {
    testing_qt::app();
    DemoWorld world;
    // The test and the service lambda share this value, so a change made here later is what the
    // service sees on its next call.
    auto summary = std::make_shared<Json>(Json{{"generatedAt", "2026-12-01T10:00:00Z"},
                                               {"providersWithUsableRecords", 3},
                                               {"newToWayloftUnique", 12},
                                               {"needsReviewNewQuests", 4}});
    HubOptions options;
    options.services.online_summary = [summary]() -> Json {
        // Null is the signal to fail: the test sets it after the first check to turn a working
        // service into a damaged one.
        if (summary->is_null()) throw std::runtime_error("damaged");
        return *summary;
    };
    Window window(world.paths, "en", std::move(options));
    OverviewPage& page = window.show<OverviewPage>("overview");
    EXPECT_EQ(page.status_label()->text(),
              "Last check: 2026-12-01T10:00:00Z   •   Usable sources: 3   •   New quests: 12   •   To review: 4");
    *summary = nullptr;
    // Showing the page again makes it read the summary anew. The earlier reference stays valid
    // because the same page object is reused.
    window.show<OverviewPage>("overview");
    // An unreadable summary gives "?" for each figure and a dash for the stamp, unlike absent
    // figures, which read as 0.
    EXPECT_EQ(page.status_label()->text(),
              "Last check: —   •   Usable sources: ?   •   New quests: ?   •   To review: ?");
}

TEST(OverviewPage, StepsOpenTheirPagesInBothModes) {
    testing_qt::app();
    DemoWorld world;
    for (const bool easy : {false, true}) {
        HubOptions options;
        Window window(world.paths, "en", std::move(options), easy);
        // Every press starts from the overview, since the one before may have left it. Steps 0 to
        // 3 are the numbered buttons; 4 stands for the separate bugs button.
        auto press = [&](std::size_t step) {
            OverviewPage& page = window.show<OverviewPage>("overview");
            QTest::mouseClick(step < 4 ? page.step_button(step) : page.bugs_button(), Qt::LeftButton);
        };
        press(0);
        EXPECT_EQ(window.hub->active(), "routeeditor");
        // The page name is the same in both modes, and only the view behind it changes:
        // "routeeditor_easy" in easy mode, "routeeditor" otherwise.
        EXPECT_EQ(window.hub->active_view(), easy ? "routeeditor_easy" : "routeeditor");
        press(2);
        EXPECT_EQ(window.hub->active(), "newquests");
        press(3);
        EXPECT_EQ(window.hub->active(), "routes");
        press(4);
        EXPECT_EQ(window.hub->active(), "bugs");
        // The online check, where the program offers none, starts nothing and asks nothing.
        press(1);
        // The previous press ended on "bugs" and press itself returns to the overview, so still
        // being there means the click on step 1 led nowhere.
        EXPECT_EQ(window.hub->active(), "overview");
        // The history covers the whole round, so none of the five presses may have raised a box in
        // this mode.
        EXPECT_TRUE(window.hub->dialogs().history().empty());
    }
}

}  // namespace
}  // namespace helmdeck

