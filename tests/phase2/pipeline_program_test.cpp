// The phase2_pipeline program over the fixture workspace, command by
// command as a user runs it: what each prints, the exit codes, and the
// files it leaves in "staging" and "state".

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "phase2_test_world.hpp"

namespace fs = std::filesystem;
using helmdeck::read_file;
using ::testing::HasSubstr;
using nlohmann::ordered_json;
using phase2test::World;

namespace {

// Each test builds its own workspace, starts the real program as a separate process and judges it
// by exit code, output streams and the files left behind. Steps that must succeed go through
// run_ok, which parses standard output as JSON; steps expected to fail call World::run and check
// the error text. The commands build on one another: prepare fills staging, validate and rebuild
// work from it, rebuild also needs a frozen bundle in the repository, and export comes after all
// three. Documents are read as ordered_json so that key order can be checked too.
ordered_json json_file(const fs::path& file) { return ordered_json::parse(read_file(file)); }

// Keeps the order of the list, so a comparison also checks the sorting. An entry without a qid
// throws instead of being skipped.
std::vector<std::int64_t> qids(const ordered_json& list) {
    std::vector<std::int64_t> out;
    for (const auto& c : list) out.push_back(c.at("qid").get<std::int64_t>());
    return out;
}

// A failed command is recorded as a test failure and gives a null document, so its output is not
// parsed. Success also requires an empty error stream. The checks are EXPECT because gtest's fatal
// assertions cannot be used in a function that returns a value.
ordered_json run_ok(const World& w, const std::string& command) {
    const auto result = w.run({command});
    EXPECT_EQ(result.exit_code, 0) << command << ": " << result.err;
    EXPECT_EQ(result.err, "");
    return result.exit_code == 0 ? ordered_json::parse(result.out) : ordered_json();
}

}  // namespace

TEST(Phase2Program, PrepareCountsSortsAndWritesEveryFile) {
    World w;
    const ordered_json summary = run_ok(w, "prepare");
    // The six are 5001 to 5005 and 10006, which split into 2 accepted, 3 for review and 1 blocked.
    // Quest 100 is in the baseline and 5009 is in the older marker snapshot, so neither counts.
    EXPECT_EQ(summary["uniqueSourceNewCandidates"], 6);
    EXPECT_EQ(summary["accepted"], 2);
    EXPECT_EQ(summary["review"], 3);
    EXPECT_EQ(summary["blocked"], 1);
    EXPECT_EQ(summary["providersWithQuestRecords"], 3);
    // The builds provider is listed apart from the three counted above, yet its quest 5005 still
    // becomes a candidate and its file still gets a hash.
    EXPECT_EQ(summary["providersUnsupportedRecords"], ordered_json::array({"wowforever_builds"}));
    // Bands and factions come from the two accepted quests: 5002 has minimum level 12 and gives
    // band 11 and "Horde", while 10006 has neither level nor faction and gives band 1 and "both".
    EXPECT_EQ(summary["routeImpact"]["impactedBands"], ordered_json::array({1, 11}));
    EXPECT_EQ(summary["routeImpact"]["impactedFactions"], ordered_json::array({"Horde", "both"}));
    EXPECT_EQ(summary["stagingDir"], w.staging.string());

    // The SHAs are those of each provider's file in its newest snapshot.
    const ordered_json shas = json_file(w.workspace / "state" / "source_shas.json");
    // A list of pairs and not a map, because its order is the key order expected in the file.
    const std::vector<std::pair<std::string, fs::path>> files = {
        {"questiedb", w.cache / "questiedb_zozezod/222be9c330f8/zozezodQuestDB.lua"},
        {"everythingquests", w.cache / "everythingquests/d556d70ab30d/QuestAvailable_Zozezod.lua"},
        {"markers", w.cache / "zozezod_quest_markers/bbbb00000000/ZozezodQuests.lua"},
        {"wowforever_builds", w.cache / "wowforever_builds/2e1c38dc45ec/QuestData.lua"}};
    // Stops the test on a wrong count, since the loop steps an iterator by position and must not
    // run past the end.
    ASSERT_EQ(shas.size(), files.size());
    std::size_t i = 0;
    for (const auto& [key, file] : files) {
        EXPECT_EQ(std::next(shas.begin(), static_cast<long>(i++)).key(), key);
        EXPECT_EQ(shas[key], helmdeck::sha256_file_hex(file)) << key;
    }
    EXPECT_EQ(summary["sourceShas"], shas);

    // Ascending quest id as numbers (5002 before 10006), baseline quests and
    // the older snapshot's quest nowhere.
    EXPECT_EQ(qids(json_file(w.staging / "accepted.json")), (std::vector<std::int64_t>{5002, 10006}));
    EXPECT_EQ(qids(json_file(w.staging / "review.json")), (std::vector<std::int64_t>{5001, 5004, 5005}));
    EXPECT_EQ(qids(json_file(w.staging / "blocked.json")), (std::vector<std::int64_t>{5003}));
    EXPECT_EQ(json_file(w.staging / "phase2_summary.json"), summary);
    // The tag is the first eight digits of the hash of the newest marker file, so a delta made
    // from the older snapshot would carry another tag.
    const std::string marker_tag = shas["markers"].get<std::string>().substr(0, 8);
    EXPECT_THAT(read_file(w.staging / "quest_delta.lua"), HasSubstr("-- provenance: phase2_" + marker_tag + "; generated "));
    EXPECT_THAT(read_file(w.staging / "endpoints_delta.lua"), HasSubstr("-- provenance: PHASE2_" + marker_tag + "; generated "));

    for (const char* delta : {"quest_delta.lua", "endpoints_delta.lua"}) {
        const auto luac = phase2test::run_system("luac5.1", {"-p", (w.staging / delta).string()});
        EXPECT_EQ(luac.exit_code, 0) << delta << ": " << luac.err;
    }
    EXPECT_THAT(read_file(w.staging / "endpoints_delta.lua"),
                HasSubstr("    [5002] = \"p\x1f" "E\x1f" "1429\x1f" "0.4550\x1f" "0.6225\x1fNPC:321\x1f"));

    // Pretty JSON, indent 2, as the program's own output.
    EXPECT_THAT(read_file(w.staging / "phase2_summary.json"), HasSubstr("{\n  \"generatedAt\": \""));
}

