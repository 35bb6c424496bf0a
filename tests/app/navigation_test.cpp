// The window as the hub builds it: the first start on a fresh workspace,
// the page registry with its placeholder and simple-mode substitutes, mode
// and language changes, and what the settings remember across starts.

#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/dev/dev_page.hpp"
#include "helmdeck/gui/pages/frame/home_page.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

using hubtest::FakePage;

// With no settings file the hub falls back to its defaults: simple mode, home page, a 1400x880
// window. quiet_options() is called without a registry here, so the program's own pages are used
// and the home page is the real class.
TEST(HubStart, FreshWorkspaceOpensHomeInSimpleModeAndWritesSettings) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    ASSERT_FALSE(std::filesystem::exists(paths.settings_path));
    hubtest::Window w(paths, hubtest::quiet_options());
    HelmdeckApp& hub = *w.hub;

    EXPECT_EQ(w.root->windowTitle(), "Wayloft Helmdeck");
    EXPECT_EQ(w.root->size(), QSize(1400, 880));
    EXPECT_EQ(w.root->minimumSize(), QSize(1040, 680));
    EXPECT_TRUE(hub.nav()->easy_mode());
    EXPECT_EQ(hub.active(), "home");
    EXPECT_EQ(hub.active_view(), "home");
    // Three ids that agree on home but can differ elsewhere: in simple mode routebuilder is shown
    // through the view routebuilder_easy.
    EXPECT_EQ(hub.nav()->active(), "home");
    // The home page is the first page of the simple mode.
    ASSERT_NE(hub.built_page("home"), nullptr);
    EXPECT_NE(qobject_cast<HomePage*>(hub.built_page("home")), nullptr);
    // Qt reports a widget as visible only when its ancestors are shown too, so this also covers
    // the window.
    EXPECT_TRUE(hub.built_page("home")->isVisible());
    EXPECT_EQ(hub.log_buffer(), std::vector<std::string>{"Helmdeck started"});
    EXPECT_EQ(hub.header()->title_label()->text(), "Wayloft Helmdeck");
    EXPECT_EQ(hub.status()->op_label()->text(), "Ready");

    const Json stored = hubtest::read_settings(paths);
    EXPECT_EQ(stored[setting::nav_selection.key()], "home");
    EXPECT_EQ(stored[setting::easy_mode.key()], true);

    // The picture of the whole window, for people to look at.
    QCoreApplication::processEvents();
    // The events processed just before let pending layout and resize work finish, on which the
    // picture and the positions below depend.
    const QImage image = w.root->grab().toImage();
    // The picture goes beside the binary folder, not into the test's workspace, so it outlives the
    // test.
    const auto pictures = std::filesystem::path(HELMDECK_BIN_DIR).parent_path() / "ui_pictures";
    std::filesystem::create_directories(pictures);
    ASSERT_TRUE(image.save(QString::fromStdString((pictures / "hub.png").string())));
    // Header across the top, rail at the left, status bar at the bottom.
    const QPoint header_at = hub.header()->mapTo(w.root.get(), QPoint(0, 0));
    const QPoint rail_at = hub.nav()->mapTo(w.root.get(), QPoint(0, 0));
    const QPoint status_at = hub.status()->mapTo(w.root.get(), QPoint(0, 0));
    EXPECT_EQ(header_at, QPoint(0, 0));
    EXPECT_EQ(hub.header()->width(), 1400);
    EXPECT_EQ(hub.status()->width(), 1400);
    EXPECT_EQ(status_at.y() + hub.status()->height(), 880);
    EXPECT_EQ(rail_at.x(), 0);
    EXPECT_GE(rail_at.y(), hub.header()->height());
    EXPECT_GT(hub.page_host()->mapTo(w.root.get(), QPoint(0, 0)).x(), 0);
}

