// Bundle validation: the report's summary (finding order, bands, cut
// details), and the validator stand-in's modes as the result shows them.

#include <gtest/gtest.h>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

TEST(ValidationSummary, SortsAndCondensesTheFindings) {
    const std::string long_detail(500, 'x');
    // The routes are deliberately out of order. The level range appears as a list, as an object
    // with a start and as an empty list; one route has no profile, one severity is unknown and one
    // detail is a number.
    const Json report = Json::parse(R"({
      "severityCounts": {"LOW": 1, "CRITICAL": 1, "HIGH": 2, "MEDIUM": 1},
      "routes": [
        {"profile": "B", "levelRange": [30, 35], "findings": [{"severity": "LOW", "kind": "PATCH_TAGGED", "detail": "t"}]},
        {"profile": "C", "levelRange": {"start": 30}, "findings": [{"severity": "HIGH", "kind": "BAND_INCOMPLETE", "detail": "c30"},
                                                                    {"severity": "ODD", "kind": "X", "detail": 7}]},
        {"profile": "C", "levelRange": [7, 12], "findings": [{"severity": "HIGH", "kind": "BAND_INCOMPLETE", "detail": "c7"}]},
        {"levelRange": [], "findings": [{"severity": "MEDIUM", "kind": "M", "detail": ")" + long_detail + R"("}]},
        {"profile": "A", "levelRange": [1, 7], "findings": [{"severity": "CRITICAL", "kind": "EMPTY_ROUTE", "detail": "e"}]}
      ],
      "missingProfiles": ["X:Y"], "legalProfileCount": 56})");
    const ValidationSummary s = summarize(report);
    EXPECT_EQ(s.critical, 1);
    EXPECT_EQ(s.high, 2);
    EXPECT_EQ(s.routeCount, 5u);
    EXPECT_EQ(s.missingProfiles, std::vector<std::string>{"X:Y"});
    ASSERT_EQ(s.findings.size(), 6u);
    // Findings are ordered by severity, then by band within the same profile: C at 7 comes before
    // C at 30, although the report has them the other way round. An unknown severity goes after
    // LOW. A missing profile reads as empty text here, and an empty level range gives no band.
    const std::vector<std::tuple<std::string, std::string, std::optional<std::int64_t>>> order = {
        {"CRITICAL", "A", 1}, {"HIGH", "C", 7}, {"HIGH", "C", 30}, {"MEDIUM", "", {}}, {"LOW", "B", 30}, {"ODD", "C", 30}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(s.findings[i].severity, std::get<0>(order[i])) << i;
        EXPECT_EQ(s.findings[i].profile.value_or(""), std::get<1>(order[i])) << i;
        EXPECT_EQ(s.findings[i].band, std::get<2>(order[i])) << i;
    }
    // The detail of 500 characters is cut to 160.
    EXPECT_EQ(s.findings[3].detail, std::string(160, 'x'));
    EXPECT_EQ(s.findings[5].detail, "7");
    // The details of the BAND_INCOMPLETE findings follow the sorted order too, so c7 precedes c30.
    EXPECT_EQ(s.bandIncomplete, (std::vector<std::string>{"c7", "c30"}));

    // A report without routes still gives a summary, with zero routes and no findings.
    const ValidationSummary no_routes = summarize(Json::parse(R"({"severityCounts": {}})"));
    EXPECT_EQ(no_routes.routeCount, 0u);
    EXPECT_TRUE(no_routes.findings.empty());
    EXPECT_TRUE(summarize(Json::object()).empty);
    // A report that is not even an object is treated as empty and written as an empty object.
    EXPECT_EQ(to_json(summarize(Json::array())).dump(), "{}");
}

TEST(ValidationSummary, CutsDetailsAtCodePoints) {
    std::string detail;
    // Each ä takes two bytes in UTF-8, so 160 characters are 320 bytes. Counting bytes instead
    // would keep only 80 of them.
    for (int i = 0; i < 200; ++i) detail += "ä";
    const ValidationSummary s = summarize(
        Json{{"routes", Json::array({Json{{"findings", Json::array({Json{{"severity", "LOW"}, {"detail", detail}}})}}})}});
    ASSERT_EQ(s.findings.size(), 1u);
    EXPECT_EQ(s.findings[0].detail.size(), 320u);
}

