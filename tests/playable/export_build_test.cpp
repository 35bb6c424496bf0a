/*
 * Checks the playable export from end to end on a generated demo world, and its diff on hand-made
 * documents. The fixture creates the world once and the tests share its staging folder, so each
 * build finds the documents the one before it left there. The two-run test expects a first build
 * without a predecessor and therefore has to come before the failed-write test. One test runs the
 * export as a child program through build(); the other then calls build_export in this process,
 * because it has to replace the write function.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/playable_export.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck::playable {
namespace {

namespace fs = std::filesystem;

// The demo world, written once for the whole suite.
class DemoExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new ScratchDir;
        const auto r = run_program("fixturegen", {"demo", (root_->path() / "demo").string()});
        ASSERT_TRUE(r.ok()) << r.err;
    }
    static void TearDownTestSuite() {
        delete root_;
        root_ = nullptr;
    }
    static fs::path demo() { return root_->path() / "demo"; }
    static fs::path staging() { return demo() / "workspace" / "staging"; }

    // The returned value is the summary printed by the program; the documents themselves land in
    // staging and are read with file().
    static Json build() {
        const auto r = run_probe({"export", "build", "--workspace", (demo() / "workspace").string(), "--repo",
                                  (demo() / "repo").string(), "--cache", (demo() / "provider_seed").string()});
        EXPECT_TRUE(r.ok()) << r.err;
        return Json::parse(r.out);
    }
    static Json file(const std::string& name) { return Json::parse(read_file(staging() / name)); }

    static ScratchDir* root_;
};
ScratchDir* DemoExport::root_ = nullptr;

// Hashes the content fields as an independent canonical dump does.
bool python_hash_matches(const fs::path& file, const std::vector<std::string>& drop) {
    std::string pops;
    for (const auto& key : drop) pops += "d.pop('" + key + "',None); ";
    // The stored hash is read into s before the named keys are popped, since contentSha256 is one
    // of them. Sorted keys, no blanks and unescaped UTF-8 give the canonical text. The Python code
    // uses single quotes throughout because the shell command wraps it in double quotes.
    const std::string script = "import json,hashlib,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); s=d['contentSha256']; " +
                               pops +
                               "sys.exit(0 if hashlib.sha256(json.dumps(d,sort_keys=True,separators=(',',':'),"
                               "ensure_ascii=False).encode('utf-8')).hexdigest()==s else 1)";
    const std::string cmd = "python3 -c \"" + script + "\" " + file.string();
    // Zero comes back only when Python ran and exited with 0, so a missing python3 also counts as
    // a mismatch.
    return std::system(cmd.c_str()) == 0;
}

TEST_F(DemoExport, TwoRunsOverTheSameInputsKeepTheirHash) {
    const Json first = build();
    // Read before the second build, which replaces this document in staging.
    const Json doc1 = file("playable_db.json");
    EXPECT_EQ(doc1["diff"]["baseline"], true);
    // Without a predecessor the whole set of quests counts as added.
    EXPECT_EQ(doc1["diff"]["addedQuests"], doc1["quests"].size());
    EXPECT_TRUE(doc1["previousSha256"].is_null());
    EXPECT_EQ(first["readiness"], "PASS");
    EXPECT_GT(first["stats"]["usable"].get<int>(), 0);

    const Json second = build();
    const Json doc2 = file("playable_db.json");
    EXPECT_EQ(doc2["contentSha256"], doc1["contentSha256"]);
    // The second run links back to the first through its hash, even though both hashes are equal.
    EXPECT_EQ(doc2["previousSha256"], doc1["contentSha256"]);
    EXPECT_EQ(doc2["dependencyHints"]["rollbackTo"], doc1["contentSha256"]);
    EXPECT_EQ(doc2["diff"]["baseline"], false);
    EXPECT_EQ(doc2["diff"]["changedQuests"], 0);
    // The time differs while contentSha256 stays the same, so it has to be outside the hashed
    // content.
    EXPECT_NE(doc2["generated"], doc1["generated"]);
    // Two runs with equal content leave one entry in the folder, not one for each run.
    EXPECT_EQ(std::distance(fs::directory_iterator(staging() / "playable_exports"), fs::directory_iterator()), 1);

    // These fields are left out of the content hash. A new field that varies from run to run has
    // to join them here and in the exporter, or equal inputs would no longer give equal hashes.
    const std::vector<std::string> added = {"generated", "contentSha256", "previousSha256", "diff",
                                            "stats",     "dependencyHints", "notes"};
    EXPECT_TRUE(python_hash_matches(staging() / "playable_db.json", added));
    EXPECT_TRUE(python_hash_matches(staging() / "catalog_reference.json", {"generated", "contentSha256"}));
    const Json gate = file("t118_exclusion_integrity_gate.json");
    EXPECT_EQ(gate["frozen"]["playableDbSha256"], doc2["contentSha256"]);
    EXPECT_EQ(gate["frozen"]["catalogReferenceSha256"], file("catalog_reference.json")["contentSha256"]);
    EXPECT_EQ(second["gateStatus"], gate["status"]);
}

TEST_F(DemoExport, AFailedWriteLeavesThePreviousSetWhole) {
    build();
    const std::vector<std::string> names = {"playable_db.json", "playable_db_diff.json", "catalog_reference.json",
                                            "t118_exclusion_integrity_gate.json", "playable_db_report.json"};
    // The full bytes are kept, not the hashes: a new build over the same inputs would still change
    // the generated time, so a replaced file shows up.
    std::map<std::string, std::string> before;
    for (const auto& n : names) before[n] = read_file(staging() / n);

    GameData data(demo() / "repo");
    SystemProcessRunner runner;
    const RepoTools tools(demo() / "repo", runner);
    // Each round fails one write later. With fail_at 3, the first three writes succeed and the
    // fourth throws, and still no published file may have changed; so the new files can take their
    // places only after the last write has succeeded.
    for (int fail_at = 0; fail_at < 5; ++fail_at) {
        SCOPED_TRACE(fail_at);
        ExportOptions o;
        o.game = data.refresh();
        o.repo = demo() / "repo";
        o.workspace = demo() / "workspace";
        o.cache_root = demo() / "provider_seed";
        o.tools = &tools;
        int writes = 0;
        // The hook receives the temporary path. The count starts again at 0 in each round because
        // writes is declared inside the loop.
        o.write.write = [&](const fs::path& tmp, std::string_view text) {
            if (writes++ == fail_at) throw IoError("disk full");
            write_file_atomic(tmp, text);
        };
        EXPECT_THROW(build_export(o), IoError);
        for (const auto& n : names) EXPECT_EQ(read_file(staging() / n), before[n]) << n;
    }
}

TEST(SemanticDiff, CountsAndCaps) {
    OrderedJson old_doc{{"quests", OrderedJson::object()}}, new_doc{{"quests", OrderedJson::object()}};
    // All 700 quests move their waypoint by one, and quest 901 below changes in eligibility alone,
    // which makes 701 changes. The list of changed quests stops at 500 entries while the count
    // stays exact.
    for (int i = 0; i < 700; ++i) {
        old_doc["quests"][std::to_string(i)] = {{"waypoints", {i}}, {"eligibility", {{"a", 1}}}};
        new_doc["quests"][std::to_string(i)] = {{"waypoints", {i + 1}}, {"eligibility", {{"a", 1}}}};
    }
    // Quest 900 is missing from the new document and 950 from the old one, which gives one removed
    // and one added.
    old_doc["quests"]["900"] = {{"waypoints", {}}, {"eligibility", {{"a", 1}}}};
    old_doc["quests"]["901"] = {{"waypoints", {}}, {"eligibility", {{"a", 1}}}};
    new_doc["quests"]["901"] = {{"waypoints", {}}, {"eligibility", {{"a", 2}}}};
    new_doc["quests"]["950"] = {{"waypoints", {}}, {"eligibility", {{"a", 1}}}};
    const auto diff = semantic_diff(old_doc, new_doc);
    EXPECT_EQ(diff["changedQuests"], 701);
    EXPECT_EQ(diff["changed"].size(), 500u);
    EXPECT_EQ(diff["addedQuests"], 1);
    EXPECT_EQ(diff["removedQuests"], 1);
    EXPECT_EQ(diff["removedQids"], (OrderedJson{900}));
    EXPECT_EQ(semantic_diff(std::nullopt, new_doc)["baseline"], true);
}

}  // namespace
}  // namespace helmdeck::playable