// Each row writes settings, opens a window and checks which page comes first. An explicit null
// mode starts advanced, unlike a missing settings file, which starts simple. In the second row the
// stored routes gives way to home, and the last check finds home written back over it.
TEST(HubStart, StoredSelectionAndModeChooseTheFirstPage) {
    const struct {
        const char* name;
        Json settings;
        const char* active;
        bool placeholder;
        bool easy;
    } cases[] = {
        {"advanced on routes", {{setting::easy_mode.key(), false}, {setting::nav_selection.key(), "routes"}}, "routes", false, false},
        {"simple ignores the selection", {{setting::easy_mode.key(), true}, {setting::nav_selection.key(), "routes"}}, "home", false, true},
        {"none starts advanced", {{setting::easy_mode.key(), nullptr}, {setting::nav_selection.key(), "testlab"}}, "testlab", false, false},
        {"unknown id shows the placeholder", {{setting::easy_mode.key(), false}, {setting::nav_selection.key(), "nosuchpage"}}, "nosuchpage",
         true, false},
        {"empty selection opens home", {{setting::easy_mode.key(), false}, {setting::nav_selection.key(), ""}}, "home", false, false},
    };
    for (const auto& c : cases) {
        hubtest::TempDir dir;
        const Paths paths = hubtest::workspace_paths(dir.path());
        hubtest::write_settings(paths, c.settings);
        auto counter = std::make_shared<hubtest::BuildCounter>();
        hubtest::Window w(paths, hubtest::quiet_options(hubtest::fake_registry({"home", "routes", "testlab"}, counter)));
        EXPECT_EQ(w.hub->active(), c.active) << c.name;
        EXPECT_EQ(w.hub->nav()->easy_mode(), c.easy) << c.name;
        Page* page = w.hub->built_page(c.active);
        ASSERT_NE(page, nullptr) << c.name;
        EXPECT_EQ(qobject_cast<DevPage*>(page) != nullptr, c.placeholder) << c.name;
        EXPECT_EQ(qobject_cast<FakePage*>(page) != nullptr, !c.placeholder) << c.name;
        // The id that was opened is stored: an empty selection becomes home, while nosuchpage
        // stays as it is although no such page is registered.
        EXPECT_EQ(hubtest::read_settings(paths)[setting::nav_selection.key()], c.active) << c.name;
    }
}

// Shows that the hub hides a page it leaves, keeps its widget and calls on_show again on each
// later request.
TEST(HubNavigation, PagesAreBuiltOnceAndRefreshedOnEveryShow) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    hubtest::write_settings(paths, {{setting::easy_mode.key(), false}, {setting::nav_selection.key(), "home"}});
    auto counter = std::make_shared<hubtest::BuildCounter>();
    PageRegistry registry = hubtest::fake_registry({"home", "routes"}, counter);
    // An entry whose page class is not there.
    registry["testlab"].factory = {};
    hubtest::Window w(paths, hubtest::quiet_options(std::move(registry)));
    HelmdeckApp& hub = *w.hub;

    hub.show_page("routes");
    auto* routes = qobject_cast<FakePage*>(hub.built_page("routes"));
    ASSERT_NE(routes, nullptr);
    EXPECT_FALSE(hub.built_page("home")->isVisible());
    hub.show_page("home");
    EXPECT_FALSE(routes->isVisible());
    hub.open_page("routes");
    // routes is already in front here; asking for it again still refreshes it.
    hub.show_page("routes");
    EXPECT_EQ(hub.built_page("routes"), routes);
    EXPECT_EQ(counter->builds["routes"], 1);
    // One show from the first show_page, one from open_page and one from the repeated show_page
    // make 3, with a single build.
    EXPECT_EQ(routes->shows, 3);
    EXPECT_TRUE(routes->isVisible());
    EXPECT_EQ(hubtest::read_settings(paths)[setting::nav_selection.key()], "routes");

    // A page id known to the registry without a page class shows the placeholder.
    hub.show_page("testlab");
    EXPECT_NE(qobject_cast<DevPage*>(hub.built_page("testlab")), nullptr);
    EXPECT_EQ(hub.nav()->active(), "testlab");
}