// Gives each test a small repository with a validator program, a bundle to check and a list of the
// progress lines. Tests change the options between runs and call run() for a fresh result.
class ValidatorRun : public ::testing::Test {
protected:
    ValidatorRun() {
        std::filesystem::create_directories(dir / "repo/tools");
        // A private copy lets a test set its mode or delete it without touching the built program
        // that other tests use.
        std::filesystem::copy_file(bin_program("standins/validate_v3_routes"), dir / "repo/tools/validate_v3_routes");
        // Quest 5 is picked up and turned in, quest 6 is only picked up, and the TROLL:MAGE route
        // has no actions. The last two produce the BAND_INCOMPLETE and EMPTY_ROUTE findings
        // expected below.
        bundle = dir.write("ws/staging/rebuild/v3_route_sections_staged.json", R"({"routes": [
          {"profile": {"key": "ORC:WARRIOR"}, "levelRange": {"start": 1, "end": 7}, "actions": [
             {"actionType": "PICKUP", "questId": 5}, {"actionType": "TURNIN", "completionCondition": {"questId": 5}}],
           "notes": "T65"},
          {"profile": {"key": "ORC:WARRIOR"}, "levelRange": {"start": 7, "end": 12}, "actions": [
             {"actionType": "PICKUP", "questId": 6}]},
          {"profile": {"key": "TROLL:MAGE"}, "levelRange": {"start": 1, "end": 7}, "actions": []}]})");
        options.repo_root = dir / "repo";
        // This folder is not created here, so a run has to manage when it doesn't exist yet.
        options.report_dir = dir / "ws/staging/validation";
    }
    // The mode is the content of a file next to the validator. An empty name deletes that file,
    // which brings back the normal behaviour, and deleting it when it is absent is no error.
    void mode(const std::string& m) {
        const auto file = dir / "repo/tools/validate_v3_routes.mode";
        if (m.empty()) std::filesystem::remove(file);
        else write_file_atomic(file, m);
    }
    BundleValidation run() {
        // Without this, the first and last lines checked by a test could come from an earlier run.
        lines.clear();
        return validate_bundle(bundle, options, [this](const std::string& l) { lines.push_back(l); });
    }

    ScratchDir dir;
    std::filesystem::path bundle;
    ValidationOptions options;
    std::vector<std::string> lines;
};

TEST_F(ValidatorRun, CleanAndFoundRunsAndTheReportPath) {
    // Limiting the run to one profile leaves out the empty TROLL:MAGE route, which is why no
    // critical finding is expected until the profile is reset.
    options.profile = "ORC:WARRIOR";
    const BundleValidation clean_profile = run();
    EXPECT_EQ(lines.front(), "validate v3_route_sections_staged.json profile=ORC:WARRIOR");
    EXPECT_EQ(clean_profile.reportPath, (dir / "ws/staging/validation/validation_v3_route_sections_staged.json").string());
    EXPECT_EQ(clean_profile.rc, 1);  // quest 6 is never turned in
    ASSERT_TRUE(clean_profile.summary);
    EXPECT_EQ(clean_profile.summary->high, 1);
    EXPECT_EQ(clean_profile.summary->critical, 0);
    EXPECT_EQ(clean_profile.summary->bandIncomplete, std::vector<std::string>{"quest 6 is never turned in"});
    EXPECT_EQ(clean_profile.stdoutTail.back(), "validate_v3_routes: CRITICAL=0 HIGH=1 LOW=1");
    // Progress lines repeat the validator's output with two spaces in front, while the stored tail
    // keeps it unchanged.
    EXPECT_EQ(lines.back(), "  validate_v3_routes: CRITICAL=0 HIGH=1 LOW=1");

    options.profile.reset();
    const BundleValidation all = run();
    EXPECT_FALSE(all.ok);
    // The critical finding sorts ahead of the high one for quest 6, so it is at index 0.
    EXPECT_EQ(all.summary->findings[0].kind, "EMPTY_ROUTE");
    EXPECT_EQ(all.summary->findings[0].profile, "TROLL:MAGE");
    // The bundle has routes for two profiles, ORC:WARRIOR and TROLL:MAGE; of 56 legal profiles
    // that leaves 54.
    EXPECT_EQ(all.summary->missingProfiles.size(), 54u);
    // The frozen bundle's default report.
    EXPECT_EQ(default_report_path(options.report_dir, "/r/reports/v3_route_sections.json"),
              dir / "ws/staging/validation/validation_v3_route_sections.json");
}

