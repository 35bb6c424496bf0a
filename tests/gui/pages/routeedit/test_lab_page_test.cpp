// The Test Lab page on the demo world, driven as the player would: the
// staged bundle before any rebuild, the frozen bundle with findings, a
// validator that crashes, showing the page again, the regression suite of
// a small CTest folder, and pictures in three languages at the default and
// the minimum size.

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/gui/pages/routeedit/test_lab_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// False means that `done` did not hold within 60000 ms, so each caller has to check the result.
bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(60000));
}

// Waits for the end of the filling, so that an empty result means an empty table and not one still
// being loaded.
std::vector<const TableRow*> shown_rows(DataTable& table) {
    EXPECT_TRUE(wait_for([&] { return !table.filling(); }));
    return table.sorted_rows();
}

// `shown` has to be false before the click and true once the page has the new result. If it
// already held, the wait would end as soon as the hub was idle, perhaps before the page was
// updated.
void click_and_wait(HelmdeckApp& hub, ThemedButton* button, const std::function<bool()>& shown) {
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(hub.busy()) << ustr(button->text()) << " starts its operation";
    ASSERT_TRUE(wait_for([&] { return !hub.busy() && shown(); }));
}

// The frozen bundle with the actions of its first route taken away.
void empty_first_frozen_route(const Paths& paths) {
    Json bundle = Json::parse(read_file(frozen_bundle_path(paths)));
    // Only the actions go; the route itself stays in the list, so the bundle's route count is
    // unchanged.
    bundle["routes"][0]["actions"] = Json::array();
    write_file_atomic(frozen_bundle_path(paths), bundle.dump(1));
}

// One window goes through four states in turn: no staged bundle, a finding in the frozen bundle,
// the page shown again, and a crashed validator. The order matters, as the later steps compare
// with the summary line and the report file of the second.
TEST(TestLabPage, ValidatesTheBundlesAndShowsTheLastValidation) {
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    TestLabPage& page = window.show<TestLabPage>("testlab");
    EXPECT_TRUE(page.summary_text().isEmpty());

    // Before any rebuild there is no staged bundle: the hub says so and starts nothing.
    hub.dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page.staged_button(), Qt::LeftButton);
    EXPECT_FALSE(hub.busy());
    ASSERT_FALSE(hub.dialogs().history().empty());
    EXPECT_EQ(ustr(hub.dialogs().history().back().message),
              "Bundle does not exist: " + stage_bundle_path(world.paths).string() +
                  "\nRun the rebuild in Route Builder first.");
    // The refusal must leave the summary empty; the next click also relies on this, because it
    // waits for the summary to be filled.
    EXPECT_TRUE(page.summary_text().isEmpty());

    // The frozen bundle with an empty route: its CRITICAL finding comes first.
    empty_first_frozen_route(world.paths);
    click_and_wait(hub, page.frozen_button(), [&] { return !page.summary_text().isEmpty(); });
    const std::filesystem::path report_file =
        default_report_path(validation_report_dir(world.paths), frozen_bundle_path(world.paths));
    ASSERT_TRUE(std::filesystem::exists(report_file));
    const Json report = Json::parse(read_file(report_file));
    // The count is taken from the bundle itself and not from the report, so a wrong count in the
    // report would be noticed.
    const std::size_t routes = Json::parse(read_file(frozen_bundle_path(world.paths)))["routes"].size();
    const auto rows = shown_rows(*page.findings_table());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(table_cell_text(*rows.front(), "severity"), "CRITICAL");
    EXPECT_EQ(table_cell_text(*rows.front(), "kind"), "EMPTY_ROUTE");
    EXPECT_FALSE(table_cell_text(*rows.front(), "profile").empty());
    // A severity without findings may be absent from the report, so a missing LOW reads as 0.
    const std::int64_t low = report["severityCounts"].value("LOW", 0);
    // One row for the emptied route plus one for each LOW finding: with LOW=3 the table has 4
    // rows. The summary line below pins HIGH and MEDIUM to 0, so no other rows can occur.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(1 + low));
    // The whole line is built from the report and the bundle, with rc=1 as the result for a bundle
    // that has a CRITICAL finding.
    const std::string line = "rc=1 · routes: " + std::to_string(routes) + " · CRITICAL=1 HIGH=0 MEDIUM=0 LOW=" +
                             std::to_string(low) + " · missing profiles: " +
                             std::to_string(report["missingProfiles"].size()) + " · report: " + report_file.string();
    EXPECT_EQ(ustr(page.summary_text()), line);

    // Shown again: the same result, nothing run.
    const auto written = std::filesystem::last_write_time(report_file);
    window.show<Page>("home");
    TestLabPage& again = window.show<TestLabPage>("testlab");
    EXPECT_FALSE(hub.busy());
    EXPECT_EQ(ustr(again.summary_text()), line);
    EXPECT_EQ(shown_rows(*again.findings_table()).size(), rows.size());
    EXPECT_EQ(std::filesystem::last_write_time(report_file), written);

    // A validator that crashes leaves no report: an empty table and zero counts.
    write_file_atomic(world.paths.repo_root / "tools/validate_v3_routes.mode", "crash");
    // The summary already holds text here, so the wait looks for a change from the old line and
    // not for any text at all.
    click_and_wait(hub, page.frozen_button(), [&] { return ustr(page.summary_text()) != line; });
    EXPECT_TRUE(shown_rows(*page.findings_table()).empty());
    EXPECT_EQ(ustr(page.summary_text()),
              "rc=2 · routes: 0 · CRITICAL=0 HIGH=0 MEDIUM=0 LOW=0 · missing profiles: 0 · report: " +
                  report_file.string());
    // The first run wrote this file, so it has to be removed for the crashed run; otherwise its
    // old findings could be read as the new result.
    EXPECT_FALSE(std::filesystem::exists(report_file)) << "the old report is not passed off as new";
}

