// The page base and its two-phase build, the placeholder page, the header's
// lines and compass, and the navigation rail's modes, marking and wheel.

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/dev/dev_page.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// Exercises the parts of the window's frame one at a time, without a main window. FakeHost hands a
// page its theme, translator and dialogs and keeps the logged lines, so a test can see what the
// page reported. CountingPage and NamedDevPage go through the page factory, which constructs a
// page and then builds it. Header and NavRail take the theme and translator directly; the tests
// drive them by clicks, wheel events and setters and read back labels, looks and positions. Both
// refer to the caller's translator, and a language change reaches their texts through relabel.
class FakeHost : public PageHost {
public:
    explicit FakeHost(Theme& theme) : theme_(theme), dialogs_(theme, tr_) {}
    Theme& theme() override { return theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return dialogs_; }
    void log(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;

private:
    Theme& theme_;
    Translator tr_;
    // Built from theme_ and tr_, so it has to stay declared after both.
    Dialogs dialogs_;
};

// A page that can be told to fail halfway through its build, to show what the factory does with
// the remains.
class CountingPage : public Page {
public:
    CountingPage(QWidget* parent, PageHost& app, bool fail) : Page(parent, app), fail_(fail) {}
    void build() override {
        ++builds;
        // The label is added before the throw, so a failing page already has a child when the
        // factory has to discard it.
        new QLabel("content", this);
        if (fail_) throw std::runtime_error("cannot build");
        // Reached only when the build succeeds, so one "built" line in the host stands for one
        // finished build.
        log("built");
    }
    int builds = 0;

private:
    bool fail_;
};

// Replaces the title and the note but not the heading, so a test can see that the heading keeps
// its standard text.
class NamedDevPage : public DevPage {
public:
    using DevPage::DevPage;
    QString title() const override { return "World Map"; }
    QString note() const override { return "Soon."; }
};

// Building is a separate step because a virtual call from the Page constructor would not reach the
// derived build(). The factory makes that call once the object is complete, and the count of 1
// shows it is not repeated.
TEST(Page, FactoryBuildsOnceAndDropsAPageThatFails) {
    testing_ui::app();
    // The folder does not exist: nothing in this test looks at a texture, and the theme can still
    // be handed to pages without one.
    Theme theme("/nonexistent");
    FakeHost host(theme);
    QWidget area;
    CountingPage* page = make_page<CountingPage>(&area, host, false);
    EXPECT_EQ(page->builds, 1);
    EXPECT_EQ(page->parentWidget(), &area);
    EXPECT_EQ(&page->theme(), &theme);
    EXPECT_EQ(host.lines, std::vector<std::string>{"built"});
    // Removed first, because area would still own this page and the search below would find it.
    // With it gone, an empty result speaks for the failed page alone.
    delete page;
    // The exception reaches the caller unchanged in type, after the factory has deleted the page.
    EXPECT_THROW(make_page<CountingPage>(&area, host, true), std::runtime_error);
    EXPECT_TRUE(area.findChildren<Page*>().isEmpty());  // the half-built page is gone
}

TEST(Page, PlaceholderShowsItsTitleOrTheUnderDevelopmentTexts) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    FakeHost host(theme);
    const Translator& tr = host.translator();
    QWidget area;
    auto* plain = page_factory<DevPage>()(&area, host);
    // page_factory yields a callable for a page of the given type, so the cast back to DevPage is
    // valid. Both pages belong to area, which deletes them.
    auto* dev = static_cast<DevPage*>(plain);
    EXPECT_EQ(dev->title_label()->text(), qtr(tr, "page.dev"));
    EXPECT_EQ(dev->heading_label()->text(), qtr(tr, "page.dev"));
    EXPECT_EQ(dev->note_label()->text(), qtr(tr, "page.dev_note"));
    EXPECT_TRUE(dev->heading_label()->styleSheet().contains(color_name(ColorRole::warn)));
    auto* named = make_page<NamedDevPage>(&area, host);
    EXPECT_EQ(named->title_label()->text(), "World Map");
    EXPECT_EQ(named->heading_label()->text(), qtr(tr, "page.dev"));
    EXPECT_EQ(named->note_label()->text(), "Soon.");
}

