// The backup page on the demo world, driven through the hub's runner as a
// player would: a backup made from the button with its manifest's digests
// checked against sha256sum, the list, a restore after changes (the
// original back, the safety copy kept, and the program's stores read again
// so that nothing held in memory writes over the restored files), and a
// tampered backup refused with the workspace left as it was.

#include <cstdio>
#include <set>

#include <QLabel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "frame_page_support.hpp"
#include "helmdeck/app/registry/profile_pages.hpp"
#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/savedvars/character_import_service.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/gui/pages/frame/backup_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helpers/bounded_wait.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

using framepages_test::settings_on_disk;
using framepages_test::wait_routed;
using testing_pages::DemoWorld;
using testing_pages::Window;

std::string sha256sum(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {};
    char digest[65] = {};
    const bool read = std::fscanf(pipe, "%64s", digest) == 1;
    pclose(pipe);
    return read ? digest : "";
}

BackupPage& backup_page(Window& window) {
    auto* page = qobject_cast<BackupPage*>(window.hub->built_page("backup"));
    if (!page) throw std::runtime_error("the backup page is not built");
    return *page;
}

// Waits until the page's list is read and its rows are in the table.
::testing::AssertionResult wait_listed(Window& window) {
    const bool done = wait_until([&] {
        QCoreApplication::processEvents();
        BackupPage& page = backup_page(window);
        return !page.listing() && !page.table()->filling();
    });
    return done ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "the list was not read";
}

// Presses "Create backup" and waits for the operation; the new backup's name.
std::string make_backup(Window& window) {
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(backup_page(window).create_button(), Qt::LeftButton);
    EXPECT_TRUE(wait_routed(routed, BACKUP_OPERATION));
    EXPECT_TRUE(wait_listed(window));
    // The run log's line names the folder, in the player's language.
    const std::string line = window.hub->log_buffer().back();
    const auto from = line.find("backup_");
    const auto to = line.find("_manual");
    if (from == std::string::npos || to == std::string::npos) {
        ADD_FAILURE() << line;
        return {};
    }
    return line.substr(from, to + 7 - from);
}

void select_backup(BackupPage& page, const std::string& name) {
    const std::vector<const TableRow*> shown = page.table()->sorted_rows();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (table_cell_text(*shown[i], "name") == name) {
            page.table()->tree()->selectRow(static_cast<int>(i));
            return;
        }
    ADD_FAILURE() << "no row " << name;
}