TEST(HubNavigation, SimpleModeSubstitutesAndModeChanges) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    auto counter = std::make_shared<hubtest::BuildCounter>();
    // No settings are written, so the hub starts in simple mode. Listing routebuilder also
    // registers its substitute routebuilder_easy in the fake registry.
    hubtest::Window w(paths, hubtest::quiet_options(
                                 hubtest::fake_registry({"home", "routebuilder", "testlab", "map"}, counter)));
    HelmdeckApp& hub = *w.hub;
    ASSERT_TRUE(hub.nav()->easy_mode());

    hub.show_page("routebuilder");
    // The view id names the widget in front while the rail keeps the page id, so the same rail
    // button stays selected whichever variant is shown.
    EXPECT_EQ(hub.active_view(), "routebuilder_easy");
    EXPECT_EQ(hub.nav()->active(), "routebuilder");
    Page* wizard = hub.built_page("routebuilder_easy");
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(hub.built_page("routebuilder"), nullptr);

    // To advanced while the wizard is visible: the full page, built now; the wizard stays cached.
    hub.nav()->set_mode(false);
    EXPECT_EQ(hub.active_view(), "routebuilder");
    EXPECT_EQ(counter->builds["routebuilder"], 1);
    EXPECT_EQ(hub.built_page("routebuilder_easy"), wizard);
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(hubtest::read_settings(paths)[setting::easy_mode.key()], false);

    // To simple while an advanced-only page is visible: home.
    hub.show_page("testlab");
    hub.nav()->set_mode(true);
    EXPECT_EQ(hub.active(), "home");
    EXPECT_EQ(hubtest::read_settings(paths)[setting::easy_mode.key()], true);

    // A simple page without a substitute stays and is refreshed.
    hub.show_page("map");
    auto* map = static_cast<FakePage*>(hub.built_page("map"));
    // Read after the first show, so the difference of 1 below comes from the mode switch alone.
    const int shows = map->shows;
    hub.nav()->set_mode(false);
    EXPECT_EQ(hub.active(), "map");
    EXPECT_EQ(map->shows, shows + 1);
}

// A language change drops the cached pages and builds the active one anew; the others wait for
// their next show. The second half opens another window on the same settings file to check what
// was stored.
TEST(HubNavigation, LanguageChangeRebuildsOnlyTheActivePageAndIsRemembered) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    hubtest::write_settings(paths, {{setting::easy_mode.key(), false}});
    auto counter = std::make_shared<hubtest::BuildCounter>();
    {
        // The braces end this window and its hub before the next one starts on the same settings.
        hubtest::Window w(paths, hubtest::quiet_options(hubtest::fake_registry({"home", "routes", "log"}, counter)));
        HelmdeckApp& hub = *w.hub;
        hub.show_page("log");
        hub.show_page("routes");
        // The English text is kept for comparison, so the test depends on the label changing and
        // not on a particular German wording.
        const QString english = hub.nav()->page_button("routes")->text();
        hub.set_language("de");
        EXPECT_EQ(hub.translator().language(), "de");
        EXPECT_NE(hub.nav()->page_button("routes")->text(), english);
        // routes and log were both built before; just the rebuilt routes is left in the cache.
        EXPECT_EQ(hub.pages().size(), 1u);
        EXPECT_EQ(counter->builds["routes"], 2);
        EXPECT_EQ(hub.active(), "routes");
        EXPECT_EQ(hub.built_page("log"), nullptr);
        hub.show_page("log");
        EXPECT_EQ(counter->builds["log"], 2);
        w.root->close();
    }
    const Json stored = hubtest::read_settings(paths);
    EXPECT_EQ(stored[setting::language.key()], "de");
    EXPECT_EQ(stored[setting::nav_selection.key()], "log");
    EXPECT_TRUE(stored[setting::window_geometry.key()].is_string());

    // The next start remembers language, mode and page.
    hubtest::Window again(paths, hubtest::quiet_options(hubtest::fake_registry({"home", "log"}, counter)));
    EXPECT_EQ(again.hub->translator().language(), "de");
    EXPECT_FALSE(again.hub->nav()->easy_mode());
    EXPECT_EQ(again.hub->active(), "log");

    // An unknown language code falls back to English.
    again.hub->set_language("xx");
    // The fallback itself is stored, so xx does not come back at the next start.
    EXPECT_EQ(hubtest::read_settings(paths)[setting::language.key()], "en");
}

