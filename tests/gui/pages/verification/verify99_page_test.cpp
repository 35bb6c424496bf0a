// The verification page on the demo world, driven as a player would: without
// a report, with a fixture report (cards, filters, tagged rows, the field
// matrix with a staged proposal), a pass run from the page through the hub,
// and the export line; pictures in three languages at the default and the
// minimum window size.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/verification/verify99_page.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/verification/report_view.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Worker results reach the page through the event loop, so a plain sleep would not do. Callers
// assert the result, which makes a timeout end the test instead of letting it check a half-loaded
// page.
bool wait_for(const std::function<bool()>& done, int ms = 60000) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(ms));
}

// A report as a pass writes it, small: two gates pass, the start gate stops
// at 98.96%, a failed online refresh, four gap entries.
const char* const kReport = R"({
 "generated": "2026-12-01T10:00:00+00:00", "goalPercent": 99.0, "status": "NOT_VERIFIED", "releaseGatePassed": false,
 "onlineRefresh": {"attempted": true, "ok": false, "detail": "network is unreachable"},
 "sources": {"questiedb": {"revision": "26555f7e8626aaaa", "files": {"quest": "ab"}}, "everythingquests": {"revision": null, "files": {}}},
 "denominator": {"eligible": 96, "excluded": 3, "gated": 40, "unknownEligibility": 7, "excludedQids": [], "unknownEligibilityQids": []},
 "gates": {
  "questIdAndGate": {"verified": 96, "denominator": 96, "percent": 100.0, "notApplicable": 0, "status": "PASS"},
  "start": {"verified": 95, "denominator": 96, "percent": 98.96, "notApplicable": 0, "status": "FAIL"},
  "objectives": {"verified": 96, "denominator": 96, "percent": 100.0, "notApplicable": 2, "status": "PASS"},
  "end": {"verified": 90, "denominator": 96, "percent": 93.75, "notApplicable": 0, "status": "FAIL"},
  "navigable": {"verified": 88, "denominator": 96, "percent": 91.67, "status": "FAIL"}},
 "counts": {}, "gapQueueSize": 4,
 "gapQueue": [
  {"qid": 1123, "title": "Wolves at the gate", "missingFields": ["start"], "reasons": {}, "providersPresent": ["questiedb", "markers"], "providersMissing": []},
  {"qid": 2001, "title": "Letter 123", "missingFields": ["end"], "reasons": {}, "providersPresent": ["questiedb"], "providersMissing": []},
  {"qid": 3005, "title": "Lost pages", "missingFields": ["start", "end"], "reasons": {}, "providersPresent": [], "providersMissing": []},
  {"qid": 4006, "title": null, "missingFields": ["start"], "reasons": {}, "providersPresent": ["wowforever_builds"], "providersMissing": []}],
 "verdicts": {
  "1123": {"qid": 1123, "title": "Wolves at the gate",
           "gate": {"category": "INDEPENDENT_SOURCE_CORROBORATED", "existence": ["att", "questie"], "fieldConflicts": []},
           "start": {"category": "CONFLICT", "supportFamilies": ["questie"], "conflicts": ["att", "entityMismatch:canonical=NPC:10"], "evidence": [], "canonical": null, "entityMismatch": true},
           "objectives": {"category": "SINGLE_SOURCE_CANDIDATE", "spatialCount": 0, "conflicts": [], "nonSpatialFamilies": ["questie"]},
           "end": {"category": "GAME_CONFIRMED", "supportFamilies": ["client", "questie"], "conflicts": [], "evidence": [], "canonical": null}},
  "2001": {"qid": 2001, "title": "Letter 123",
           "gate": {"category": "SINGLE_SOURCE_CANDIDATE", "existence": ["questie"], "fieldConflicts": []},
           "start": {"category": "INDEPENDENT_SOURCE_CORROBORATED", "supportFamilies": ["att", "questie"], "conflicts": [], "evidence": [], "canonical": null},
           "objectives": {"category": "NOT_APPLICABLE", "spatialCount": 0, "conflicts": []},
           "end": {"category": "MISSING", "supportFamilies": [], "conflicts": [], "evidence": [], "canonical": null, "missing": "canonicalCoords"}},
  "3005": {"qid": 3005, "title": "Lost pages",
           "gate": {"category": "SINGLE_SOURCE_CANDIDATE", "existence": ["builds"], "fieldConflicts": []},
           "start": {"category": "MISSING", "supportFamilies": [], "conflicts": [], "evidence": [], "canonical": null, "missing": "canonical",
                     "gapProposal": {"entity": "NPC:77", "entityKind": "NPC", "entityId": 77, "mapID": 1415, "x": 0.3, "y": 0.45, "approx": false, "supportFamilies": ["builds", "questie"]}},
           "objectives": {"category": "MISSING", "spatialCount": 0, "conflicts": []},
           "end": {"category": "MISSING", "supportFamilies": [], "conflicts": [], "evidence": [], "canonical": null}},
  "4006": {"qid": 4006, "title": null,
           "gate": {"category": "SINGLE_SOURCE_CANDIDATE", "existence": ["builds"], "fieldConflicts": []},
           "start": {"category": "SINGLE_SOURCE_CANDIDATE", "supportFamilies": ["builds"], "conflicts": [], "evidence": [], "canonical": null},
           "objectives": {"category": "SINGLE_SOURCE_CANDIDATE", "spatialCount": 1, "conflicts": [], "objectiveFamilies": ["builds"]},
           "end": {"category": "GAME_CONFIRMED", "supportFamilies": ["client"], "conflicts": [], "evidence": [], "canonical": null}}},
 "stagedMerge": {"count": 1, "proposals": []}, "notes": []
})";

