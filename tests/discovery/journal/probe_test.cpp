// From outside: hk-probe's discovery state and stats over a workspace.
#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

// Parsing with exceptions off turns broken output into a discarded value, so the caller's
// comparison fails instead of the test being aborted by a throw.
Json probe_json(const std::vector<std::string>& args) {
    const auto r = run_probe(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
}

}  // namespace

TEST(DiscoveryJournalProbe, StateAndStats) {
    ScratchDir dir;
    const std::string ws = (dir / "ws").string();
    // The time ends in Z and comes back in that same form, not rewritten with an offset. The scans
    // are empty objects because the state command just counts them.
    dir.write("ws/state/discovery_state.json",
              R"({"kind":"WAYLOFT_DISCOVERY_STATE","lastLocalScanUtc":"2026-05-01T10:00:00Z","scans":[{},{}]})");
    // From 10:00 to 05:59 the next day is 19 hours and 59 minutes, one minute short of the limit;
    // the call at 06:00 below reaches it exactly.
    const Json early = probe_json({"discovery", "state", "--workspace", ws, "--now", "2026-05-02T05:59:00+00:00"});
    EXPECT_EQ(early, Json::parse(R"({"lastLocalScanUtc":"2026-05-01T10:00:00Z","lastRemoteRefreshUtc":null,
                                     "scanCount":2,"due":false})"));
    EXPECT_EQ(probe_json({"discovery", "state", "--workspace", ws, "--now", "2026-05-02T06:00:00+00:00"})["due"], true);
    // run_probe is called directly because probe_json expects exit code 0, and a time that cannot
    // be read ends with 2.
    EXPECT_EQ(run_probe({"discovery", "state", "--workspace", ws, "--now", "soon"}).exit_code, 2);

    // No summary, no corrections, no update journal.
    EXPECT_EQ(probe_json({"discovery", "stats", "--workspace", ws}),
              Json::parse(R"({"scanned":null,"new":null,"accepted":null,"needsReview":null,"blocked":null,
                              "reviewed":0,"approved":0,"rejected":0,"released":null})"));

    dir.write("ws/staging/prepare_summary.json", R"({"totalScanned":40,"totalNewToBaseline":9,"accepted":4,
                                                     "review":3,"blocked":2})");
    {
        // The inner scope destroys both objects before the probe, a separate process, opens the
        // workspace.
        helmdeck::CorrectionStore store(helmdeck::CorrectionStore::default_path(dir / "ws/state"));
        store.save_draft(helmdeck::QuestCorrection::blank(100));
        store.save_draft(helmdeck::QuestCorrection::blank(101));
        helmdeck::DataSyncState sync(helmdeck::DataSyncState::default_path(dir / "ws/state"));
        // This changes the data in memory; save() is what puts the release where the probe can
        // find it.
        sync.data()["installed"] = helmdeck::OrderedJson{{"dbVersion", "2026.05.01"}};
        sync.save();
    }
    // The two blank drafts make reviewed 2 and leave approved and rejected at 0.
    EXPECT_EQ(probe_json({"discovery", "stats", "--workspace", ws}),
              Json::parse(R"({"scanned":40,"new":9,"accepted":4,"needsReview":3,"blocked":2,
                              "reviewed":2,"approved":0,"rejected":0,"released":"2026.05.01"})"));
}