TEST(Phase2Program, ValidateIsOkThenBlocksAnEditedList) {
    World w;
    // Out of order first: nothing to validate yet.
    const auto early = w.run({"validate"});
    // The exit code is checked just for being nonzero, while the error line has to match exactly,
    // line break included.
    EXPECT_NE(early.exit_code, 0);
    EXPECT_EQ(early.err, "Phase2Error: run prepare first\n");

    run_ok(w, "prepare");
    const ordered_json ok = run_ok(w, "validate");
    EXPECT_EQ(ok["verdict"], "OK");
    EXPECT_EQ(ok["checkedQuests"], 2);
    EXPECT_EQ(ok["issues"], ordered_json::array());
    EXPECT_EQ(json_file(w.staging / "validation.json"), ok);

    ordered_json accepted = json_file(w.staging / "accepted.json");
    // The list is in ascending order, so index 1 is quest 10006. Quest 5002 stays as prepare wrote
    // it and must not appear among the issues.
    accepted[1]["decision"] = "REVIEW";
    helmdeck::write_file_atomic(w.staging / "accepted.json", accepted.dump(2));
    const auto blocked = w.run({"validate"});
    ASSERT_EQ(blocked.exit_code, 0) << "a BLOCK verdict is data, not a failure: " << blocked.err;
    const ordered_json result = ordered_json::parse(blocked.out);
    EXPECT_EQ(result["verdict"], "BLOCK");
    EXPECT_EQ(result["issues"], ordered_json::parse(R"([{"qid": 10006, "issue": "DECISION_DOWNGRADED"}])"));
}