TEST(Header, HealthAndLastCheckLines) {
    testing_ui::app();
    Theme theme("/nonexistent");
    Translator tr;
    // The version is passed bare and the header adds the "v".
    Header header(nullptr, theme, tr, {"", "1.2.3"});
    EXPECT_EQ(header.title_label()->text(), "Wayloft Helmdeck");
    EXPECT_EQ(header.version_label()->text(), "v1.2.3");
    EXPECT_EQ(header.subtitle_label()->text(), qtr(tr, "app.subtitle"));
    EXPECT_TRUE(header.health_label()->text().isEmpty());  // until the first refresh
    EXPECT_TRUE(header.last_check_label()->text().isEmpty());

    // The dash marks an unknown value, both for the counts and for the time of the last check.
    const std::string dash = "\u2014";
    // A total of 0 means nothing is known yet: both counts become dashes in the dim colour, even
    // with 4 usable and 2 unsupported, and the unsupported note is left out. Otherwise the rows
    // fix the colour on both sides of the change, with 2 of 5 a warning and 3 of 5 fine.
    const struct {
        int usable, total, unsupported;
        const char* scope;
        QString expected;
        ColorRole colour;
    } cases[] = {
        {0, 0, 0, "remote", qtr(tr, "header.sources", {{"usable", dash}, {"total", dash}}), ColorRole::text_dim},
        {4, 0, 2, "local", qtr(tr, "header.sources", {{"usable", dash}, {"total", dash}}), ColorRole::text_dim},
        {2, 5, 0, "remote", qtr(tr, "header.sources", {{"usable", 2}, {"total", 5}}), ColorRole::warn},
        {3, 5, 0, "remote", qtr(tr, "header.sources", {{"usable", 3}, {"total", 5}}), ColorRole::ok},
        {3, 4, 1, "remote",
         qtr(tr, "header.sources", {{"usable", 3}, {"total", 4}}) + qtr(tr, "header.sources.unsupported", {{"n", 1}}),
         ColorRole::ok},
        {1, 6, 0, "local", qtr(tr, "header.sources.local", {{"usable", 1}, {"total", 6}}), ColorRole::warn},
        {5, 6, 0, "local", qtr(tr, "header.sources.local", {{"usable", 5}, {"total", 6}}), ColorRole::ok},
    };
    // One header goes through all rows, so each call has to replace text and colour completely; an
    // unsupported note left over from one row would fail the next.
    for (const auto& c : cases) {
        header.set_health(c.usable, c.total, c.unsupported, c.scope);
        EXPECT_EQ(header.health_label()->text(), c.expected) << c.usable << "/" << c.total << " " << c.scope;
        EXPECT_EQ(header.health_color(), color(c.colour)) << c.usable << "/" << c.total;
    }
    // The line was empty after construction and now shows a dash, although set_last_refresh has
    // not been called: set_health fills it too.
    EXPECT_EQ(header.last_check_label()->text(), qtr(tr, "header.lastcheck", {{"stamp", dash}}));
    header.set_last_refresh("2026-12-21 10:00");
    EXPECT_EQ(header.last_check_label()->text(), qtr(tr, "header.lastcheck", {{"stamp", "2026-12-21 10:00"}}));
    header.set_last_refresh(std::nullopt);
    EXPECT_EQ(header.last_check_label()->text(), qtr(tr, "header.lastcheck", {{"stamp", dash}}));
}

