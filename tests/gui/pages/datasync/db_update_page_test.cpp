// The Update Database page on the demo world, driven as a player would
// through the hub's runner, in every language: a fresh workspace (the
// not-configured text, Install disabled, the approved-fixes button only
// informing), the feed folder typed into its field and saved after a pause,
// a check of the packaged signed test feed (four change rows, "Found
// version … verified", Install enabled), the consented install that leaves
// "Wayloft_DataSync/Data.lua" in the AddOns folder, a check of an older
// unsigned release (the downgrade line in the consent, the unsigned
// warning, twelve ids at most), a refused install, rollback, a snapshot
// folder imported through the folder dialog and the approved fixes installed
// as the local pack. Pictures at the default and the minimum window size,
// with no caption cut off.

#include <atomic>
#include <thread>

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/datasync/db_update_page.hpp"
#include "helmdeck/gui/pages/datasync/db_update_texts.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Presses the button and waits until the hub has routed `name`.
::testing::AssertionResult press_and_wait(Window& window, ThemedButton* button, const std::string& name, bool ok = true) {
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(button, Qt::LeftButton);
    for (int waited = 0; waited < 120; ++waited) {
        for (const QList<QVariant>& signal : routed)
            if (signal.at(0).toString().toStdString() == name) {
                QCoreApplication::processEvents();
                if (signal.at(1).toBool() == ok) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << name << (ok ? " failed: " : " succeeded: ")
                                                     << window.hub->log_buffer().back();
            }
        routed.wait(500);
    }
    return ::testing::AssertionFailure() << name << " was not routed within a minute";
}

std::vector<std::string> column(const DataTable& table, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& row : table.rows()) out.push_back(table_cell_text(row, key));
    return out;
}

void no_clipped_captions(Window& window, DbUpdatePage& page, const std::string& picture) {
    testing_pages::save_picture(*window.root, picture);
    // The whole page, also what lies below the window's edge.
    if (QWidget* content = page.findChild<QWidget*>("dbupdate")) testing_pages::save_picture(*content, picture + "_page");
    EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << picture;
    const QSize size = window.root->size();
    window.root->resize(window.root->minimumSize());
    QCoreApplication::processEvents();
    testing_pages::save_picture(*window.root, picture + "_min");
    EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << picture << " at the minimum size";
    window.root->resize(size);
    QCoreApplication::processEvents();
}

// The demo world with an AddOns folder of its own holding an empty "Wayloft",
// and the packaged signed test feed copied beside it.
struct UpdateWorld {
    DemoWorld world;
    fs::path addons = world.dir / "game/Interface/AddOns";
    fs::path feed = world.dir / "feed";

    UpdateWorld() {
        fs::create_directories(addons / "Wayloft");
        fs::copy(fs::path(HELMDECK_SOURCE_DIR) / "assets/testfeed", feed, fs::copy_options::recursive);
        Settings settings(world.paths);
        settings.set(setting::wow_addons_path, addons.string());
        settings.set(setting::wow_dir, (world.dir / "game").string());
        settings.save();
    }
    HubOptions options() const {
        HubOptions o;
        o.services = program_services(world.paths);
        return o;
    }
};