TEST_F(ValidatorRun, WaiversReachTheValidatorOnlyWhenTheFileExists) {
    // The validator echoes its arguments in the report. The file is read again on each call,
    // because every run replaces it.
    const auto args_of = [&] {
        return Json::parse(read_file(dir / "ws/staging/validation/validation_v3_route_sections_staged.json"))["args"];
    };
    options.profile = "ORC:WARRIOR";
    EXPECT_EQ(run().summary->findings.size(), 2u);
    EXPECT_TRUE(args_of()["waivers"].is_null());
    // The two waivers match the two findings of the run before, so the next run should have none
    // left and pass.
    dir.write("repo/audit/v3_route_waiver_approvals.json", R"({"waivers": [{"kind": "PATCH_TAGGED"}, {"kind": "BAND_INCOMPLETE"}]})");
    const BundleValidation waived = run();
    EXPECT_EQ(args_of()["waivers"], (dir / "repo/audit/v3_route_waiver_approvals.json").string());
    EXPECT_TRUE(waived.ok);
    EXPECT_TRUE(waived.summary->findings.empty());
}

TEST_F(ValidatorRun, EachValidatorModeShowsAsItShould) {
    run();  // a good run's report exists before each mode
    const std::vector<std::pair<const char*, std::function<void(const BundleValidation&)>>> cases = {
        {"crash",
         [](const BundleValidation& v) {
             // The earlier report was removed first: no old findings.
             EXPECT_EQ(v.rc, 2);
             EXPECT_FALSE(v.summary);
             EXPECT_EQ(v.stderrTail, std::vector<std::string>{"validate_v3_routes: Traceback: the validator crashed"});
         }},
        {"findings",
         [](const BundleValidation& v) {
             // Exit code 1 with a summary means the validator worked and found something; code 2
             // stands for a run that failed.
             EXPECT_EQ(v.rc, 1);
             EXPECT_TRUE(v.summary);
         }},
        {"longdetail", [](const BundleValidation& v) { EXPECT_EQ(v.summary->findings[0].detail.size(), 160u); }},
        {"noroutes",
         [](const BundleValidation& v) {
             EXPECT_EQ(v.summary->routeCount, 0u);
             EXPECT_TRUE(v.summary->findings.empty());
             // The count is taken from the report's own totals, so it can be 1 although no finding
             // is listed.
             EXPECT_EQ(v.summary->critical, 1);
         }},
        {"truncated",
         [](const BundleValidation& v) {
             EXPECT_EQ(v.rc, 1);
             // The exit code alone would look like an ordinary run with findings. The missing
             // summary is what tells the caller that the report could not be used.
             EXPECT_FALSE(v.summary);
         }},
    };
    for (const auto& [m, check] : cases) {
        mode(m);
        SCOPED_TRACE(m);
        check(run());
        mode("");
        // A normal run puts a good report back, so that the next mode again starts with an old
        // report that it must not show.
        run();
    }
}

TEST_F(ValidatorRun, AHangingValidatorFailsAndOneThatCannotStartGivesRcTwo) {
    mode("hang");
    // The short limit keeps the test quick. A timeout is thrown as an error, whereas a validator
    // that can't start comes back as a result.
    options.timeout = std::chrono::milliseconds(300);
    EXPECT_THROW(run(), HelmdeckError);
    std::filesystem::remove(dir / "repo/tools/validate_v3_routes");
    const BundleValidation v = run();
    EXPECT_EQ(v.rc, 2);
    EXPECT_FALSE(v.ok);
    // The reason is given in place of the validator's error output, as a single line.
    ASSERT_EQ(v.stderrTail.size(), 1u);
    EXPECT_NE(v.stderrTail[0].find("tool validate_v3_routes not found"), std::string::npos);
}

}  // namespace
}  // namespace helmdeck