TEST(BackupPage, BackupFromTheButtonInEveryLanguage) {
    testing_qt::app();
    DemoWorld world;
    // A folder that looks like a backup but has no manifest is listed by its files.
    fs::create_directories(world.paths.workspace / "backup_handmade/state");
    write_file_atomic(world.paths.workspace / "backup_handmade/state/a.json", "{}");
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        window.show<BackupPage>("backup");
        ASSERT_TRUE(wait_listed(window));
        const std::size_t before = backup_page(window).table()->rows().size();
        const std::string name = make_backup(window);
        ASSERT_EQ(name.rfind("backup_", 0), 0u);
        BackupPage& page = backup_page(window);
        ASSERT_EQ(page.table()->rows().size(), before + 1) << lang;

        // The manifest's digests are the files' SHA-256, and it lists what was copied.
        const fs::path folder = world.paths.workspace / name;
        const Json manifest = Json::parse(read_file(folder / BACKUP_MANIFEST));
        ASSERT_GT(manifest["files"].size(), 0u);
        for (const auto& [rel, digest] : manifest["files"].items())
            EXPECT_EQ(digest.get<std::string>(), sha256sum(folder / rel)) << rel;
        EXPECT_TRUE(manifest["files"].contains("state/helmdeck_settings.json"));
        EXPECT_TRUE(manifest["files"].contains("DB/zozezod/quest.lua"));
        EXPECT_EQ(read_file(folder / "DB/zozezod/quest.lua"), read_file(world.paths.workspace / "DB/zozezod/quest.lua"));

        EXPECT_EQ(window.hub->log_buffer().back(),
              window.hub->translator().tr("bk.created", {{"name", name}, {"count", manifest["fileCount"]}}));
    // The rows: the new backup with its count, the hand-made folder by its files.
        const TableRow* made = nullptr;
        const TableRow* handmade = nullptr;
        for (const TableRow& row : page.table()->rows()) {
            if (table_cell_text(row, "name") == name) made = &row;
            if (table_cell_text(row, "name") == "backup_handmade") handmade = &row;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(table_cell_text(*made, "files"), std::to_string(manifest["fileCount"].get<long long>()));
        EXPECT_EQ(table_cell_text(*made, "date"), manifest["createdUtc"].get<std::string>());
        EXPECT_TRUE(table_cell_text(*made, "size").ends_with(" KB"));
        ASSERT_NE(handmade, nullptr);
        EXPECT_EQ(table_cell_text(*handmade, "files"), "1");
        EXPECT_EQ(page.note_label()->text().toStdString().rfind("Backup created: " + name, 0), 0u);
        testing_pages::save_picture(*window.root, "backup_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        // Stamps are to the second: the next language's backup gets its own folder.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    }
}

TEST(BackupPage, RestoreAfterChangesPutsTheOriginalBackAndKeepsTheSafetyCopy) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    hub.job_queue().submit("before-backup");
    window.show<BackupPage>("backup");
    const std::string name = make_backup(window);
    const fs::path ws = world.paths.workspace;
    const std::string quests = read_file(ws / "DB/zozezod/quest.lua");
    const Json settings_before = settings_on_disk(world.paths);

    // Changes after the backup: a file on disk, the settings and the job
    // queue, both of which the program also holds in memory.
    write_file_atomic(ws / "DB/zozezod/quest.lua", "changed = true\n");
    hub.settings().set(setting::snapshot_path, "/changed/after/backup");
    hub.settings().save();
    hub.job_queue().submit("after-backup");
    ASSERT_EQ(hub.job_queue().list().size(), 2u);

    // "No" changes nothing.
    hub.dialogs().preset_answer(std::string("no"));
    select_backup(backup_page(window), name);
    QTest::mouseClick(backup_page(window).restore_button(), Qt::LeftButton);
    EXPECT_EQ(read_file(ws / "DB/zozezod/quest.lua"), "changed = true\n");
    ASSERT_EQ(hub.dialogs().history().size(), 1u);
    EXPECT_EQ(hub.dialogs().history()[0].title, "Restore backup");
    EXPECT_EQ(ustr(hub.dialogs().history()[0].message),
              "Restore files from " + name + " over the project?\nCurrent copies are first saved under state/restore_safety/.");

    QSignalSpy routed(&hub, &HelmdeckApp::operation_routed);
    hub.dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(backup_page(window).restore_button(), Qt::LeftButton);
    // While the files are replaced the workspace is held: the rail and the
    // pages take no input and a settings save writes nothing.
    ASSERT_TRUE(hub.workspace_held());
    EXPECT_FALSE(hub.page_host()->isEnabled());
    hub.settings().set(setting::snapshot_path, "/set/during/restore");
    hub.settings().save();
    EXPECT_NE(settings_on_disk(world.paths)[setting::snapshot_path.key()], "/set/during/restore");
    ASSERT_TRUE(wait_routed(routed, RESTORE_OPERATION));
    ASSERT_TRUE(wait_listed(window));
    EXPECT_FALSE(hub.workspace_held());
    EXPECT_TRUE(hub.page_host()->isEnabled());

    // The originals are back; the changed versions are kept in the safety folder.
    EXPECT_EQ(read_file(ws / "DB/zozezod/quest.lua"), quests);
    std::vector<fs::path> safety;
    for (const auto& entry : fs::directory_iterator(ws / "state/restore_safety")) safety.push_back(entry.path());
    ASSERT_EQ(safety.size(), 1u);
    EXPECT_EQ(read_file(safety[0] / "DB/zozezod/quest.lua"), "changed = true\n");
    EXPECT_EQ(Json::parse(read_file(safety[0] / "state/helmdeck_settings.json"))[setting::snapshot_path.key()], "/changed/after/backup");

    // The program read the restored files again: its settings and queue are
    // the backup's, and its next saves keep them.
    EXPECT_EQ(hub.settings().get(setting::snapshot_path), settings_before[setting::snapshot_path.key()].get<std::string>());
    auto names = [](const std::vector<OrderedJson>& jobs) {
        std::vector<std::string> out;
        for (const OrderedJson& j : jobs) out.push_back(j["name"].get<std::string>());
        return out;
    };
    EXPECT_EQ(names(hub.job_queue().list()), std::vector<std::string>{"before-backup"});
    hub.show_page("log");
    hub.show_page("backup");
    EXPECT_EQ(settings_on_disk(world.paths)[setting::snapshot_path.key()], settings_before[setting::snapshot_path.key()]);
    EXPECT_EQ(names(JobQueue(job_queue_path(world.paths)).list()), std::vector<std::string>{"before-backup"});

    // What the player is told.
    const auto& log = hub.log_buffer();
    const std::string expected = "Restore: ";
    const auto line = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(expected, 0) == 0; });
    ASSERT_NE(line, log.end());
    EXPECT_NE(line->find(" files from " + name + " (safety copy: " + safety[0].string() + ")"), std::string::npos) << *line;
    const std::string note = ustr(backup_page(window).note_label()->text());
    EXPECT_EQ(note.rfind("Restored ", 0), 0u) << note;
    EXPECT_NE(note.find(" files from " + name + ". Previous versions kept in " + safety[0].string() + "."),
              std::string::npos)
        << note;
}