TEST(DbUpdatePage, CheckInstallDowngradeRefusalAndRollbackInEveryLanguage) {
    testing_qt::app();
    for (const std::string& lang : testing_pages::languages()) {
        SCOPED_TRACE(lang);
        UpdateWorld w;
        Window window(w.world.paths, lang, w.options());
        const Translator& tr = window.hub->translator();
        Dialogs& dialogs = window.hub->dialogs();
        DbUpdatePage& page = window.show<DbUpdatePage>("dbupdate");
        EXPECT_FALSE(page.install_button()->enabled());
        EXPECT_FALSE(page.rollback_button()->enabled());
        EXPECT_TRUE(page.scan_button()->enabled()) << "the program's services hold the candidate pass";
        EXPECT_EQ(ustr(page.status_label()->text()).rfind(tr.tr("db.status.installed", {{"version", tr.tr("db.none")},
                                                                                         {"count", 0}}), 0),
                  0u);
        EXPECT_EQ(page.remote_label()->text(), qtr(tr, "db.remote.last", {{"stamp", tr.tr("db.remote.never")}}));
        EXPECT_FALSE(page.provider_table()->rows().empty()) << "one row per provider";

        // A fresh workspace: no update source is configured.
        ASSERT_TRUE(press_and_wait(window, page.update_button(), "dscheck"));
        EXPECT_EQ(page.diagnostics_label()->text(), qtr(tr, "db.noserver"));
        EXPECT_TRUE(page.change_table()->rows().empty());
        EXPECT_FALSE(page.install_button()->enabled());
        no_clipped_captions(window, page, "dbupdate_fresh_" + lang);

        // No approved fixes: the button only informs.
        dialogs.preset_answer(std::string("ok"));
        QTest::mouseClick(page.local_button(), Qt::LeftButton);
        ASSERT_FALSE(dialogs.history().empty());
        EXPECT_EQ(dialogs.history().back().kind, "info");
        EXPECT_EQ(dialogs.history().back().message, qtr(tr, "db.local.none"));
        EXPECT_FALSE(window.hub->busy());

        // The feed folder typed into its field: in the settings at once, on disk after a pause.
        page.feed_dir_entry()->setFocus();
        QTest::keyClicks(page.feed_dir_entry(), qstr(w.feed.string()));
        EXPECT_EQ(window.hub->settings().get(setting::datasync_feed_dir), w.feed.string());
        ASSERT_TRUE(testing_qt::wait_for_events([&] { return !page.save_pending(); }, std::chrono::seconds(5)));
        EXPECT_EQ(Json::parse(read_file(w.world.paths.settings_path))[setting::datasync_feed_dir.key()], w.feed.string());

        // A check of the signed test feed previews its five new quests.
        ASSERT_TRUE(press_and_wait(window, page.update_button(), "dscheck"));
        EXPECT_EQ(column(*page.change_table(), "kind"),
                  (std::vector<std::string>{tr.tr("db.diff.added"), tr.tr("db.diff.changed"), tr.tr("db.diff.removed"),
                                            tr.tr("db.diff.conflicts")}));
        EXPECT_EQ(column(*page.change_table(), "count"), (std::vector<std::string>{"5", "0", "0", "0"}));
        EXPECT_EQ(column(*page.change_table(), "detail")[0], "90001, 90002, 90003, 90004, 90005");
        const std::string diagnostics = ustr(page.diagnostics_label()->text());
        EXPECT_NE(diagnostics.find(tr.tr("db.result.ok", {{"version", "2026.10.18-1"}})), std::string::npos) << diagnostics;
        EXPECT_NE(diagnostics.find(tr.tr("db.result.sig", {{"by", "wl-release-key-2026-1"}, {"ok", tr.tr("db.yes")}})),
                  std::string::npos)
            << diagnostics;
        EXPECT_TRUE(page.changelog_label()->text().startsWith(qtr(tr, "db.changelog") + "\n\u2022 "));
        EXPECT_TRUE(page.install_button()->enabled());
        EXPECT_EQ(page.warning_label()->text(), "");
        no_clipped_captions(window, page, "dbupdate_checked_" + lang);

        // Install with the player's yes: the consent text, then the pack in the AddOns folder.
        dialogs.preset_answer(std::string("yes"));
        dialogs.preset_answer(std::string("ok"));
        const std::size_t asked = dialogs.history().size();
        ASSERT_TRUE(press_and_wait(window, page.install_button(), "dsinstall"));
        ASSERT_EQ(dialogs.history().size(), asked + 2);
        EXPECT_EQ(dialogs.history()[asked].title, qtr(tr, "db.consent.title"));
        EXPECT_EQ(dialogs.history()[asked].message,
                  qtr(tr, "db.consent", {{"version", "2026.10.18-1"}, {"added", 5}, {"changed", 0}, {"removed", 0}}));
        EXPECT_EQ(dialogs.history()[asked + 1].title, qtr(tr, "db.title"));
        EXPECT_TRUE(fs::is_regular_file(w.addons / ADDON_DIR_NAME / DATA_LUA_NAME));
        EXPECT_EQ(page.diagnostics_label()->text(),
                  qtr(tr, "db.installed", {{"version", "2026.10.18-1"}}) + "\n" + qtr(tr, "db.installed.restart"));
        EXPECT_FALSE(page.install_button()->enabled());
        EXPECT_TRUE(page.rollback_button()->enabled());
        EXPECT_TRUE(page.status_label()->text().startsWith(
            qtr(tr, "db.status.installed", {{"version", "2026.10.18-1"}, {"count", 5}})));
        const Json journal = Json::parse(read_file(DataSyncState::default_path(w.world.paths.state_dir)));
        ASSERT_EQ(journal["consents"].size(), 1u);
        EXPECT_EQ(journal["consents"][0]["action"], "install");

        // An older unsigned release, allowed by the player: the downgrade and unsigned warnings.
        const fs::path old_feed = w.world.dir / "old-feed";
        ASSERT_EQ(run_program("fixturegen", {"feed", old_feed.string(), "--unsigned", "--version", "2026.01.01-1",
                                             "--records", "30"})
                      .exit_code,
                  0);
        window.hub->settings().set(setting::datasync_allow_unsigned, true);
        std::vector<QString> titles;
        page.set_folder_picker([&](QWidget*, const QString& title) -> std::optional<QString> {
            titles.push_back(title);
            return qstr(old_feed.string());
        });
        QTest::mouseClick(page.browse_button(), Qt::LeftButton);
        EXPECT_EQ(titles, std::vector<QString>{qtr(tr, "db.feeddir")});
        EXPECT_EQ(page.feed_dir_entry()->text(), qstr(old_feed.string()));
        EXPECT_EQ(window.hub->settings().get(setting::datasync_feed_dir), old_feed.string());
        ASSERT_TRUE(press_and_wait(window, page.update_button(), "dscheck"));
        const std::vector<std::string> counts = column(*page.change_table(), "count");
        ASSERT_EQ(counts.size(), 4u);
        EXPECT_EQ(counts[0], "25");
        EXPECT_EQ(column(*page.change_table(), "detail")[0],
                  "90006, 90007, 90008, 90009, 90010, 90011, 90012, 90013, 90014, 90015, 90016, 90017");
        EXPECT_NE(ustr(page.diagnostics_label()->text()).find(tr.tr("db.warn.downgrade")), std::string::npos);
        EXPECT_EQ(page.warning_label()->text(), qtr(tr, "db.warn.unsigned"));
        dialogs.preset_answer(std::string("no"));
        QTest::mouseClick(page.install_button(), Qt::LeftButton);
        const QString consent = dialogs.history().back().message;
        EXPECT_TRUE(consent.endsWith("\n" + qtr(tr, "db.warn.downgrade"))) << ustr(consent);
        EXPECT_FALSE(consent.contains(qtr(tr, "db.warn.same")));
        EXPECT_FALSE(window.hub->busy()) << "a no starts nothing";

        // Without an AddOns folder the install is refused and nothing changes.
        window.hub->settings().set(setting::wow_addons_path, (w.world.dir / "gone/Interface/AddOns").string());
        window.hub->settings().set(setting::wow_dir, (w.world.dir / "gone").string());
        dialogs.preset_answer(std::string("yes"));
        dialogs.preset_answer(std::string("ok"));  // the hub's error box
        ASSERT_TRUE(press_and_wait(window, page.install_button(), "dsinstall", false));
        EXPECT_EQ(page.diagnostics_label()->text(),
                  qtr(tr, "db.result.bad") + "\nUpdateError: ERR_NO_ADDONS_DIR");
        EXPECT_FALSE(page.install_button()->enabled());
        EXPECT_NE(ustr(page.warning_label()->text()).find(tr.tr("db.warn.noaddons")), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(w.addons / ADDON_DIR_NAME / DATA_LUA_NAME));
        no_clipped_captions(window, page, "dbupdate_refused_" + lang);

        // Rollback removes the pack that had no predecessor.
        window.hub->settings().set(setting::wow_addons_path, w.addons.string());
        page.on_show();
        ASSERT_TRUE(page.rollback_button()->enabled());
        dialogs.preset_answer(std::string("yes"));
        ASSERT_TRUE(press_and_wait(window, page.rollback_button(), "dsrollback"));
        EXPECT_EQ(dialogs.history().back().message, qtr(tr, "db.rollback.ask"));
        EXPECT_FALSE(fs::exists(w.addons / ADDON_DIR_NAME));
        EXPECT_EQ(page.diagnostics_label()->text(), qtr(tr, "db.rolledback", {{"version", "?"}}));
    }
}

