// The Release Manager page on the demo world, driven as a player would: the
// manifest of the candidate files on disk, approve refused before a build
// (nothing written), the manifest hashed on the worker and filled in when it
// arrives (from the cache at once while no file changed), the build through the hub with its read-back check,
// two approvals in a row, a window ledger with unsaved edits, and pictures
// in English, German and Czech at the default and the minimum size with no
// caption cut off.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/route_maintenance.hpp"
#include "helmdeck/gui/pages/release/release_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Waits for the worker's manifest and the table's filling.
bool wait_filled(const HelmdeckApp& hub, ReleasePage& page) {
    // Three stages must all be over: the page waiting for its manifest, the hub's runner, and the
    // table still adding rows. Checking only one could let a test read a half-filled table or
    // press Build while the runner is busy.
    return testing_qt::wait_for_events(
        [&] { return !page.manifest_pending() && !hub.busy() && !page.table()->filling(); });
}

// Presses the build button and waits for the hub's result.
void build_package(Window& window, ReleasePage& page) {
    // The spy is set up before the click. After the result has been routed, one more round of
    // events lets the page catch up before its summary is read. A failed ASSERT leaves this helper
    // only, not the calling test.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(page.build_button(), Qt::LeftButton);
    ASSERT_TRUE(routed.wait(60000)) << "the build did not finish";
    QCoreApplication::processEvents();
}