// Each store the program holds in memory over a workspace file: changed
// after the backup, then restored; the next change through the program
// keeps the restored contents and adds to them, never writing the
// pre-restore contents back.
TEST(BackupPage, AfterARestoreEveryHeldStoreWritesOverTheRestoredFile) {
    using Names = std::set<std::string>;
    struct Store {
        const char* what;
        std::function<void(HelmdeckApp&, const std::string&)> add;
        std::function<Names(const Paths&)> on_disk;
    };
    const std::vector<Store> stores = {
        {"profiles",
         [](HelmdeckApp& hub, const std::string& name) {
             hub.profile_store().upsert(make_profile(name, "ORC", "SHAMAN", 1, 10));
         },
         [](const Paths& paths) {
             Names out;
             for (const PersonalProfile& p : ProfileStore(paths.workspace / PROFILE_STORE_PATH).list())
                 out.insert(p.name);
             return out;
         }},
        {"routes", [](HelmdeckApp& hub, const std::string& name) { hub.route_store().create("P-1", name, 1, 10); },
         [](const Paths& paths) {
             Names out;
             for (const RouteDraft& r : RouteStore(paths.workspace / ROUTE_STORE_PATH).list()) out.insert(r.name);
             return out;
         }},
        {"job queue", [](HelmdeckApp& hub, const std::string& name) { hub.job_queue().submit(name); },
         [](const Paths& paths) {
             Names out;
             for (const OrderedJson& j : JobQueue(job_queue_path(paths)).list())
                 out.insert(j["name"].get<std::string>());
             return out;
         }},
        {"character imports",
         [](HelmdeckApp& hub, const std::string& name) {
             CharacterImportService& service = character_imports(hub);
             CharacterImportEntry entry;
             entry.key = "guid:" + name;
             entry.account = "ACC";
             entry.name = name;
             service.imports().imports.push_back(entry);
             service.save();
         },
         [](const Paths& paths) {
             Names out;
             for (const CharacterImportEntry& e : load_imports(imports_path(paths.state_dir)).imports)
                 out.insert(*e.name);
             return out;
         }},
    };
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    for (const Store& store : stores) store.add(hub, "before");
    window.show<BackupPage>("backup");
    const std::string name = make_backup(window);
    for (const Store& store : stores) store.add(hub, "after");
    for (const Store& store : stores) EXPECT_TRUE(store.on_disk(world.paths).contains("after")) << store.what;

    QSignalSpy routed(&hub, &HelmdeckApp::operation_routed);
    hub.dialogs().preset_answer(std::string("yes"));
    select_backup(backup_page(window), name);
    QTest::mouseClick(backup_page(window).restore_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_routed(routed, RESTORE_OPERATION));
    for (const Store& store : stores) {
        SCOPED_TRACE(store.what);
        EXPECT_EQ(store.on_disk(world.paths), Names{"before"});
        store.add(hub, "next");
        EXPECT_EQ(store.on_disk(world.paths), (Names{"before", "next"}));
    }
}