TEST(DbUpdatePage, SnapshotImportApprovedFixesAndAJournalNotSaved) {
    testing_qt::app();
    UpdateWorld w;
    Window window(w.world.paths, "en", w.options());
    Dialogs& dialogs = window.hub->dialogs();
    DbUpdatePage& page = window.show<DbUpdatePage>("dbupdate");

    // A folder without provider files is refused with the import's reason.
    const fs::path empty = w.world.dir / "empty";
    fs::create_directories(empty);
    fs::path chosen = empty;
    page.set_folder_picker([&](QWidget*, const QString&) -> std::optional<QString> { return qstr(chosen.string()); });
    dialogs.preset_answer(std::string("ok"));
    ASSERT_TRUE(press_and_wait(window, page.import_button(), "snapimport"));
    ASSERT_FALSE(dialogs.history().empty());
    EXPECT_EQ(dialogs.history().back().title, "Import snapshot folder…");
    EXPECT_EQ(dialogs.history().back().message, "Snapshot import failed: unrecognised provider files");

    // A provider's snapshot folder is imported and named in the scan text.
    chosen = w.world.dir / "demo/provider_seed/everythingquests";
    chosen /= fs::directory_iterator(chosen)->path().filename();
    ASSERT_TRUE(press_and_wait(window, page.import_button(), "snapimport"));
    const std::string text = ustr(page.scan_label()->text());
    EXPECT_EQ(text.rfind("Imported everythingquests snapshot local_", 0), 0u) << text;
    EXPECT_NE(text.find("(3 files)."), std::string::npos) << text;
    const std::vector<std::string> states = column(*page.provider_table(), "state");
    const std::vector<std::string> ids = column(*page.provider_table(), "id");
    const auto row = std::find(ids.begin(), ids.end(), "everythingquests");
    ASSERT_NE(row, ids.end());
    EXPECT_EQ(states[static_cast<std::size_t>(row - ids.begin())], "installed");
    // Showing the page again keeps the note until the next pass.
    window.hub->show_page("home");
    window.hub->show_page("dbupdate");
    EXPECT_EQ(ustr(page.scan_label()->text()), text);

    // One approved fix: asked with its count, then installed as the local pack.
    QuestCorrection fix = QuestCorrection::blank(77);
    fix.set_pickup(make_endpoint("NPC", 1, "Giver", 1412, 0.5, 0.5));
    window.hub->corrections().store().approve(fix, "tester");
    dialogs.preset_answer(std::string("yes"));
    ASSERT_TRUE(press_and_wait(window, page.local_button(), "dslocal"));
    EXPECT_EQ(dialogs.history().back().title, "Install my approved fixes");
    EXPECT_EQ(dialogs.history().back().message,
              "Install 1 of your approved quest fixes into the game addon?\nThey stay on this PC — nothing is uploaded.");
    EXPECT_TRUE(fs::is_regular_file(w.addons / ADDON_DIR_NAME / DATA_LUA_NAME));
    EXPECT_EQ(ustr(page.diagnostics_label()->text()).rfind("Installed 1 approved fix(es) — data version ", 0), 0u)
        << ustr(page.diagnostics_label()->text());

    // A journal that could not be saved after the swap is no "nothing was installed".
    page.show_check(OrderedJson{{"ok", false}, {"errors", {"UpdateError: ERR_JOURNAL_WRITE"}}});
    EXPECT_EQ(page.diagnostics_label()->text(),
              "The addon folder was changed, but the update journal could not be saved:\nUpdateError: ERR_JOURNAL_WRITE");
    EXPECT_FALSE(page.install_button()->enabled());
}

}  // namespace
}  // namespace helmdeck