// Looks for a whole line, so a longer line that merely contains the text does not count.
bool logged(const HelmdeckApp& hub, const std::string& line) {
    const auto& lines = hub.log_buffer();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The demo workspace with a saved ledger of one edit and a staged bundle.
void stage_candidates(const DemoWorld& world) {
    // Tests call this before they open the Window, so the page's first look at the disk already
    // finds both files.
    OverrideLedger ledger;
    NewEditFields fields;
    fields.questId = 4711;
    // Before "::" the compiler looks up only namespaces and types, so this names the namespace
    // even though a local variable is also called ledger.
    fields.inclusion = ledger::REQUIRE;
    ledger.edits.push_back(new_edit(fields));
    save_ledger(ledger, ledger_path(world.paths));
    write_file_atomic(stage_bundle_path(world.paths), "{\"routes\": []}\n");
}

// Follows one package from the first showing to two approvals and back to the page. The order
// matters: the refusal needs a page without a build, and the approvals need the build that follows
// it.
TEST(ReleasePage, BuildsChecksAndApprovesTheCandidatePackage) {
    DemoWorld world;
    stage_candidates(world);
    Window window(world.paths, "en");
    auto& page = window.show<ReleasePage>("release");
    ASSERT_TRUE(wait_filled(*window.hub, page));
    EXPECT_EQ(page.heading_label()->text(), "Release Manager — staged review package");
    EXPECT_TRUE(page.summary_text().isEmpty());
    const std::vector<CandidateFile> candidates = candidate_files(world.paths);
    // Rows are compared with a fresh listing of the candidates, which also fixes their order: the
    // first row has to be the first candidate.
    ASSERT_EQ(page.table()->rows().size(), candidates.size());
    const auto& first = page.table()->rows().front();
    EXPECT_EQ(table_cell_text(first, "arcname"), candidates.front().arcname);
    EXPECT_EQ(table_cell_text(first, "size"), std::to_string(fs::file_size(candidates.front().path)));
    // The cell shows the first 16 of the 64 hex digits, followed by an ellipsis.
    EXPECT_EQ(table_cell_text(first, "sha"), sha256_file_hex(candidates.front().path).substr(0, 16) + "…");

    // Approve before any build: the box, and nothing written.
    window.hub->dialogs().preset_answer(std::string("ok"));
    // The refusal box is answered by the preset "ok" and recorded in the dialogs' history, where
    // its title and text are read.
    QTest::mouseClick(page.approve_button(), Qt::LeftButton);
    ASSERT_EQ(window.hub->dialogs().history().size(), 1u);
    EXPECT_EQ(window.hub->dialogs().history()[0].title, "Release Manager");
    EXPECT_EQ(window.hub->dialogs().history()[0].message, "Build and verify the candidate ZIP first.");
    EXPECT_FALSE(fs::exists(approval_path(world.paths)));
    // The refusal must come before any directory is created, not merely before the approval is
    // written.
    EXPECT_FALSE(fs::exists(release_dir(world.paths)));

    build_package(window, page);
    const fs::path zip = default_zip_path(world.paths);
    ASSERT_TRUE(fs::exists(zip));
    // The package holds two members more than the candidates, so five candidates would give "7
    // items". The second member carries the changelog text that is checked below.
    const std::string line = "ZIP: " + zip.string() + " · " + std::to_string(candidates.size() + 2) + " items · " +
                             std::to_string(fs::file_size(zip)) + " B · check: OK";
    EXPECT_EQ(page.summary_text().toStdString(), line);
    EXPECT_TRUE(logged(*window.hub, "Release ZIP: " + zip.string() + " verify=OK"));
    // The ledger was saved before the window opened, so the warning about unsaved edits must stay
    // away.
    EXPECT_FALSE(logged(*window.hub, "Release: unsaved ledger changes are not in the package"));
    const auto members = read_zip(zip);
    ASSERT_EQ(members.size(), candidates.size() + 2);
    // The edit was made with only a quest and an inclusion; ALL_ELIGIBLE is what new_edit fills in
    // for the rest.
    EXPECT_NE(members[1].data.find("  - REQUIRE q4711 (ALL_ELIGIBLE)"), std::string::npos) << members[1].data;

    // Two approvals: two lines, the later one in the file.
    QTest::mouseClick(page.approve_button(), Qt::LeftButton);
    // Read before the second approval, which overwrites the same file.
    const Json once = Json::parse(read_file(approval_path(world.paths)));
    // Both approvals cover the same manifest, so their lines can differ only in the time. The
    // pause gives the second one a later stamp, which the last comparison of the two lines needs.
    QTest::qWait(5);
    QTest::mouseClick(page.approve_button(), Qt::LeftButton);
    EXPECT_EQ(window.hub->dialogs().history().size(), 1u) << "no further box";
    const Json twice = Json::parse(read_file(approval_path(world.paths)));
    EXPECT_EQ(twice["zipPath"], zip.string());
    EXPECT_EQ(twice["approvedBy"], "user");
    EXPECT_EQ(twice["manifestSha256"], once["manifestSha256"]);
    // The approval must carry the hash of the manifest that was packed, taken from the hub's last
    // build result, not one worked out from the files anew.
    const ReleaseManifest packed = window.hub->last_result_as<ReviewZip>("release")->manifest;
    EXPECT_EQ(twice["manifestSha256"], manifest_sha256(packed.files));
    const QStringList lines = page.summary_text().split('\n');
    // The build line first, then one line for each approval in the order they were given.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toStdString(), line);
    const std::string stamp =
        twice["approvedUtc"].get<std::string>() + " · " + twice["manifestSha256"].get<std::string>().substr(0, 12);
    EXPECT_EQ(lines[2].toStdString(), "Approved: " + stamp + " — install/publish still requires a separate action.");
    EXPECT_NE(lines[1], lines[2]);

    // Shown again: the table from the cache, the last build still shown.
    window.hub->show_page("home");
    QCoreApplication::processEvents();
    window.hub->show_page("release");
    QCoreApplication::processEvents();
    ASSERT_TRUE(wait_filled(*window.hub, page));
    EXPECT_EQ(page.manifest_cache().last_hashed(), 0u);
    // The build line comes back from the hub's last result, while the approval lines are gone
    // after a new showing.
    EXPECT_EQ(page.summary_text().toStdString(), line);
}

TEST(ReleasePage, TheManifestIsHashedOnTheWorkerAndFilledInWhenItArrives) {
    DemoWorld world;
    stage_candidates(world);
    Window window(world.paths, "en");
    // Starts before the first showing so that each manifest run is counted.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    const auto manifest_runs = [&routed] {
        int n = 0;
        // The signal's first argument is the operation's name. The comparison gives 0 or 1, so
        // adding it counts the matching signals.
        for (const QList<QVariant>& signal : routed) n += signal.at(0).toString() == "release_manifest";
        return n;
    };
    // The first showing returns before any file is hashed: that runs on the worker.
    window.hub->show_page("release");
    // Shown through the hub directly, and no events are processed before the next checks, so the
    // page is seen in the state in which show_page left it.
    auto& page = *qobject_cast<ReleasePage*>(window.hub->built_page("release"));
    EXPECT_TRUE(page.manifest_pending());
    EXPECT_TRUE(page.table()->rows().empty());
    ASSERT_TRUE(wait_filled(*window.hub, page));
    EXPECT_EQ(manifest_runs(), 1);
    const std::vector<CandidateFile> candidates = candidate_files(world.paths);
    ASSERT_EQ(page.table()->rows().size(), candidates.size());
    // The manifest from the worker must equal one built here directly from the same files.
    EXPECT_EQ(page.manifest().files, build_manifest(world.paths).files);

    // Shown again with nothing changed: filled on the spot, nothing started.
    window.hub->show_page("home");
    window.hub->show_page("release");
    // Checked without waiting: with each hash in the cache, the page has to fill itself within
    // show_page.
    EXPECT_FALSE(page.manifest_pending());
    EXPECT_EQ(page.manifest_cache().last_hashed(), 0u);
    ASSERT_TRUE(wait_filled(*window.hub, page));
    EXPECT_EQ(manifest_runs(), 1);

    // A changed ledger: hashed again on the worker, the table filled when it arrives.
    write_file_atomic(ledger_path(world.paths), read_file(ledger_path(world.paths)) + " ");
    // The space added to the ledger changes its size and hash but not its JSON meaning. The page
    // compares the files when it is shown, hence the way home and back.
    window.hub->show_page("home");
    window.hub->show_page("release");
    EXPECT_TRUE(page.manifest_pending());
    ASSERT_TRUE(wait_filled(*window.hub, page));
    EXPECT_EQ(manifest_runs(), 2);
    EXPECT_EQ(page.manifest().files, build_manifest(world.paths).files);
    EXPECT_EQ(table_cell_text(page.table()->rows().front(), "sha"),
              sha256_file_hex(candidates.front().path).substr(0, 16) + "…");
}

