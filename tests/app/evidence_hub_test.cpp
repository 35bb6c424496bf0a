// The hub's operations over the evidence collector's records on the demo
// game folder: the location sync ("locations") and the bug collection
// ("bugs") started from the window with the same results as hk-probe, the
// staged and report files they write, a sync that finds nothing, and the
// "bug-import" job of the queue.

#include <gtest/gtest.h>

#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;

// The demo repository lies beside the program folder: a HELMDECK_BIN_DIR of /b/bin gives
// /b/demo/repo. The tests share it, so anything they change must be in their own temporary folder.
fs::path demo_repo() { return fs::path(HELMDECK_BIN_DIR).parent_path() / "demo" / "repo"; }

// A hub over the shared demo repository with a game folder of its own. The page callbacks put
// typed results into `syncs` and `imports` through a captured `this`, so an object must stay where
// it was built.
struct EvidenceHub {
    hubtest::TempDir dir;
    Paths paths = hubtest::workspace_paths(dir.path()).with_repo_root(demo_repo());
    std::unique_ptr<hubtest::Window> window;
    std::vector<LocationSyncResult> syncs;
    std::vector<BugImportResult> imports;

    // The game folder, the baseline and the settings are all on disk before the window is made.
    EvidenceHub() {
        // The game folder of the demo world's options, so it matches the demo repository.
        const auto gen = run_program("fixturegen", {"game", game().string()});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        fs::create_directories(paths.default_wl_db.parent_path());
        // The baseline is a copy of the repository's own quest file, so workspace and repository
        // start with the same quests.
        fs::copy_file(demo_repo() / "DB/zozezod/quest.lua", paths.default_wl_db);
        hubtest::write_settings(paths, Json{{setting::wow_dir.key(), game().string()}});
        auto counter = std::make_shared<hubtest::BuildCounter>();
        HubOptions options = hubtest::quiet_options(
            hubtest::fake_registry({"bugs", "newquests", "woevidence", "home"}, counter, {"bugs", "locations"}));
        // This replaces the recorder that fake_registry set for the same page and operation.
        // "newquests" therefore fills `syncs` and notes no "ok:locations"; the test looks at
        // "woevidence" for that. A value of another type gives a null pointer and adds nothing, so
        // the size checks fail.
        options.pages["newquests"].on_result["locations"] = [this](Page&, const OpResult& r) {
            if (const auto* v = r.value_as<LocationSyncResult>()) syncs.push_back(*v);
        };
        options.pages["bugs"].on_result["bugs"] = [this](Page&, const OpResult& r) {
            if (const auto* v = r.value_as<BugImportResult>()) imports.push_back(*v);
        };
        window = std::make_unique<hubtest::Window>(paths, std::move(options));
        // "home" is shown last, so the results must reach pages that are no longer the latest one
        // shown.
        for (const char* page : {"bugs", "newquests", "woevidence", "home"}) hub().show_page(page);
    }
    fs::path game() const { return dir / "game"; }
    // Where the generated saved variables lie. The settings name only the game folder, so the hub
    // has to find the rest of this path itself.
    fs::path evidence() const { return game() / "_classic_beta_/WTF/Account/DEMOACCOUNT/SavedVariables/Wayloft.lua"; }
    HelmdeckApp& hub() { return *window->hub; }
    bool log_has(const std::string& line) {
        const auto& log = hub().log_buffer();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    std::vector<std::string> received(const std::string& page) {
        return static_cast<hubtest::FakePage*>(hub().built_page(page))->received;
    }
};

// Turns proposals into one JSON object keyed by quest id as text, 7 becoming "7". The sync result,
// the staged file and the probe's answer can then be compared in the same form.
OrderedJson proposals_json(const LocationProposals& proposals) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [qid, p] : proposals) out[std::to_string(qid)] = proposal_json(p);
    return out;
}