namespace helmdeck {
namespace {

// Whether the game runs is asked of the process list off the window thread:
// a showing first shows the last known state, then the answer, and the
// warning and the rollback follow the game starting and ending.
TEST(DbUpdatePage, GameStateIsCheckedOffTheWindowThreadAndFollowed) {
    testing_qt::app();
    UpdateWorld w;
    Window window(w.world.paths, "en", w.options());
    const Translator& tr = window.hub->translator();
    std::atomic<bool> running = true;
    std::atomic<bool> asked_on_window_thread = false;
    const std::thread::id window_thread = std::this_thread::get_id();
    DataSyncOptions options;
    options.settings = settings_lookup(window.hub->settings());
    options.wow_running = [&] {
        if (std::this_thread::get_id() == window_thread) asked_on_window_thread = true;
        return running.load();
    };
    auto service = std::make_shared<DataSyncService>(w.world.paths, std::move(options));
    DbUpdateServices services;
    services.datasync = [service] { return service; };
    services.settings = &window.hub->settings();
    auto* page = make_page<DbUpdatePage>(window.root.get(), *window.hub, std::move(services));
    const auto warns = [&] { return page->warning_label()->text().contains(qtr(tr, "db.warn.wowrunning")); };
    for (const bool game : {true, false, true}) {
        running = game;
        page->on_show();
        ASSERT_TRUE(testing_qt::wait_for_events([&] { return !page->checking_game(); }));
        EXPECT_EQ(warns(), game);
        EXPECT_FALSE(page->rollback_button()->enabled()) << "no backup in a fresh workspace";
    }
    EXPECT_FALSE(asked_on_window_thread);
}

}  // namespace
}  // namespace helmdeck