// Shows that the two sources differ: the changelog is written from the ledger in memory, while the
// packed ledger file is the one on disk.
TEST(ReleasePage, UnsavedLedgerEditsReachTheChangelogOnly) {
    DemoWorld world;
    stage_candidates(world);
    Window window(world.paths, "en");
    auto& page = window.show<ReleasePage>("release");
    ASSERT_TRUE(wait_filled(*window.hub, page));
    // The bytes on disk before the edit in memory, to compare with the packed member later.
    const std::string saved = read_file(ledger_path(world.paths));
    route_ledger(*window.hub)->edit([](OverrideLedger& ledger) {
        NewEditFields fields;
        fields.questId = 815;
        fields.inclusion = ledger::PREFER;
        ledger.edits.push_back(new_edit(fields));
        return 0;
    });
    build_package(window, page);
    EXPECT_TRUE(logged(*window.hub, "Release: unsaved ledger changes are not in the package"));
    const auto members = read_zip(default_zip_path(world.paths));
    // Two edits: quest 4711 from the saved ledger and quest 815, which exists only in memory.
    EXPECT_NE(members[1].data.find("- Manual route overrides: 2 active edits"), std::string::npos) << members[1].data;
    bool ledger_member = false;
    for (const ZipEntry& m : members)
        if (m.name == "manual_route_edits.json") {
            ledger_member = true;
            EXPECT_EQ(m.data, saved);
        }
    // Without this flag the loop would pass when the package has no ledger member at all.
    EXPECT_TRUE(ledger_member);
}

TEST(ReleasePage, AFailedCheckNamesItsListsAndRefusesApproval) {
    const Translator tr("en");
    ReviewZip zip;
    zip.zipPath = "/w/r.zip";
    zip.members = 3;
    zip.size = 99;
    // The lists are given in the order mismatched, then missing, which is also the order in the
    // printed line.
    zip.verify = ZipVerify{false, {"quest_delta.lua"}, {"rebuild_report.json"}};
    EXPECT_EQ(zip_line(tr, zip), "ZIP: /w/r.zip · 3 items · 99 B · check: FAIL {\"ok\": false, \"mismatched\": "
                                 "[\"quest_delta.lua\"], \"missing\": [\"rebuild_report.json\"]}");

    // The page over a last build whose check failed.
    DemoWorld world;
    Window window(world.paths, "en");
    ReleaseServices services;
    services.paths = [&world]() -> const Paths& { return world.paths; };
    // The page gets a pointer to the local result. The zip is declared before the page and so is
    // destroyed after it.
    services.last_release = [&zip] { return &zip; };
    services.approval_file = [&world] { return approval_path(world.paths); };
    // The page has both a parent widget and a unique_ptr. It is declared after the window, so it
    // goes first and takes itself off the parent's child list, and Qt does not delete it twice.
    std::unique_ptr<ReleasePage> page(make_page<ReleasePage>(window.root.get(), *window.hub, services));
    // The page was made outside the hub's page list, so the test has to call on_show() itself to
    // get the summary filled.
    page->on_show();
    EXPECT_EQ(page->summary_text().toStdString(), zip_line(tr, zip));
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page->approve_button(), Qt::LeftButton);
    ASSERT_EQ(window.hub->dialogs().history().size(), 1u);
    // A build whose check failed is refused with the same words as no build at all.
    EXPECT_EQ(window.hub->dialogs().history()[0].message, "Build and verify the candidate ZIP first.");
    EXPECT_FALSE(fs::exists(approval_path(world.paths)));
}

// All languages share one demo world, so from the second one on the package and approval of the
// previous round are already on disk, and each build and approval has to work over them.
TEST(ReleasePage, PicturesInEveryLanguageAtDefaultAndMinimumSize) {
    DemoWorld world;
    stage_candidates(world);
    for (const std::string& language : testing_pages::languages()) {
        SCOPED_TRACE(language);
        Window window(world.paths, language);
        auto& page = window.show<ReleasePage>("release");
        ASSERT_TRUE(wait_filled(*window.hub, page));
        build_package(window, page);
        QTest::mouseClick(page.approve_button(), Qt::LeftButton);
        // One line break means two lines, the build and this window's approval. Approvals given in
        // an earlier language's window must not show up.
        EXPECT_EQ(page.summary_text().count('\n'), 1);
        testing_pages::save_picture(*window.root, "release_page_" + language);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{});
        window.root->resize(window.root->minimumSize());
        // Lets the layout settle at the new size before the picture is taken and the captions are
        // measured.
        QCoreApplication::processEvents();
        testing_pages::save_picture(*window.root, "release_page_" + language + "_min");
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << "at the minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