TEST(Phase2Program, RebuildNeedsTheFrozenBundleThenPatchesACopy) {
    World w;
    run_ok(w, "prepare");
    // With prepare done, the missing bundle is the one thing left to stop the command, and it must
    // stop before a report is written.
    const auto missing = w.run({"rebuild"});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_EQ(missing.err, "FileNotFoundError: do not find frozen route bundle: " + w.bundle_path().string() + "\n");
    EXPECT_FALSE(fs::exists(w.staging / "rebuild_report.json"));

    // Generates a bundle of 40 routes at the very path named in the error above, so the next
    // rebuild finds it.
    const auto gen = run_program("fixturegen", {"bundle", w.bundle_path().string(), "--routes", "40"});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;
    // Taken before the rebuild, both to show that the source stays untouched and to compare its
    // content with the patched copy.
    const std::string frozen_before = read_file(w.bundle_path());
    const ordered_json report = run_ok(w, "rebuild");
    EXPECT_EQ(report["verdict"], "OK");
    EXPECT_EQ(report["quality"]["shrunkSections"], ordered_json::array());
    EXPECT_EQ(report["quality"]["addedEligible"], 2);
    EXPECT_EQ(report["quality"]["verdict"], "OK");
    const fs::path patched = w.staging / "v3_route_sections_phase2.json";
    EXPECT_EQ(report["snapshot"], patched.string());
    EXPECT_EQ(json_file(w.staging / "rebuild_report.json"), report);
    EXPECT_EQ(read_file(w.bundle_path()), frozen_before) << "the repository is only read";

    // One line with ", " and ": ", non-ASCII kept, the frozen content and
    // key order intact, one layer added.
    const std::string text = read_file(patched);
    // Holds for the end of the file too: there is no closing line break.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_THAT(text, HasSubstr("\"routes\": [{\"sectionId\": "));
    EXPECT_THAT(text, HasSubstr("Zoë"));
    EXPECT_EQ(text.find("\\u00"), std::string::npos);
    ordered_json bundle = ordered_json::parse(text);
    const ordered_json frozen = ordered_json::parse(frozen_before);
    // The count is asserted because the next check reads element 0.
    ASSERT_EQ(bundle["patchLayers"].size(), 1u);
    // For 10006 the layer holds null for the faction, although the summary counts it as "both".
    // The evidence lists name their providers in alphabetical order, and 5002 lists the builds
    // provider as well.
    EXPECT_EQ(bundle["patchLayers"][0], ordered_json::parse(R"({
        "kind": "PHASE2_ROUTE_PATCH",
        "policy": "added-quest eligibility only; frozen T65/T70/T84 untouched",
        "apps": {
          "5002": {"eligible": true, "minLevel": 12, "faction": "Horde", "prereq": 4999,
                   "evidence": ["markers", "questiedb", "wowforever_builds"]},
          "10006": {"eligible": true, "minLevel": null, "faction": null, "prereq": null,
                    "evidence": ["everythingquests", "markers"]}}})"));
    // With the added layer taken out, nothing but the frozen content may remain.
    bundle.erase("patchLayers");
    EXPECT_EQ(bundle, frozen);
    // Comparing the printed text also catches a number whose type has changed: 1 and 1.0 compare
    // equal as JSON values but print differently.
    EXPECT_EQ(bundle.dump(), frozen.dump()) << "key order kept";
}