// The factory throws on each call, and the hub must catch that, hide the old page, log and show
// the error, and cache nothing. The page opened at start is home, so the failure falls in a later
// switch.
TEST(HubNavigation, AFailingPageAfterStartUpLeavesTheAreaEmptyAndRetries) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    hubtest::write_settings(paths, {{setting::easy_mode.key(), false}, {setting::nav_selection.key(), "home"}});
    auto counter = std::make_shared<hubtest::BuildCounter>();
    PageRegistry registry = hubtest::fake_registry({"home"}, counter);
    // Declared before the window because the factory handed to the hub refers to it; locals are
    // destroyed in reverse order.
    int attempts = 0;
    registry["bugs"].factory = [&attempts](QWidget*, HelmdeckApp&) -> Page* {
        ++attempts;
        throw std::runtime_error("broken page");
    };
    hubtest::Window w(paths, hubtest::quiet_options(std::move(registry)));
    HelmdeckApp& hub = *w.hub;

    for (int click = 1; click <= 2; ++click) {
        ThemedButton* button = hub.nav()->page_button("bugs");
        ASSERT_NE(button, nullptr);
        // Each failure opens a dialog, so each round sets its own answer before the click.
        hub.dialogs().preset_answer(std::string("ok"));
        QTest::mouseClick(button, Qt::LeftButton);  // reaches the hub through the rail
        // A second attempt on the second click shows that the failure was not remembered as a
        // built page.
        EXPECT_EQ(attempts, click);
        EXPECT_FALSE(hub.built_page("home")->isVisible());
        EXPECT_EQ(hub.built_page("bugs"), nullptr);
        EXPECT_NE(hub.log_buffer().back().find("broken page"), std::string::npos) << hub.log_buffer().back();
        // The failure is shown too.
        ASSERT_EQ(hub.dialogs().history().size(), static_cast<std::size_t>(click));
        EXPECT_EQ(hub.dialogs().history().back().message, QString("RuntimeError: broken page"));
    }
    hub.show_page("home");
    EXPECT_TRUE(hub.built_page("home")->isVisible());
}

// Checks how stored values are limited. A size under the minimum is raised, 900x500 to 1040x680,
// and unreadable or null geometry gives 1400x880. A font scale of 3 is cut to 1.6, while 0 and the
// text "big" both give 1.18; 1.0 is accepted, so 1.18 is the fallback and not a lower limit.
TEST(HubGeometry, StoredGeometryAndFontScale) {
    const struct {
        Json geometry;
        Json font_scale;
        QSize size;
        double factor;
    } cases[] = {
        {"1200x800+10+20", 1.0, QSize(1200, 800), 1.0},
        {"900x500", 3, QSize(1040, 680), 1.6},
        {"garbage", 0, QSize(1400, 880), 1.18},
        {nullptr, "big", QSize(1400, 880), 1.18},
    };
    for (const auto& c : cases) {
        hubtest::TempDir dir;
        const Paths paths = hubtest::workspace_paths(dir.path());
        hubtest::write_settings(paths, {{setting::window_geometry.key(), c.geometry}, {setting::font_scale.key(), c.font_scale}});
        hubtest::Window w(paths, hubtest::quiet_options());
        // Only the size is compared, so the +10+20 of the first row just shows that a position
        // does not upset it.
        EXPECT_EQ(w.root->size(), c.size) << c.geometry.dump();
        EXPECT_DOUBLE_EQ(w.hub->font_factor(), c.factor) << c.font_scale.dump();
    }
}

}  // namespace
}  // namespace helmdeck
