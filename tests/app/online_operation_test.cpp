// The hub's "online" operation over a check that writes a fixture report:
// its start texts, the baseline it is handed, "Online: " progress in the
// status bar and the run log, the deduplicated summary attached to its
// value, the settings and the header after it, and a start refused while
// another operation runs.

#include <atomic>

#include <QLabel>
#include <gtest/gtest.h>

#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/bounded_wait.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// Matches whole lines, so prefix and punctuation must be exact.
bool log_has(HelmdeckApp& hub, const std::string& line) {
    const auto& log = hub.log_buffer();
    return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(OnlineOperation, RunsTheCheckAndAttachesTheDeduplicatedSummary) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    // The fake check below just notes this path, so the file need not exist.
    hubtest::write_settings(paths, Json{{setting::wl_db_path.key(), (dir / "mine/quest.lua").string()}});
    std::filesystem::path handed;
    std::optional<Json> noted;
    HubOptions options = hubtest::quiet_options(hubtest::fake_registry({"home"}, std::make_shared<hubtest::BuildCounter>()));
    // Starts from the program's services and replaces two, so the summary is still read from this
    // workspace's report folder.
    HubServices services = program_services(paths);
    services.online_check = [&](const std::filesystem::path& baseline, const Translator&,
                                 const std::function<void(const std::string&)>& progress) {
        handed = baseline;
        progress("Kontroluji zdroje...");
        // The report has to be on disk before the check returns, because the summary that the hub
        // attaches afterwards is taken from it.
        write_file_atomic(paths.reports_dir / "online_candidate.json",
                          read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "online/candidate_report.json"));
        progress("Hotovo.");
        return OrderedJson{{"usableProviders", 3}};
    };
    // Keeps a copy of the final value; an empty optional afterwards would mean the hub never
    // called this.
    services.note_remote_refresh = [&](const OpResult& result) { noted = json_value(result.value); };
    options.services = services;
    auto slot = std::make_shared<hubtest::FakeWorkSlot>();
    // The slot is empty during the online check, which therefore starts as in the program; it is
    // filled later for validate.
    options.operations = hubtest::with_fake_work(slot);
    hubtest::Window w(paths, std::move(options));

    ASSERT_TRUE(w.hub->start_online_check());
    EXPECT_EQ(w.hub->status()->op_label()->text(), "Online check");
    EXPECT_TRUE(log_has(*w.hub, "Online check started"));
    ASSERT_TRUE(hubtest::wait_routed(*w.hub));
    EXPECT_EQ(handed, dir / "mine/quest.lua");
    EXPECT_TRUE(log_has(*w.hub, "Online: Kontroluji zdroje..."));
    EXPECT_TRUE(log_has(*w.hub, "Online: Hotovo."));
    EXPECT_TRUE(log_has(*w.hub, "online: finished"));
    ASSERT_TRUE(noted.has_value());
    EXPECT_EQ((*noted)["usableProviders"], 3);
    // The check returned usableProviders alone, so finding dedup here shows that the hub added it
    // before passing the result on.
    const Json& dedup = (*noted)["dedup"];
    EXPECT_EQ(dedup["newToWayloftUnique"], 4);
    EXPECT_EQ(dedup["verifiedNewQuestIds"], Json::array({900001}));
    EXPECT_EQ(dedup["perProvider"].size(), 4u);
    EXPECT_EQ(hubtest::read_settings(paths)[setting::last_online_update.key()], w.hub->settings().get(setting::last_remote_refresh));
    // The header counts the fresh summary's providers, the failed one among them.
    EXPECT_EQ(w.hub->header()->health_label()->text(), "Sources: 3/5 usable (1 unsupported)");

    // While another operation runs neither the check nor the remote
    // refresh starts, and both say so.
    std::atomic<bool> release{false};
    // The worker keeps the hub busy until `release` is set. wait_until is bounded, so a test that
    // stops early ends in an error and not in a hang.
    ASSERT_TRUE(hubtest::start_fake(*w.hub, *slot, "validate", {[&](OperationRunner&) -> std::any {
        if (!wait_until([&] { return release.load(); })) throw std::runtime_error("the test never released the worker");
        return Json::object();
    }}));
    // Emptied so that the last expectation can tell whether the online check ran again.
    handed.clear();
    EXPECT_FALSE(w.hub->start_online_check());
    EXPECT_FALSE(w.hub->start_remote_refresh());
    // Must come before the wait, or validate could not finish its work normally.
    release = true;
    ASSERT_TRUE(hubtest::wait_routed(*w.hub));
    EXPECT_TRUE(handed.empty());
}

// Uses one services object through three states of the report: missing, damaged and complete. The
// first two give an empty object and no exception, and the third shows that the earlier empty
// answers are not cached.
TEST(OnlineOperation, TheProgramsServicesReadTheWorkspace) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    const HubServices services = program_services(paths);
    EXPECT_EQ(services.online_summary(), Json::object());
    std::vector<std::string> states;
    for (const Json& row : services.provider_status()) states.push_back(row["state"].get<std::string>());
    // There is one row for each of four providers even when no data is there.
    EXPECT_EQ(states, std::vector<std::string>(4, "missing"));
    write_file_atomic(paths.reports_dir / "online_candidate.json", "{damaged");
    EXPECT_EQ(services.online_summary(), Json::object());
    write_file_atomic(paths.reports_dir / "online_candidate.json",
                      read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "online/candidate_report.json"));
    EXPECT_EQ(services.online_summary()["providersWithUsableRecords"], 3);
}

}  // namespace
}  // namespace helmdeck