// Takes the ids from the table's row data in row order, so a comparison covers both the filter and
// the sorting. It does not read the view, which may still be filling.
std::vector<std::string> shown_qids(const DataTable& table) {
    std::vector<std::string> out;
    for (const TableRow& row : table.rows()) out.push_back(table_cell_text(row, "qid"));
    return out;
}

// Looks for the role's colour name in the label's style sheet. Two roles sharing one colour in the
// theme could not be told apart this way.
bool in_colour(const QLabel& label, ColorRole role) { return label.styleSheet().contains(color(role).name()); }

// Saves the window at its current size and again at 1040 by 680, checking captions at the small
// size, where they have the least room. The window goes back to its old size because the tests
// keep using it.
void save_both_sizes(Window& window, QWidget& page, const std::string& name) {
    testing_pages::save_picture(*window.root, name);
    const QSize full = window.root->size();
    window.root->resize(1040, 680);
    // The layout follows the resize through events; without this the picture and the caption check
    // could still see the old geometry.
    QCoreApplication::processEvents();
    testing_pages::save_picture(*window.root, name + "_min");
    // A non-fatal failure for each caption, so all of them are reported and the size is still
    // restored below.
    for (const std::string& clipped : testing_pages::clipped_captions(page)) ADD_FAILURE() << name << ": " << clipped;
    window.root->resize(full);
    QCoreApplication::processEvents();
}

