// hk-probe observe: the export of quest 145 as the Review page's dialog does
// it, byte for byte on disk, refused without opt-in and within a day, and
// the fingerprint as an independent canonical dump of the payload computes it.

#include <filesystem>

#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// Runs the probe's observe command and checks exit codes, stderr text and the files left in a
// scratch workspace. The submission test is one sequence on a single workspace: refused, accepted,
// duplicate, accepted. Later steps depend on the journal written by earlier ones, so their order
// matters. python_fingerprint hashes the exported file outside the C++ code, so the two
// implementations have to agree. The build test needs no workspace and reads the payload from
// stdout.
std::string candidate_145() { return (std::filesystem::path(HELMDECK_FIXTURES_DIR) / "community/candidate_145.json").string(); }

// The clock comes in through --now, so a test can stand one second either side of a time limit
// without waiting. Submission state lives under dir, so calls with the same ScratchDir see each
// other's results.
helmdeck::ProcessResult submit(const ScratchDir& dir, const std::string& now, bool optin) {
    std::vector<std::string> args = {"observe", "submit", "--workspace", dir.path().string(), "--candidate",
                                     candidate_145(), "--now", now};
    if (optin) args.push_back("--optin");
    return run_probe(args);
}

// The first 16 hex digits of SHA-256 over python3's canonical dump of the
// exported payload without its times and writer.
std::string python_fingerprint(const std::filesystem::path& file) {
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "/usr/local/bin/python3";
    request.args = {"-c",
                    "import hashlib, json, sys\n"
                    "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                    "for k in ('observedUtc', 'submittedUtc', 'submittedBy'): d.pop(k)\n"
                    "text = json.dumps(d, sort_keys=True, separators=(',', ':'), ensure_ascii=False)\n"
                    "print(hashlib.sha256(text.encode('utf-8')).hexdigest()[:16])\n",
                    file.string()};
    request.timeout = std::chrono::seconds(60);
    const auto result = runner.run(request);
    EXPECT_TRUE(result.ok()) << result.err;
    // Cuts off the line break that print adds after the 16 digits.
    return std::string(result.out.substr(0, 16));
}

TEST(ProbeObserve, SubmitWritesOneFileADayWithTheAgreedFingerprint) {
    ScratchDir dir;
    const auto refused = submit(dir, "2026-12-15T07:35:21Z", false);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "CommunityError: ERR_OPTIN_REQUIRED\n");
    // A refusal must leave neither export nor journal. The accepted call below uses the same
    // --now, so a recorded refusal could turn it into a duplicate.
    EXPECT_FALSE(std::filesystem::exists(dir / "exports"));
    EXPECT_FALSE(std::filesystem::exists(dir / "state/community_outbox.json"));

    const auto first = submit(dir, "2026-12-15T07:35:21Z", true);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const Json receipt = Json::parse(first.out);
    // The name joins the quest id and the --now time stripped of dashes and colons:
    // 2026-12-15T07:35:21Z becomes 20261215T073521Z.
    const auto file = dir / "exports/community_outbox/obs_145_20261215T073521Z.json";
    EXPECT_EQ(receipt["file"], file.string());
    EXPECT_EQ(receipt["today"], 1);

    const std::string text = read_file(file);
    // Read as OrderedJson because the checks compare keys in written order and then rebuild the
    // exact text from doc.
    const OrderedJson doc = OrderedJson::parse(text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "schemaVersion", "qid", "name", "zozezodBuild", "zone",
                                              "observations", "evidence", "observedUtc", "submittedUtc",
                                              "submittedBy"}));
    ASSERT_EQ(doc["observations"].size(), 1u);
    std::vector<std::string> row_keys;
    for (const auto& [key, value] : doc["observations"][0].items()) row_keys.push_back(key);
    EXPECT_EQ(row_keys, (std::vector<std::string>{"role", "zone", "x", "y", "entityType", "entityId", "entityName",
                                                  "provider", "family"}));
    EXPECT_EQ(doc["observations"][0]["role"], "pickup");
    EXPECT_EQ(text, pretty_json(doc, 2) + "\n") << "indent 2, non-ASCII kept, one final line break";
    EXPECT_EQ(receipt["fingerprint"], python_fingerprint(file));

    // Exactly 24 hours after the first export still counts as a duplicate; one second more,
    // 07:35:22, is accepted.
    const auto again = submit(dir, "2026-12-16T07:35:21Z", true);
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "CommunityError: ERR_DUPLICATE\n");
    const auto later = submit(dir, "2026-12-16T07:35:22Z", true);
    EXPECT_EQ(later.exit_code, 0) << later.err;

    const Json journal = Json::parse(read_file(dir / "state/community_outbox.json"));
    EXPECT_EQ(journal["kind"], "WAYLOFT_COMMUNITY_OUTBOX");
    // Two entries for four calls: the refusal and the duplicate add none, and the first export
    // stays at index 0.
    EXPECT_EQ(journal["entries"].size(), 2u);
    EXPECT_EQ(journal["entries"][0]["file"], file.string());
}

TEST(ProbeObserve, BuildPrintsThePayloadOrTheRefusal) {
    const auto built = run_probe({"observe", "build", "--candidate", candidate_145(), "--build", "54321", "--utc",
                                  "2026-12-15T07:00:00+00:00"});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const Json payload = Json::parse(built.out);
    EXPECT_EQ(payload["zozezodBuild"], 54321);
    // The time comes back as given, with +00:00 not rewritten to Z.
    EXPECT_EQ(payload["observedUtc"], "2026-12-15T07:00:00+00:00");
    const auto empty = run_probe({"observe", "build", "--candidate",
                                  (std::filesystem::path(HELMDECK_FIXTURES_DIR) / "community/candidate_empty.json").string()});
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_EQ(empty.err, "CommunityError: ERR_EMPTY\n");
    // A build that is not a number exits with 2, apart from the 1 used for CommunityError
    // refusals.
    EXPECT_EQ(run_probe({"observe", "build", "--candidate", candidate_145(), "--build", "x"}).exit_code, 2);
}

}  // namespace
}  // namespace helmdeck