TEST(Header, CompassComesFromThePictureElseTheTextureElseNothing) {
    // The side is 52 times the scale, rounded, and at least 40: 1.18 gives 61.36 and so 61, while
    // 0.7 gives 36.4 and is raised to 40.
    const struct {
        double scale;
        int side;
    } sides[] = {{1.0, 52}, {0.5, 40}, {0.7, 40}, {1.18, 61}, {1.25, 65}, {1.5, 78}, {2.0, 104}};
    for (const auto& s : sides) EXPECT_EQ(Header::compass_side(s.scale), s.side) << s.scale;

    testing_ui::app();
    Translator tr;
    testing_ui::TempDir dir;
    // A file that exists but cannot be decoded differs from a missing one: the missing picture is
    // replaced by the texture, the broken one leaves the header without a compass.
    write_file_atomic(dir.path() / "broken.png", "not a png");
    const auto picture = testing_ui::shipped_assets() / "wayloft_compass_original.png";
    // Each case has its own theme: the fitted compass is cached in it.
    const struct {
        const char* name;
        std::filesystem::path textures;
        double scale;
        bool decode;
        std::filesystem::path picture;
        bool shown;
    } cases[] = {
        {"picture", testing_ui::shipped_textures(), 1.25, true, picture, true},
        {"texture stands in", testing_ui::shipped_textures(), 1.25, true, dir.path() / "missing.png", true},
        {"picture without textures", dir.path(), 1.0, true, picture, true},
        {"neither", dir.path(), 1.0, true, dir.path() / "missing.png", false},
        {"broken picture", testing_ui::shipped_textures(), 1.0, true, dir.path() / "broken.png", false},
        {"no image support", testing_ui::shipped_textures(), 1.0, false, picture, false},
    };
    for (const auto& c : cases) {
        // With decode_images off there is no compass even though both the picture and the textures
        // are present.
        Theme theme(c.textures, c.scale, ThemeOptions{.decode_images = c.decode});
        Header header(nullptr, theme, tr, {c.picture, "1"});
        EXPECT_EQ(header.has_compass(), c.shown) << c.name;
        if (c.shown) {
            const QSize size = header.compass_label()->pixmap().size();
            // The longer side is compared, since fitting keeps the picture's proportions and the
            // other side may be shorter. At scale 1.25 it is 65.
            EXPECT_EQ(std::max(size.width(), size.height()), Header::compass_side(c.scale)) << c.name;
        }
    }
    // The fitted picture is kept in the theme's cache under its size.
    Theme theme(testing_ui::shipped_textures());
    Header first(nullptr, theme, tr, {picture, "1"});
    Header second(nullptr, theme, tr, {picture, "1"});
    // Equal cache keys mean that both labels share one pixmap; two separately scaled copies would
    // look alike but have different keys.
    EXPECT_EQ(first.compass_label()->pixmap().cacheKey(), second.compass_label()->pixmap().cacheKey());
}

// Turns literals into the std::string vector that listed_ids() is compared with.
std::vector<std::string> ids(std::initializer_list<std::string_view> list) { return {list.begin(), list.end()}; }

