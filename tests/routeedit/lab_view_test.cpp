// The Test Lab page's texts and rows without widgets: the findings of a
// validation in the summary's order, the summary line with and without a
// readable report, and the rows of a suite run, however its value is shaped.

#include <gtest/gtest.h>

#include "helmdeck/routeedit/lab_view.hpp"

namespace helmdeck {
namespace {

TEST(LabView, FindingsAndTheSummaryLine) {
    BundleValidation v;
    v.rc = 1;
    v.reportPath = "/ws/staging/validation/validation_v3_route_sections.json";
    ValidationSummary s;
    s.empty = false;
    s.severityCounts = Json{{"CRITICAL", 1}, {"LOW", 2}, {"MEDIUM", "x"}};
    s.routeCount = 92;
    s.missingProfiles = {"ORC:ROGUE", "TROLL:MAGE"};
    s.findings = {{"ORC:WARRIOR", 1, "CRITICAL", "EMPTY_ROUTE", "route has no actions"},
                  {std::nullopt, std::nullopt, "LOW", "PATCH_TAGGED", "patch tags T65"}};
    v.summary = s;
    const Translator en("en");
    EXPECT_EQ(validation_line(en, v),
              "rc=1 · routes: 92 · CRITICAL=1 HIGH=0 MEDIUM=0 LOW=2 · missing profiles: 2 · report: " + v.reportPath);
    const auto rows = finding_rows(v);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(table_cell_text(rows[0], "severity"), "CRITICAL");
    EXPECT_EQ(table_cell_text(rows[0], "profile"), "ORC:WARRIOR");
    EXPECT_EQ(table_cell_text(rows[0], "band"), "1");
    EXPECT_EQ(table_cell_text(rows[0], "kind"), "EMPTY_ROUTE");
    EXPECT_EQ(table_cell_text(rows[1], "profile"), "");
    EXPECT_EQ(table_cell_text(rows[1], "band"), "");

    // No readable report: no rows, zero counts, the route count 0.
    BundleValidation crashed;
    crashed.rc = 2;
    EXPECT_TRUE(finding_rows(crashed).empty());
    EXPECT_EQ(validation_line(en, crashed),
              "rc=2 · routes: 0 · CRITICAL=0 HIGH=0 MEDIUM=0 LOW=0 · missing profiles: 0 · report: —");
}

TEST(LabView, SuiteRowsOfAnyValue) {
    struct Case {
        const char* value;
        std::vector<std::vector<std::string>> rows;
    };
    const Case cases[] = {
        {R"j({"rc": 0, "rows": [{"suite": "ctest (HK + legacy)", "result": "PASS", "detail": "100% tests passed"}]})j",
         {{"ctest (HK + legacy)", "PASS", "100% tests passed"}}},
        {R"({"rows": [{"suite": "a", "result": "FAIL"}, 7, {"suite": 3, "result": null, "detail": ""}]})",
         {{"a", "FAIL", ""}, {"3", "", ""}}},
        {R"({"rc": 1})", {}},
        {R"({"rows": "none"})", {}},
        {R"([1, 2])", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::string>> got;
        for (const TableRow& row : suite_rows(Json::parse(c.value)))
            got.push_back({table_cell_text(row, "suite"), table_cell_text(row, "result"), table_cell_text(row, "detail")});
        EXPECT_EQ(got, c.rows) << c.value;
    }
}

}  // namespace
}  // namespace helmdeck
