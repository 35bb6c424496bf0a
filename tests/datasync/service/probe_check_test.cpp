/*
 * Tests the datasync check command of the probe program from outside, through its exit code and
 * the JSON it prints. A test builds a feed or takes the packaged one, passes settings, keys and
 * known maps as arguments, and compares the printed result. Exit code 0 stands for a passed check,
 * 1 for a refused one and 2 for wrong usage. The content hash is compared with one computed
 * separately in Python, so a mistake in the C++ canonical form can't confirm itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed_fixture.hpp"
#include "helmdeck/platform/process.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

struct ProbeCheck {
    int exit_code;
    Json out;
};

// Runs the check in the scratch workspace with the extra arguments appended. Output that isn't
// empty must be valid JSON, or the parse throws and the test fails; with no output, out stays
// null.
ProbeCheck probe_check(const ScratchDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"datasync", "check", "--workspace", (dir / "workspace").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto result = run_probe(args, std::nullopt, std::chrono::seconds(120));
    Json out;
    if (!result.out.empty()) out = Json::parse(result.out);
    return {result.exit_code, out};
}

// Trusts the test key through the command line, because the built-in key tables don't hold it.
std::vector<std::string> test_feed_args(const std::filesystem::path& feed) {
    return {"--set", "datasync_feed_dir=" + feed.string(), "--trusted-key",
            std::string(TEST_KEY_ID) + "=" + TEST_PUBLIC_KEY, "--known-maps", "1412,1413"};
}

// SHA-256 of json.dumps({schemaVersion, dbVersion, records}) in the
// canonical form, computed by python3 from the release file.
std::string python_content_hash(const std::filesystem::path& release) {
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "/usr/local/bin/python3";
    // Sorted keys, compact separators and unescaped UTF-8 make up the canonical text, and a
    // difference in any of them changes the hash. A missing, null or empty records list is hashed
    // as an empty array.
    request.args = {"-c",
                    "import hashlib, json, sys\n"
                    "r = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                    "doc = {'schemaVersion': r.get('schemaVersion'), 'dbVersion': r.get('dbVersion'),"
                    " 'records': r.get('records') or []}\n"
                    "text = json.dumps(doc, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
                    "print(hashlib.sha256(text.encode('utf-8')).hexdigest())\n",
                    release.string()};
    request.timeout = std::chrono::seconds(60);
    const auto result = runner.run(request);
    EXPECT_TRUE(result.ok()) << result.err;
    // A SHA-256 hex digest has 64 characters; cutting there drops the newline that print adds.
    return std::string(result.out.substr(0, 64));
}

}  // namespace

TEST(ProbeDatasyncCheck, TestKeyFeedPassesAndMatchesThePublishedBytes) {
    ScratchDir dir;
    const Json printed = make_feed(dir / "feed", {"--test-key", "--records", "6"});
    const auto check = probe_check(dir, test_feed_args(dir / "feed"));
    ASSERT_EQ(check.exit_code, 0) << check.out.dump(2);
    EXPECT_EQ(check.out["ok"], true);
    EXPECT_EQ(check.out["errors"], Json::array());
    EXPECT_EQ(check.out["signature"]["verified"], true);
    EXPECT_EQ(check.out["dbVersion"], "2026.10.18-1");
    EXPECT_EQ(check.out["alreadyInstalled"], false);
    EXPECT_EQ(check.out["release"]["recordCount"], 6);
    const std::string release = printed["release"];
    // The hash covers three members of the release, so it is independent of the file's layout. The
    // byte comparison of the staged file below covers the rest.
    EXPECT_EQ(check.out["release"]["contentSha256"], python_content_hash(release));
    const std::filesystem::path stage = check.out["stageDir"].get<std::string>();
    EXPECT_EQ(helmdeck::read_file(stage / "release.json"), helmdeck::read_file(release));
    // The settings file was not written.
    EXPECT_FALSE(std::filesystem::exists(dir / "workspace/state/helmdeck_settings.json"));
}

TEST(ProbeDatasyncCheck, RefusalsExitOneWithTheirCodes) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key"});
    Json manifest = read_manifest(dir / "feed");

    Json edited = manifest;
    // Breaks the signature by changing a signed value. The release and stage directory must then
    // be null, as the check ends before it downloads anything.
    edited["dbVersion"] = "2026.10.18-9";
    write_manifest(dir / "feed", edited);
    auto check = probe_check(dir, test_feed_args(dir / "feed"));
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out["errors"], Json::array({"ERR_BAD_SIGNATURE"}));
    EXPECT_TRUE(check.out["release"].is_null());
    EXPECT_TRUE(check.out["stageDir"].is_null());

    manifest.erase("signature");
    write_manifest(dir / "feed", manifest);
    check = probe_check(dir, test_feed_args(dir / "feed"));
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out["errors"], Json::array({"ERR_UNSIGNED"}));
    // Takes the same unsigned feed as the refusal above, so the added setting alone turns exit
    // code 1 into 0. Given as text on the command line, true has to arrive as JSON true, since the
    // service doesn't accept the string.
    auto allowed = test_feed_args(dir / "feed");
    allowed.insert(allowed.end(), {"--set", "datasync_allow_unsigned=true"});
    check = probe_check(dir, allowed);
    EXPECT_EQ(check.exit_code, 0);
    EXPECT_EQ(check.out["warnings"], Json::array({"UNSIGNED_ALLOWED"}));

    // Without extra arguments no feed is set, which counts as a refusal with exit code 1 and not
    // as wrong usage.
    check = probe_check(dir, {});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out["errors"], Json::array({"ERR_SERVER_NOT_CONFIGURED"}));
    EXPECT_EQ(check.out["serverNotConfigured"], true);

    // A map list with an entry that isn't a number, and below it an unknown subcommand, are
    // rejected as usage errors, apart from the results of a check.
    const auto usage = run_probe({"datasync", "check", "--known-maps", "1,x", "--workspace", "w"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(run_probe({"datasync", "verify"}).exit_code, 2);
}

// Passes no trusted key, so the packaged feed has to verify with the program's built-in table.
// This ties the shipped asset to the shipped key: changing one without the other fails here.
TEST(ProbeDatasyncCheck, PackagedTestFeedVerifiesWithTheReleaseKey) {
    ScratchDir dir;
    const auto check = probe_check(dir, {"--set", "datasync_feed_dir=" + (source_assets() / "testfeed").string(),
                                         "--known-maps", "1412"});
    ASSERT_EQ(check.exit_code, 0) << check.out.dump(2);
    EXPECT_EQ(check.out["signature"]["signedBy"], "wl-release-key-2026-1");
    EXPECT_EQ(check.out["signature"]["verified"], true);
    EXPECT_EQ(check.out["signature"]["devKey"], false);
    EXPECT_FALSE(check.out["changelog"].empty());
    // Without map 1412 among the known maps the records are refused.
    const auto unknown = probe_check(dir, {"--set", "datasync_feed_dir=" + (source_assets() / "testfeed").string(),
                                           "--known-maps", "1413"});
    EXPECT_EQ(unknown.exit_code, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The validation report behind the prefix depends on the packaged records and is left open.
    EXPECT_EQ(unknown.out["errors"][0].get<std::string>().rfind("release:ERR_VALIDATION:", 0), 0u);
}