TEST(BackupPage, ATamperedBackupIsRefusedAndNothingIsReplaced) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    window.show<BackupPage>("backup");
    const std::string name = make_backup(window);
    const fs::path ws = world.paths.workspace;
    write_file_atomic(ws / "DB/zozezod/quest.lua", "changed = true\n");
    // Someone alters the backup's copy after it was made.
    write_file_atomic(ws / name / "DB/zozezod/quest.lua", "evil = true\n");

    QSignalSpy routed(&hub, &HelmdeckApp::operation_routed);
    hub.dialogs().preset_answer(std::string("yes"));
    hub.dialogs().preset_answer(std::string("ok"));
    select_backup(backup_page(window), name);
    QTest::mouseClick(backup_page(window).restore_button(), Qt::LeftButton);
    ASSERT_TRUE(wait_routed(routed, RESTORE_OPERATION, false));
    QCoreApplication::processEvents();

    EXPECT_EQ(read_file(ws / "DB/zozezod/quest.lua"), "changed = true\n");
    EXPECT_FALSE(fs::exists(ws / "state/restore_safety"));
    const auto& history = hub.dialogs().history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].kind, "error");
    EXPECT_TRUE(history[1].message.contains("file changed since the backup was made: DB/zozezod/quest.lua"))
        << ustr(history[1].message);
    EXPECT_TRUE(backup_page(window).note_label()->text().startsWith("Restore refused: "));
    // A refused restore replaced nothing: the workspace is the player's again.
    EXPECT_FALSE(hub.workspace_held());
    EXPECT_TRUE(hub.page_host()->isEnabled());
    hub.settings().set(setting::snapshot_path, "/after/refusal");
    hub.settings().save();
    EXPECT_EQ(settings_on_disk(world.paths)[setting::snapshot_path.key()], "/after/refusal");
}

TEST(BackupPage, RestoreWithoutASelectionDoesNothing) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    window.show<BackupPage>("backup");
    make_backup(window);
    QTest::mouseClick(backup_page(window).restore_button(), Qt::LeftButton);
    EXPECT_TRUE(window.hub->dialogs().history().empty());
    EXPECT_FALSE(window.hub->busy());
}

TEST(BackupPageText, RestoreNote) {
    RestoreOutcome outcome{"backup_20270115T080000Z_manual", {}};
    outcome.result.restored = 3;
    outcome.result.safety = "/ws/state/restore_safety/20270115T090000Z";
    EXPECT_EQ(restore_note(outcome), "Restored 3 files from backup_20270115T080000Z_manual. Previous versions kept in "
                                     "/ws/state/restore_safety/20270115T090000Z.");
    EXPECT_EQ(restore_log_line(outcome), "Restore: 3 files from backup_20270115T080000Z_manual (safety copy: "
                                         "/ws/state/restore_safety/20270115T090000Z)");
    for (int i = 0; i < 7; ++i) outcome.result.failures.push_back("f" + std::to_string(i) + ": denied");
    const std::string note = restore_note(outcome);
    EXPECT_NE(note.find("\n7 files could not be restored:\n  f0: denied"), std::string::npos) << note;
    EXPECT_NE(note.find("f4: denied"), std::string::npos);
    EXPECT_EQ(note.find("f5: denied"), std::string::npos);
    EXPECT_NE(note.find("the run log lists them all"), std::string::npos);
}

}  // namespace
}  // namespace helmdeck
