// The quest cache page: the rows a comparison gives (new quests, then at
// most 500 changed ones), and the page on the demo world driven as a player
// would: paths bound to the settings and saved after a pause, the pickers,
// the scan through the hub and the table it fills.

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/gui/pages/questcache/wow_cache_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Checks how a cache comparison becomes table rows, first on comparisons built by hand and then on
// a real scan. The helpers here make the input and read one column back, so the order, the
// filtering and the cap can be compared as plain lists. The page tests use a hub on the demo
// world: one follows a typed path from entry to settings to file, the other waits for the hub to
// report the scan before it reads the result and the table. Saving, scanning and filling finish
// through the event loop, which is why these tests wait for a condition instead of checking at
// once.
CompareRow row(CompareKind kind, std::int64_t qid, std::vector<std::string> fields = {}) {
    CompareRow r;
    r.kind = kind;
    r.qid = qid;
    r.wdb_name = "Cache title " + std::to_string(qid);
    for (std::string& f : fields) r.changes.push_back({std::move(f), nullptr, nullptr});
    return r;
}

// Reads the cells as text in row order, so one comparison covers both the values and their
// sequence.
std::vector<std::string> column(const std::vector<TableRow>& rows, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& r : rows) out.push_back(table_cell_text(r, key));
    return out;
}

// The new quests are put after the overlapping ones in the input, yet must come first in the rows.
// Quest 7 overlaps without a changed field and quest 1 is in the baseline alone, so neither gets a
// row: seven entries give five rows.
TEST(WowCacheRows, NewQuestsThenChangedOnesUpToTheCap) {
    Translator tr;
    CacheComparison small;
    small.compared = {row(CompareKind::Overlap, 5, {"name", "questLevel"}), row(CompareKind::Overlap, 7, {}),
                      row(CompareKind::Overlap, 9, {"minLevel"}),           row(CompareKind::NewInCache, 2),
                      row(CompareKind::NewInCache, 30),                     row(CompareKind::NewInCache, 40),
                      row(CompareKind::BaselineOnly, 1)};
    const std::vector<TableRow> rows = cache_result_rows(small, tr);
    EXPECT_EQ(column(rows, "qid"), (std::vector<std::string>{"2", "30", "40", "5", "9"}));
    EXPECT_EQ(column(rows, "kind"),
              (std::vector<std::string>{"New in cache", "New in cache", "New in cache", "Changed field", "Changed field"}));
    EXPECT_EQ(column(rows, "detail"), (std::vector<std::string>{"", "", "", "name, questLevel", "minLevel"}));
    // Index 3 is the first changed quest, after the three new ones; its name is the one from the
    // cache.
    EXPECT_EQ(column(rows, "name")[3], "Cache title 5");

    CacheComparison big;
    for (std::int64_t qid = 1; qid <= 700; ++qid) big.compared.push_back(row(CompareKind::Overlap, qid, {"name"}));
    big.compared.push_back(row(CompareKind::NewInCache, 5000));
    const std::vector<TableRow> capped = cache_result_rows(big, tr);
    // The cap counts changed quests alone. Of 700 the first 500 are kept, and the one new quest
    // comes on top, giving 501 rows that end with quest 500.
    ASSERT_EQ(capped.size(), 1u + MAX_CHANGED_ROWS);
    EXPECT_EQ(table_cell_text(capped.front(), "qid"), "5000");
    EXPECT_EQ(table_cell_text(capped[1], "qid"), "1");
    EXPECT_EQ(table_cell_text(capped.back(), "qid"), "500");
}

// Processes events until `done` holds, at most `ms` milliseconds.
bool wait_for(const std::function<bool()>& done, int ms = 30000) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(ms));
}