TEST(HubEvidence, TheLocationSyncStagesWhatHkProbeStages) {
    EvidenceHub h;
    // The log line and the refused second start are checked before the wait, while the hub still
    // counts the first sync as running.
    ASSERT_TRUE(h.hub().start_location_sync());
    EXPECT_TRUE(h.log_has("WoW location sync: reading SavedVariables"));
    EXPECT_FALSE(h.hub().start_location_sync()) << "busy";
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_EQ(h.syncs.size(), 1u);
    const LocationSyncResult& sync = h.syncs[0];
    ASSERT_FALSE(sync.error) << *sync.error;
    EXPECT_EQ(sync.sv_path, std::optional<std::string>(h.evidence().string()));
    EXPECT_EQ(sync.records, 18);
    EXPECT_TRUE(h.log_has("WoW location sync: " + std::to_string(sync.proposals.size()) + " quests from 18 events"));
    EXPECT_EQ(h.received("woevidence"), std::vector<std::string>{"ok:locations"});
    ASSERT_NE(h.hub().last_result("locations"), nullptr);
    const auto staged = h.paths.staging_dir / SYNC_FILE_NAME;
    ASSERT_TRUE(fs::exists(staged));
    // Reads the staged file back through load_sync, so both the writing and the reading have to
    // keep the proposals intact.
    EXPECT_EQ(proposals_json(load_sync(h.paths.staging_dir)), proposals_json(sync.proposals));

    // The probe gets a workspace of its own, so its staged file cannot replace the one checked
    // here.
    const auto probe_workspace = h.dir / "probe-workspace";
    const auto probe = run_probe({"locations", "sync", "--game", h.game().string(), "--workspace",
                                  probe_workspace.string(), "--repo", demo_repo().string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    // Dumping and parsing again turns the OrderedJson into the Json type that stands on the other
    // side.
    EXPECT_EQ(Json::parse(probe.out)["proposals"], Json::parse(proposals_json(sync.proposals).dump()));
    EXPECT_TRUE(fs::exists(probe_workspace / "staging" / SYNC_FILE_NAME));

    // Pointed at a folder without saved variables: the error, and the staged file stays.
    const std::string before = read_file(staged);
    fs::create_directories(h.dir / "empty-game");
    h.hub().settings().set(setting::wow_dir, (h.dir / "empty-game").string());
    ASSERT_TRUE(h.hub().start_location_sync());
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_EQ(h.syncs.size(), 2u);
    // A sync that finds nothing is still a result: it arrives through on_result, with `error` set,
    // and not through on_failure. The staged text must equal the copy taken before the second
    // sync.
    EXPECT_EQ(h.syncs[1].error, std::optional<std::string>("no_beta_sv"));
    EXPECT_EQ(read_file(staged), before);
}

TEST(HubEvidence, TheBugImportFindsWhatHkProbeFinds) {
    EvidenceHub h;
    ASSERT_TRUE(h.hub().start_bug_import(h.evidence()));
    EXPECT_TRUE(h.log_has("Bug Collector import: " + h.evidence().string()));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    // On failure the message is the last log line, unless the operation did finish and only its
    // result is missing.
    ASSERT_EQ(h.imports.size(), 1u) << (h.log_has("bugs: finished") ? "" : h.hub().log_buffer().back());
    const BugImportResult& result = h.imports[0];
    EXPECT_EQ(result.records, 18);
    EXPECT_TRUE(h.log_has("Bug Collector: " + std::to_string(result.findings.size()) + " findings"));
    // A set drops repeats, so this fixes which kinds turn up and not how often each one does.
    std::set<std::string> kinds;
    for (const BugFinding& f : result.findings) kinds.insert(f.kind);
    EXPECT_EQ(kinds, (std::set<std::string>{"PICKUP_COORD_CONFLICT", "TURNIN_DIFFERENT_MAP", "QID_NOT_IN_CANONICAL_DB",
                                            "NO_SHIPPED_PICKUP", "NO_SHIPPED_TURNIN"}));
    // Checked before the probe runs, because the probe is given this same workspace and the file
    // might then be its own.
    EXPECT_TRUE(fs::exists(h.paths.hk_dir / "review" / BUG_REPORT_NAME));

    const auto probe = run_probe({"bugs", "collect", "--game", h.game().string(), "--workspace",
                                  h.paths.workspace.string(), "--repo", demo_repo().string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_EQ(Json::parse(probe.out)["findings"], Json::parse(bug_import_json(result)["findings"].dump()));

    // A file that is not there: a result with its error, nothing fails.
    ASSERT_TRUE(h.hub().start_bug_import(h.dir / "gone.lua"));
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    ASSERT_EQ(h.imports.size(), 2u);
    EXPECT_EQ(h.imports[1].error, std::optional<std::string>("SavedVariables not found: " + (h.dir / "gone.lua").string()));
    EXPECT_TRUE(h.hub().dialogs().history().empty());
}

TEST(HubEvidence, TheBugImportJobReadsTheDefaultFile) {
    EvidenceHub h;
    // No path is passed, so the job must find the file through the settings, as svPath shows. The
    // returned record is used only for its id; status and result are read from the queue after the
    // run.
    const OrderedJson job = h.hub().submit_job("bug-import");
    h.hub().start_job_queue();
    ASSERT_TRUE(hubtest::wait_routed(h.hub()));
    EXPECT_TRUE(h.log_has("Job queue finished (1 jobs)"));
    const auto done = h.hub().job_queue().get(job["id"].get<std::string>());
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)["status"], "DONE") << done->dump();
    EXPECT_EQ((*done)["result"]["svPath"], h.evidence().string());
    EXPECT_EQ((*done)["result"]["records"], 18);
    EXPECT_FALSE((*done)["result"]["findings"].empty());
    EXPECT_TRUE(fs::exists(h.paths.hk_dir / "review" / BUG_REPORT_NAME));
}

}  // namespace
}  // namespace helmdeck