// Each language gets a new window on the same world and goes through the page's states in order:
// no report, report read, filtered, row selected, shown again unchanged.
TEST(Verify99Page, WithoutAReportAndWithTheFixtureReport) {
    testing_qt::app();
    DemoWorld world;
    for (const std::string& lang : testing_pages::languages()) {
        // The previous language's round left its report in the shared staging folder; it has to go
        // before the window is built, or the part without a report would find one.
        std::filesystem::remove(world.paths.staging_dir / "coverage_99.json");
        std::filesystem::remove(world.paths.staging_dir / EXPORT_REPORT_FILE);
        Window window(world.paths, lang);
        const Translator& tr = window.hub->translator();
        Verify99Page& page = window.show<Verify99Page>("verify99");
        // Showing the page starts a read even when there is no file, so the empty state is checked
        // after that read has ended.
        ASSERT_TRUE(wait_for([&] { return !page.reading(); }));
        // One card for each of the report's five gates. Index 0 is the quest id gate and 1 the
        // start gate in the checks below.
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(page.gate_percent(i)->text(), "—") << lang << i;
            EXPECT_TRUE(in_colour(*page.gate_percent(i), ColorRole::text));
            EXPECT_TRUE(page.gate_line(i)->text().isEmpty());
        }
        EXPECT_EQ(page.summary_label()->text(), qtr(tr, "v99.noreport")) << lang;
        EXPECT_TRUE(page.gap_table()->rows().empty());
        EXPECT_TRUE(page.export_label()->text().isEmpty());
        EXPECT_TRUE(page.export_button()->enabled());
        save_both_sizes(window, page, "verify99_noreport_" + lang);

        // The report appears on disk: the next showing reads it on the worker.
        write_file_atomic(world.paths.staging_dir / "coverage_99.json", kReport);
        // Counted before the page is shown again. The wait needs both conditions: reading() alone
        // could be false before the new read has begun, and the counter alone could move before
        // the read is done.
        const int reads = page.report_reads();
        window.hub->show_page("home");
        window.show<Verify99Page>("verify99");
        ASSERT_TRUE(wait_for([&] { return page.report_reads() > reads && !page.reading(); }));
        EXPECT_EQ(page.gate_percent(0)->text(), "100.0%");
        EXPECT_TRUE(in_colour(*page.gate_percent(0), ColorRole::ok)) << ustr(page.gate_percent(0)->styleSheet());
        // 98.96 rounds to "99.0%" and so looks like the goal of 99. The card must still be in the
        // bad colour, because the gate's status is FAIL and the tone may not follow the rounded
        // text.
        EXPECT_EQ(page.gate_percent(1)->text(), "99.0%");
        EXPECT_TRUE(in_colour(*page.gate_percent(1), ColorRole::bad));
        EXPECT_EQ(page.gate_line(1)->text(), "95/96 FAIL");
        // The sources come in name order, not in the report's order. A null revision shows as a
        // dash and a long one is cut to twelve characters: 26555f7e8626aaaa becomes 26555f7e8626.
        // The refresh was attempted but failed, so the text for no online data is used.
        EXPECT_EQ(ustr(page.summary_label()->text()),
                  tr.tr("v99.summary", {{"status", "NOT_VERIFIED"}, {"eligible", "96"}, {"excluded", "3"}, {"gated", "40"},
                                          {"unknown", "7"}, {"sources", "everythingquests@—, questiedb@26555f7e8626"},
                                          {"online", tr.tr("v99.online.off")}}));
        EXPECT_EQ(shown_qids(*page.gap_table()), (std::vector<std::string>{"1123", "2001", "3005", "4006"}));
        EXPECT_EQ(page.count_label()->text(), "4 / 4");
        const TableRow& first = page.gap_table()->rows()[0];
        // Each category is cut to its first four characters, for example CONFLICT to CONF and
        // SINGLE_SOURCE_CANDIDATE to SING.
        EXPECT_EQ(table_cell_text(first, "cats"), "gate:INDE start:CONF objectives:SING end:GAME");
        EXPECT_EQ(table_cell_text(first, "provs"), "questiedb,markers");
        // Four categories but three tags: the corroborated gate and the game-confirmed end share
        // v99.ok, and a tag is not repeated.
        EXPECT_EQ(first.tags, (std::vector<std::string>{"v99.ok", "v99.bad", "v99.warn"}));
        // The fourth entry, 4006, has a null title in the report.
        EXPECT_EQ(table_cell_text(page.gap_table()->rows()[3], "title"), "—");

        // Searching "123": the id 1123 and the title "Letter 123".
        QTest::keyClicks(page.search_entry(), "123");
        EXPECT_EQ(shown_qids(*page.gap_table()), (std::vector<std::string>{"1123", "2001"}));
        EXPECT_EQ(page.count_label()->text(), "2 / 4");
        // Cleared so that the two choices below are tested without the search text narrowing the
        // rows as well.
        page.search_entry()->clear();
        // "start missing" with "has missing": only starts missing among entries with a MISSING category.
        page.field_choice()->setCurrentIndex(2);
        // The filters combine. The start field leaves 1123, 3005 and 4006, whose missing fields
        // name it; entries with a MISSING category are 2001 and 3005. Just 3005 is in both.
        page.category_choice()->setCurrentIndex(2);
        EXPECT_EQ(ustr(page.field_choice()->currentData().toString()), "start");
        EXPECT_EQ(shown_qids(*page.gap_table()), (std::vector<std::string>{"3005"}));
        // The field choice is still start. Entry 1123 lists start as missing and has a CONFLICT
        // category, so it is the one left.
        page.category_choice()->setCurrentIndex(1);  // has conflict
        EXPECT_EQ(shown_qids(*page.gap_table()), (std::vector<std::string>{"1123"}));
        page.field_choice()->setCurrentIndex(0);
        page.category_choice()->setCurrentIndex(0);
        // Fatal on purpose: the selections below go by row number and need all four rows back in
        // report order.
        ASSERT_EQ(page.gap_table()->rows().size(), 4u);

        // Selecting the third row shows its matrix with the staged proposal.
        ASSERT_TRUE(wait_for([&] { return !page.gap_table()->filling(); }));
        QTableView* view = page.gap_table()->tree();
        view->setFocus();
        // Rows count from 0, so this is entry 3005, the one with a gapProposal.
        view->selectRow(2);
        QCoreApplication::processEvents();
        const std::string matrix = ustr(page.matrix()->toPlainText());
        EXPECT_EQ(matrix.substr(0, matrix.find('\n')), "Q3005  Lost pages");
        // The padding is part of the check, since the matrix is plain text aligned by spaces.
        // Empty lists show as a dash, and the reason for the missing value follows in brackets.
        EXPECT_NE(matrix.find("start      MISSING                            support:—                    conflicts:—  [missing:canonical]"),
                  std::string::npos) << matrix;
        EXPECT_NE(matrix.find(tr.tr("v99.gapproposal", {{"ent", "NPC:77"}, {"map", "1415"}, {"x", "0.3"}, {"y", "0.45"}, {"fams", "builds,questie"}})),
                  std::string::npos) << matrix;
        // Entry 1123 has entityMismatch set on its start, so moving the selection must replace the
        // matrix text and show that mark.
        view->selectRow(0);
        QCoreApplication::processEvents();
        EXPECT_NE(ustr(page.matrix()->toPlainText()).find("[entity mismatch]"), std::string::npos);
        // Taken with a row selected, so the pictures and the caption check include a filled
        // matrix.
        save_both_sizes(window, page, "verify99_report_" + lang);
        view->clearSelection();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.matrix()->toPlainText().isEmpty());

        // Showing again without a change reads nothing.
        const int before = page.report_reads();
        window.hub->show_page("home");
        window.show<Verify99Page>("verify99");
        QCoreApplication::processEvents();
        EXPECT_EQ(page.report_reads(), before);
    }
}