// Each edit passes through two stages: the setting in memory follows at once, while the file is
// written after a pause, so a run of keystrokes need not write it each time. save_pending() is
// true between the two.
TEST(WowCachePage, PathsAreBoundToTheSettingsAndSavedAfterAPause) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    WowCachePage& page = window.show<WowCachePage>("wowcache");
    // A second Settings object reads the world's paths itself, so the entry is compared with the
    // stored value and not with the hub's own copy.
    const std::string demo_cache = Settings(world.paths).get(setting::wow_cache_path).value_or("");
    EXPECT_EQ(ustr(page.cache_entry()->text()), demo_cache);
    EXPECT_EQ(page.status_label()->text(), "No scan yet.");
    EXPECT_TRUE(page.table()->rows().empty());

    // Typing changes the setting at once and writes the file after the pause.
    page.baseline_entry()->setFocus();
    // Cleared first, since the typed keys would otherwise be added to a path already there.
    page.baseline_entry()->clear();
    QTest::keyClicks(page.baseline_entry(), "/tmp/typed/quest.lua");
    EXPECT_EQ(window.hub->settings().get(setting::wl_db_path), "/tmp/typed/quest.lua");
    EXPECT_TRUE(page.save_pending());
    ASSERT_TRUE(wait_for([&] { return !page.save_pending(); }, 5000)) << "the typed path was never saved";
    EXPECT_EQ(Json::parse(read_file(world.paths.settings_path))[setting::wl_db_path.key()], "/tmp/typed/quest.lua");

    // A picked file replaces the entry's text; a cancelled pick changes nothing.
    std::vector<QString> titles;
    // The picker below captures this by reference, so resetting it later turns the next pick into
    // a cancelled one without installing another picker.
    std::optional<QString> answer = QString("/picked/questcache.wdb");
    page.set_file_picker([&](QWidget*, const QString& title, const std::vector<FileType>& types) {
        titles.push_back(title + " " + file_type_filter(types));
        return answer;
    });
    QTest::mouseClick(page.cache_pick_button(), Qt::LeftButton);
    EXPECT_EQ(page.cache_entry()->text(), "/picked/questcache.wdb");
    answer.reset();
    QTest::mouseClick(page.baseline_pick_button(), Qt::LeftButton);
    EXPECT_EQ(page.baseline_entry()->text(), "/tmp/typed/quest.lua");
    EXPECT_EQ(titles, (std::vector<QString>{"Pick questcache.wdb WDB cache (*.wdb);;All (*.*)",
                                            "Pick quest.lua Lua (*.lua);;All (*.*)"}));

    // A path typed just before the page goes is written when it goes.
    int saves = 0;
    // A page with services of its own, whose save only counts. This shows when saving is asked for
    // without looking at a file.
    WowCacheServices services;
    services.settings = &window.hub->settings();
    services.save_settings = [&saves] { ++saves; };
    auto* own = make_page<WowCachePage>(window.root.get(), *window.hub, services);
    QTest::keyClicks(own->cache_entry(), "x");
    EXPECT_TRUE(own->save_pending());
    EXPECT_EQ(saves, 0);
    // Deleting the page while its save is pending must save exactly once. The widget also leaves
    // its parent here, so the root does not delete it again.
    delete own;
    EXPECT_EQ(saves, 1);
}

// The scan is repeated for each language in the same world, with the expected row count worked out
// from the result instead of written down, so the test does not depend on the demo cache's exact
// content.
TEST(WowCachePage, ScanOfTheDemoCacheFillsTheTable) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        const Translator& tr = window.hub->translator();
        WowCachePage& page = window.show<WowCachePage>("wowcache");
        // The spy has to exist before the click, or a signal sent early would be missed.
        QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
        QTest::mouseClick(page.scan_button(), Qt::LeftButton);
        ASSERT_TRUE(routed.wait(60000)) << "the scan did not finish";
        // The second argument of the signal tells whether the operation succeeded; on failure the
        // last log line is printed as the reason.
        ASSERT_EQ(routed.first().at(1).toBool(), true) << window.hub->log_buffer().back();
        const WdbScanResult* result = window.hub->last_result_as<WdbScanResult>("wdb");
        ASSERT_NE(result, nullptr);

        const std::size_t fresh = result->comparison.new_quests().size();
        // The same cap as in the row test, needed here because the comparison itself holds the
        // changed quests uncut.
        const std::size_t changed = std::min(result->comparison.changed_quests().size(), MAX_CHANGED_ROWS);
        ASSERT_GT(fresh + changed, 0u) << "the demo cache differs from its baseline";
        const std::vector<TableRow>& rows = page.table()->rows();
        ASSERT_EQ(rows.size(), fresh + changed);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(table_cell_text(rows[i], "kind"), tr.tr(i < fresh ? "wc.new" : "wc.changed")) << i;
        // The status gives two different numbers: the records found in the cache, and the rows
        // shown after filtering and the cap.
        EXPECT_EQ(page.status_label()->text(),
                  qtr(tr, "wc.results", {{"total", result->comparison.total_wdb_records},
                                         {"shown", static_cast<long long>(rows.size())}}));
        // rows() is complete before the view is, so the picture below must wait for the filling to
        // end.
        ASSERT_TRUE(wait_for([&] { return !page.table()->filling(); })) << "the table never finished filling";
        // The reports landed beside the output file.
        EXPECT_TRUE(std::filesystem::exists(world.paths.reports_dir / "diff.json"));

        testing_pages::save_picture(*window.root, "questcache_after_scan_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;

        // Showing the page again shows the kept result.
        window.hub->show_page("home");
        window.hub->show_page("wowcache");
        // The page is the same object after the visit to another one, and its rows are still there
        // without a second scan.
        EXPECT_EQ(page.table()->rows().size(), fresh + changed);
    }
}

}  // namespace
}  // namespace helmdeck