TEST(Phase2Program, ExportPacksStagingWithOneManifest) {
    World w;
    const auto early = w.run({"export"});
    EXPECT_NE(early.exit_code, 0);
    EXPECT_EQ(early.err, "Phase2Error: run prepare/validate/rebuild first\n");

    ASSERT_EQ(run_program("fixturegen", {"bundle", w.bundle_path().string(), "--routes", "12"}).exit_code, 0);
    // The order is the one the commands need, and each must succeed before export is tried again.
    for (const char* command : {"prepare", "validate", "rebuild"}) run_ok(w, command);
    // A file in a subfolder that none of the commands made, to show that the folder is walked in
    // depth and names are stored relative to staging with forward slashes.
    w.dir.write("workspace/staging/notes/extra.txt", "packed too, whatever wrote it\n");
    run_ok(w, "export");
    const ordered_json result = run_ok(w, "export");  // the earlier ZIP must not be packed
    const fs::path zip = w.staging / "candidate_addon.zip";
    EXPECT_EQ(result["zip"], zip.string());
    EXPECT_EQ(result["sha256"], helmdeck::sha256_file_hex(zip));

    // The vector keeps the order of the entries in the ZIP, while the map gives access to their
    // content by name.
    const auto entries = helmdeck::read_zip(zip);
    std::vector<std::string> names;
    std::map<std::string, std::string> data;
    for (const auto& e : entries) {
        names.push_back(e.name);
        data[e.name] = e.data;
    }
    // The staged files come in byte order of their names and the manifest stands last. The ZIP
    // itself is absent, though the first export had already put it in the same folder.
    const std::vector<std::string> expected = {
        "accepted.json",       "blocked.json",    "endpoints_delta.lua", "notes/extra.txt",
        "phase2_summary.json", "quest_delta.lua", "rebuild_report.json", "review.json",
        "v3_route_sections_phase2.json", "validation.json", "manifest.json"};
    EXPECT_EQ(names, expected);

    const ordered_json manifest = ordered_json::parse(data["manifest.json"]);
    // Indent 2 with sorted keys: the sorted document prints back to the same text.
    EXPECT_EQ(nlohmann::json::parse(data["manifest.json"]).dump(2), data["manifest.json"]);
    // Both sides are converted to the sorted JSON type, since the manifest has sorted keys and the
    // state file keeps the order of the providers.
    EXPECT_EQ(nlohmann::json(manifest["sourceShas"]),
              nlohmann::json(json_file(w.workspace / "state" / "source_shas.json")));
    EXPECT_EQ(manifest["generatedAt"], result["generatedAt"]);
    // The manifest's hashes are what sha256sum says of the staged files.
    std::vector<std::string> files(expected.begin(), expected.end() - 1);
    // Runs inside staging, so the names that sha256sum prints are relative and equal the
    // manifest's keys.
    const auto sums = phase2test::run_system("sha256sum", files, w.staging);
    ASSERT_EQ(sums.exit_code, 0) << sums.err;
    std::map<std::string, std::string> by_sha256sum;
    std::istringstream lines(sums.out);
    // Reads hash and name as two words, which works because none of these names contains a space.
    for (std::string hash, name; lines >> hash >> name;) by_sha256sum[name] = hash;
    std::map<std::string, std::string> by_manifest;
    for (const auto& [name, hash] : manifest["files"].items()) by_manifest[name] = hash.get<std::string>();
    EXPECT_EQ(by_manifest, by_sha256sum);
    // Compares the packed bytes as well, since matching hashes in the manifest say nothing about
    // what the ZIP holds.
    for (const auto& name : files) EXPECT_EQ(data[name], read_file(w.staging / name)) << name;
}

TEST(Phase2Program, AnyOtherCommandGetsTheUsage) {
    World w;
    // The empty list stands for starting the program with no command at all, which must end like
    // an unknown one.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"frob"}, std::vector<std::string>{}}) {
        const auto result = w.run(args);
        EXPECT_NE(result.exit_code, 0);
        EXPECT_THAT(result.err, HasSubstr("usage: phase2_pipeline {prepare,validate,rebuild,export}"));
        EXPECT_EQ(result.out, "");
    }
    // Neither of the two refused runs may create the staging folder.
    EXPECT_FALSE(fs::exists(w.staging));
    // Asking for help is a success and prints to standard output, unlike the usage message above,
    // which goes to the error stream.
    const auto help = w.run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, HasSubstr("Phase 2 sandbox pipeline (staged, never touches live repo)"));
}

TEST(Phase2Program, PrepareRefusesASmallBaseline) {
    World w;
    // One record below the limit. The other tests use the 4000 records that World writes, so the
    // two sides of the limit are both covered.
    w.dir.write("workspace/DB/zozezod/quest.lua", phase2test::baseline_catalog(3999));
    const auto result = w.run({"prepare"});
    EXPECT_NE(result.exit_code, 0);
    EXPECT_THAT(result.err, HasSubstr("BASELINE_CATALOG_TOO_SMALL: quest.lua loaded 3999 records (expected >=4000)"));
    EXPECT_FALSE(fs::exists(w.staging / "phase2_summary.json"));

    // Without the file the error has to be a different one: a missing baseline is not reported as
    // a catalog with too few records.
    fs::remove(w.workspace / "DB/zozezod/quest.lua");
    const auto missing = w.run({"prepare"});
    EXPECT_NE(missing.exit_code, 0);
    EXPECT_THAT(missing.err, HasSubstr("FileNotFoundError: quest.lua baseline not found: "));
}