// Runs a real pass and a real export on the demo world. Their figures depend on its data, so the
// checks look for log lines, files and text formats; exact figures are compared just for the
// export report written by the test itself.
TEST(Verify99Page, RunFromCacheThroughTheHubAndTheExportLine) {
    testing_qt::app();
    DemoWorld world;
    // The cache-only pass takes its provider data from this folder, so the folder is filled before
    // the window exists.
    std::filesystem::copy(world.dir / "demo/provider_seed", world.paths.online_cache,
                          std::filesystem::copy_options::recursive);
    Window window(world.paths, "en");
    Verify99Page& page = window.show<Verify99Page>("verify99");
    // The page's first read has to be over before the counter is taken below, or that read could
    // be mistaken for one caused by the pass.
    ASSERT_TRUE(wait_for([&] { return !page.reading(); }));

    // A click starts the pass; a second click while it runs starts nothing and shows nothing.
    const int reads = page.report_reads();
    QTest::mouseClick(page.run_cache_button(), Qt::LeftButton);
    // Fatal because the next click relies on it: with the hub idle, that click would start an
    // online refresh.
    ASSERT_TRUE(window.hub->busy());
    QTest::mouseClick(page.run_online_button(), Qt::LeftButton);
    // Waits for the idle hub and for the rows together, so the checks below see the result on the
    // page and not just the end of the work. A full pass gets twice the usual time.
    ASSERT_TRUE(wait_for([&] { return !window.hub->busy() && page.gap_table()->rows().size() > 0; }, 120000));
    EXPECT_EQ(page.report_reads(), reads) << "a finished pass hands its report over without a read";
    EXPECT_TRUE(std::filesystem::exists(world.paths.staging_dir / "coverage_99.md"));
    // Joined after the pass has ended, so a line from a wrongly started second pass would have had
    // time to appear.
    std::string after;
    for (const std::string& line : window.hub->log_buffer()) after += line + "\n";
    EXPECT_EQ(after.find("99% verify: online refresh"), std::string::npos) << "the second click started nothing";
    EXPECT_NE(after.find("99% verify: cache"), std::string::npos);
    EXPECT_NE(after.find("99% verify: navigable "), std::string::npos) << after;
    // The slash shows that a verified/denominator pair is in place without fixing the numbers.
    EXPECT_NE(ustr(page.gate_line(0)->text()).find('/'), std::string::npos);
    EXPECT_NE(page.summary_label()->text(), qtr(window.hub->translator(), "v99.noreport"));
    // The summary has to say that no online refresh took part, matching the button that was
    // clicked.
    EXPECT_NE(ustr(page.summary_label()->text()).find("cache-only pass"), std::string::npos);

    // The export report fills its line.
    write_file_atomic(world.paths.staging_dir / EXPORT_REPORT_FILE,
                      R"({"stats": {"usable": 80, "usablePercent": 83.33, "verified": 70, "verifiedPercent": 72.92,
                          "conflicted": 4, "nonspatial": 9}, "denominator": {"eligible": 96},
                          "contentSha256": "0123456789abcdef0123456789abcdef", "generated": "2026-12-01T11:00:00+00:00"})");
    window.hub->show_page("home");
    window.show<Verify99Page>("verify99");
    ASSERT_TRUE(wait_for([&] { return !page.export_label()->text().isEmpty(); }));
    // The 96 comes from the denominator's eligible count, the percentages are shown as stored, and
    // the checksum is cut to its first 16 digits.
    EXPECT_EQ(ustr(page.export_label()->text()),
              "PLAYABLE export — usable 80/96 (83.33%) · corroborated 70 (72.92%) · conflicts 4 · nonspatial 9 · sha "
              "0123456789abcdef · 2026-12-01T11:00:00+00:00");
    testing_pages::save_picture(*window.root, "verify99_after_run_en");

    // The export button builds the playable export on the worker; the page
    // shows the new export's line and the files land in staging.
    QTest::mouseClick(page.export_button(), Qt::LeftButton);
    // The hub is busy right after the click, so the wait below cannot pass before the export has
    // begun.
    ASSERT_TRUE(window.hub->busy());
    ASSERT_TRUE(wait_for([&] { return !window.hub->busy(); }, 120000));
    // Read once the hub is idle, when the export has finished writing. The checksum is taken from
    // the file because its value depends on the exported data.
    const Json exported = Json::parse(read_file(world.paths.staging_dir / "playable_db.json"));
    const std::string sha = exported["contentSha256"].get<std::string>();
    // A second wait, since the page may update its line after the hub has become idle. Searching
    // for the new checksum also rules out the line from the report written above.
    ASSERT_TRUE(wait_for([&] { return ustr(page.export_label()->text()).find(sha.substr(0, 16)) != std::string::npos; }))
        << ustr(page.export_label()->text());
    EXPECT_TRUE(std::filesystem::exists(world.paths.staging_dir / "t118_exclusion_integrity_gate.json"));
    std::string log;
    for (const std::string& line : window.hub->log_buffer()) log += line + "\n";
    EXPECT_NE(log.find("Playable export: usable "), std::string::npos) << log;
    // The log shortens the checksum to 12 digits, the page's line to 16.
    EXPECT_NE(log.find("sha " + sha.substr(0, 12)), std::string::npos) << log;
}

// These helpers work on plain values, so the test needs neither a window nor a world.
TEST(Verify99Rows, CategoryTextsAndTones) {
    using namespace verification;
    // The first four characters would be "NOT_"; the trailing underscore is dropped, which leaves
    // three.
    EXPECT_EQ(category_abbrev(std::string("NOT_APPLICABLE")), "NOT");
    EXPECT_EQ(category_abbrev(std::string("INDEPENDENT_SOURCE_CORROBORATED")), "INDE");
    // An absent category gives a dash, just as an absent percentage does below.
    EXPECT_EQ(category_abbrev(std::nullopt), "—");
    EXPECT_EQ(category_tone(std::string("GAME_CONFIRMED")), "ok");
    EXPECT_EQ(category_tone(std::string("NOT_APPLICABLE")), "dim");
    // One decimal, rounded: the same 98.96 that the start gate's card shows as 99.0% while
    // failing.
    EXPECT_EQ(card_percent(98.96), "99.0%");
    EXPECT_EQ(card_percent(std::nullopt), "—");
    // Valid JSON whose root is an array is no report: the result is empty and nothing is thrown.
    EXPECT_FALSE(report_view(Json::parse("[1]")));
}

}  // namespace
}  // namespace helmdeck