TEST(NavRail, ModesListTheirPagesInOrder) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    Translator tr;
    std::vector<bool> modes;
    // The empty function is the page callback, which this test has no use for. The last one is
    // told true for the simple mode and false for the advanced one.
    NavRail rail(nullptr, theme, tr, {}, true, [&](bool simple) { modes.push_back(simple); });
    EXPECT_TRUE(rail.easy_mode());
    EXPECT_EQ(rail.listed_ids(), rail.simple_ids());
    EXPECT_EQ(rail.listed_ids(), ids({"home", "myprofiles", "routebuilder", "newquests", "dbupdate", "map", "settings"}));
    EXPECT_EQ(rail.mode_label()->text(), qtr(tr, "nav.simple"));
    EXPECT_EQ(rail.mode_button()->text(), qtr(tr, "nav.to_advanced"));
    EXPECT_TRUE(modes.empty());  // construction does not notify

    QTest::mouseClick(rail.mode_button(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(rail.easy_mode());
    EXPECT_EQ(modes, std::vector<bool>{false});
    const auto advanced = rail.listed_ids();
    // Stops here on a wrong size, because the fixed indexes below would otherwise read past the
    // end.
    ASSERT_EQ(advanced.size(), 21u);
    // The overview is a page without an entry of its own in the list.
    EXPECT_EQ(std::find(advanced.begin(), advanced.end(), "overview"), advanced.end());
    EXPECT_EQ(advanced[8], "settings");
    EXPECT_EQ(advanced[9], "online");
    EXPECT_EQ(advanced.back(), "log");
    EXPECT_EQ(rail.mode_label()->text(), qtr(tr, "nav.advanced"));
    EXPECT_EQ(rail.mode_button()->text(), qtr(tr, "nav.to_simple"));
    EXPECT_EQ(rail.page_button("bugs")->text(), qtr(tr, "nav.bugs"));

    // The second argument turns the notification off, so modes keeps its single entry from the
    // click.
    rail.set_mode(true, false);
    EXPECT_EQ(modes.size(), 1u);
    EXPECT_EQ(rail.listed_ids().size(), 7u);
    // Only the listed buttons are shown, top to bottom in list order.
    rail.resize(rail.width(), 900);
    // isVisible() is true only when the parents are shown as well, so the rail has to be shown
    // before the buttons are asked.
    rail.show();
    // Starts below zero so that a first button at y = 0 passes.
    int last_y = -1;
    for (const auto& id : rail.listed_ids()) {
        ThemedButton* button = rail.page_button(id);
        EXPECT_TRUE(button->isVisible()) << id;
        EXPECT_GT(button->y(), last_y) << id;
        last_y = button->y();
    }
    // The button exists although the simple mode does not list it: a mode hides buttons rather
    // than removing them.
    EXPECT_FALSE(rail.page_button("testlab")->isVisible());
}

TEST(NavRail, ClickMarksThenSelectsAndModesKeepTheMark) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    Translator tr;
    // The callback needs the rail, which does not exist yet when the lambda is written. The
    // pointer is filled in right after construction and before the first click, the earliest point
    // at which the callback is used.
    NavRail* rail_ptr = nullptr;
    std::vector<std::string> selected;
    NavRail rail(nullptr, theme, tr, [&](const std::string& id) {
        EXPECT_EQ(rail_ptr->active(), id);  // marked before the callback
        selected.push_back(id);
    });
    rail_ptr = &rail;
    QTest::mouseClick(rail.page_button("map"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selected, std::vector<std::string>{"map"});
    EXPECT_EQ(rail.page_button("map")->resting_look(), "pressed");
    EXPECT_EQ(rail.page_button("home")->resting_look(), "normal");

    // "map" is listed in both modes, so its mark can be followed across the change.
    rail.set_mode(false);
    EXPECT_EQ(rail.page_button("map")->resting_look(), "pressed");
    rail.set_active("home");
    EXPECT_EQ(rail.page_button("map")->resting_look(), "normal");
    EXPECT_EQ(rail.page_button("home")->look(), "pressed");
    // The overview can be the visible page while no listed button is marked.
    rail.set_active("overview");
    for (const auto& id : rail.listed_ids()) EXPECT_EQ(rail.page_button(id)->resting_look(), "normal") << id;
    rail.set_active(std::nullopt);
    EXPECT_EQ(rail.active(), std::nullopt);
}

TEST(NavRail, LanguageChangeRelabelsBothBarsButNotTheName) {
    testing_ui::app();
    Theme theme("/nonexistent");
    Translator tr("en");
    NavRail rail(nullptr, theme, tr, {});
    Header header(nullptr, theme, tr, {"", "1"});
    // Fills the health and last-check lines. Left empty, they would be the same in both languages
    // and fail the comparison below.
    header.set_health(3, 5);
    auto texts = [&] {
        // "bugs" is not listed in the simple mode the rail starts in, so this also covers
        // relabelling a hidden button.
        return std::vector<QString>{rail.mode_label()->text(), rail.mode_button()->text(),
                                    rail.page_button("home")->text(), rail.page_button("bugs")->text(),
                                    header.subtitle_label()->text(), header.health_label()->text(),
                                    header.last_check_label()->text()};
    };
    const auto english = texts();
    // Without the second language the comparisons would say nothing, so the test ends here if it
    // cannot be set.
    ASSERT_TRUE(tr.set_language("de"));
    rail.relabel();
    header.relabel();
    const auto german = texts();
    for (std::size_t i = 0; i < english.size(); ++i) EXPECT_NE(german[i], english[i]) << i;
    EXPECT_EQ(german[0], qtr(tr, "nav.simple"));
    EXPECT_EQ(header.title_label()->text(), "Wayloft Helmdeck");
}

TEST(NavRail, WidthFollowsTheScale) {
    testing_ui::app();
    Translator tr;
    const struct {
        double scale;
        int button;
    } cases[] = {{1.0, 203}, {1.18, 240}, {1.25, 254}, {1.5, 304}, {2.0, 406}};
    for (const auto& c : cases) {
        EXPECT_EQ(NavRail::button_width(c.scale), c.button) << c.scale;
        Theme theme("/nonexistent", c.scale);
        NavRail rail(nullptr, theme, tr, {});
        // The 32 pixels around the button do not grow with the scale: 203 + 32 = 235 and 406 + 32
        // = 438. The mode button's height of 40 stays fixed as well.
        EXPECT_EQ(rail.width(), c.button + 32) << c.scale;
        EXPECT_EQ(rail.page_button("home")->width(), c.button);
        EXPECT_EQ(rail.mode_button()->size(), QSize(c.button, 40));
    }
}

TEST(NavRail, WheelScrollsTheListFromAnywhereOnIt) {
    const struct {
        int delta, units;
    } units[] = {{240, -2}, {60, -1}, {120, -1}, {0, 0}, {-120, 1}, {-360, 3}, {-1, 1}};
    // One unit per 120 of delta with the sign turned round, since a positive delta scrolls up:
    // -360 gives 3. A smaller movement still counts as a whole unit, so 60 gives -1 and -1 gives
    // 1, and 0 stays 0.
    for (const auto& u : units) EXPECT_EQ(NavRail::wheel_units(u.delta), u.units) << u.delta;

    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    Translator tr;
    // The advanced list is used because it is long enough to overflow a height of 400.
    NavRail rail(nullptr, theme, tr, {}, false);
    rail.resize(rail.width(), 400);
    rail.show();
    QScrollBar* bar = rail.list()->verticalScrollBar();
    // The checks below go two steps down; with less room the bar would stop at its maximum and the
    // values would not match.
    ASSERT_GT(bar->maximum(), 2 * bar->singleStep());
    // Sends the event straight to the target, so it is handled before the call returns, and
    // reports whether it was accepted.
    auto wheel = [](QWidget* target, int delta) {
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(wheel(rail.page_button("home"), -240));
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    wheel(rail.list()->viewport(), 60);
    // Two steps down and then one up, as a delta of 60 counts as a full unit.
    EXPECT_EQ(bar->value(), bar->singleStep());
    wheel(rail.page_button("log"), 0);
    EXPECT_EQ(bar->value(), bar->singleStep());
    EXPECT_TRUE(wheel(&rail, -120));
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    // The rail is already in the advanced mode, so the list returns to the top even when the mode
    // stays the same.
    rail.set_mode(false, false);
    EXPECT_EQ(bar->value(), 0);  // a mode change scrolls to the top
}

// A page low in the list made active before the rail is shown (as at
// start-up) is in sight once it is; a click on a shown button keeps the
// list where it is.
TEST(NavRail, TheActivePageIsInSightFromTheFirstShowing) {
    testing_ui::app();
    Theme theme(testing_ui::shipped_textures());
    Translator tr;
    // "log" is the last entry of the advanced list and needs scrolling, while "home" must be in
    // sight as well.
    for (const char* id : {"log", "bugs", "home"}) {
        SCOPED_TRACE(id);
        NavRail rail(nullptr, theme, tr, {}, false);
        rail.set_active(std::string(id));
        rail.resize(rail.width(), 400);
        rail.show();
        // Lets events queued by the showing run before any position is read.
        QCoreApplication::processEvents();
        QWidget* viewport = rail.list()->viewport();
        ThemedButton* button = rail.page_button(id);
        // If the whole list fitted, each button would be in sight without any scrolling and the
        // check would prove nothing.
        ASSERT_GT(rail.list()->verticalScrollBar()->maximum(), 0);
        // The button's own position is relative to its parent, so it is mapped to the viewport,
        // where a scrolled-away button falls outside the rectangle.
        const QRect shown(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(shown)) << shown.y() << " in " << viewport->height();
        const int at = rail.list()->verticalScrollBar()->value();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(rail.list()->verticalScrollBar()->value(), at);
    }
}

}  // namespace
}  // namespace helmdeck