TEST(TestLabPage, TheRegressionSuiteOfACTestFolder) {
    struct Case {
        const char* tests;
        const char* result;
    };
    // /bin/true exits with 0 and /bin/false with a non-zero code, so the first folder passes and
    // the second fails through one of its two tests.
    for (const Case& c : {Case{"add_test(passes \"/bin/true\")\n", "PASS"},
                          Case{"add_test(passes \"/bin/true\")\nadd_test(fails \"/bin/false\")\n", "FAIL"}}) {
        DemoWorld world;
        const std::filesystem::path suite = world.dir / "suite";
        // CTest reads its tests from this file, so writing it by hand gives a runnable suite with
        // no configure or build step.
        write_file_atomic(suite / "CTestTestfile.cmake", c.tests);
        HubOptions options;
        options.test_suite_dir = suite;
        Window window(world.paths, "en", std::move(options));
        TestLabPage& page = window.show<TestLabPage>("testlab");
        // Each case has a new window, so the suite table starts empty and its first row marks the
        // end of the run.
        click_and_wait(*window.hub, page.suite_button(), [&] { return !page.suite_table()->rows().empty(); });
        const auto rows = shown_rows(*page.suite_table());
        // The suite gives one row as a whole, not one for each test: the second case runs two
        // tests and still shows a single FAIL row.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(table_cell_text(*rows[0], "suite"), "ctest (HK + legacy)");
        EXPECT_EQ(table_cell_text(*rows[0], "result"), c.result);
        EXPECT_FALSE(table_cell_text(*rows[0], "detail").empty());
        EXPECT_TRUE(shown_rows(*page.findings_table()).empty()) << "the suite leaves the findings alone";
    }
}

// The bundle is changed once, before the first window, so each language shows the same findings.
TEST(TestLabPage, PicturesInThreeLanguages) {
    DemoWorld world;
    empty_first_frozen_route(world.paths);
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        TestLabPage& page = window.show<TestLabPage>("testlab");
        click_and_wait(*window.hub, page.frozen_button(), [&] { return !page.summary_text().isEmpty(); });
        // The picture is only worth checking with rows in it; this also waits until the table is
        // filled before the picture is taken.
        ASSERT_FALSE(shown_rows(*page.findings_table()).empty());
        testing_pages::save_picture(*window.root, "testlab_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        window.root->resize(window.root->minimumSize());
        testing_pages::save_picture(*window.root, "testlab_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at minimum size";
    }
}

}  // namespace
}  // namespace helmdeck
