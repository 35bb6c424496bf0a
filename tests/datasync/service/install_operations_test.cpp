/*
 * Runs the install, rollback and local pack operations against a real service, with a signed feed
 * and an addon folder below a scratch folder. A small run helper stands in for the hub: it
 * launches an operation, does its work at once on the calling thread and then applies its success
 * effects to a LogHost that collects log lines. The order of the runs matters, because they share
 * one service and each starts from what the one before left installed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "feed_fixture.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/datasync/service/install_operations.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/frame/operation_runner.hpp"

using helmdeck::Json;
using helmdeck::OrderedJson;
namespace fs = std::filesystem;

namespace {

// Records the log; nothing else of the hub is reached.
class LogHost : public helmdeck::OperationHost {
public:
    std::vector<std::string> lines;
    // Throwing accessors make an operation that starts to depend on the hub fail here, instead of
    // quietly working with a made-up value.
    const helmdeck::Translator& translator() const override { throw std::logic_error("translator asked"); }
    helmdeck::Settings& settings() override { throw std::logic_error("settings asked"); }
    const helmdeck::Paths& paths() const override { throw std::logic_error("paths asked"); }
    void log(const std::string& line) override { lines.push_back(line); }
    std::filesystem::path baseline_path() const override { throw std::logic_error("baseline asked"); }
};

// Runs the operation's work at once, then its success effects.
helmdeck::OpResult run(const helmdeck::OperationDescriptor& op, LogHost& host) {
    helmdeck::OpResult result;
    result.name = op.name;
    const auto launch = op.launch(host, {});
    EXPECT_TRUE(launch.has_value());
    // The executor calls the task inline, so there is no thread to wait for and the work is
    // finished when run returns.
    helmdeck::OperationRunner runner([](helmdeck::OperationRunner::Task task) { task(); });
    // An exception from the work leaves run here, before ok is set and before on_success, so a
    // failed operation writes no success line.
    result.value = launch->work(runner);
    result.ok = true;
    if (op.on_success) op.on_success(host, result);
    return result;
}

// Copies the value out because callers pass a temporary result. The work must have stored an
// OrderedJson.
OrderedJson value_of(const helmdeck::OpResult& result) { return *result.value_as<OrderedJson>(); }

}  // namespace

TEST(DataSyncInstallOperations, InstallRollbackAndLocalPackWithTheirLogLines) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key", "--version", "2026.10.19-1"});
    const fs::path addons = dir / "Interface/AddOns";
    fs::create_directories(addons / "Wayloft");
    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{helmdeck::setting::datasync_feed_dir.key(), (dir / "feed").string()}});
    options.trusted_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412, 1413};
    // Fixed answers replace the look at the real machine, so the outcome doesn't depend on a
    // running game or an installed addon folder.
    options.wow_running = [] { return false; };
    options.detect_addons = [&]() -> std::optional<fs::path> { return addons; };
    auto service = std::make_shared<helmdeck::DataSyncService>(scratch_paths(dir), std::move(options));
    auto store = std::make_shared<helmdeck::CorrectionStore>(dir / "workspace/state/quest_corrections.json");
    // One approved correction is the entire content of the local pack, hence the single record and
    // the 1 in its log line.
    helmdeck::QuestCorrection fix = helmdeck::QuestCorrection::blank(77);
    fix.set_pickup(helmdeck::make_endpoint("NPC", 1, "Giver", 1412, 0.5, 0.5));
    store->approve(fix, "tester");

    // The operations take a function that yields the service, not the service itself; this one
    // returns the same shared instance each time, so the plan made by check is there for the
    // install.
    const auto source = [&] { return service; };
    const auto install = helmdeck::datasync_install_operation(source);
    const auto rollback = helmdeck::datasync_rollback_operation(source);
    const auto local = helmdeck::datasync_local_operation(source, [&] { return store; });
    for (const auto* op : {&install, &rollback, &local}) {
        EXPECT_EQ(op->result_pages, std::vector<std::string>{"dbupdate"}) << op->name;
        EXPECT_FALSE(op->cancellable);
    }
    EXPECT_EQ(install.name, "dsinstall");
    EXPECT_EQ(rollback.name, "dsrollback");
    EXPECT_EQ(local.name, "dslocal");

    LogHost host;
    // Without a checked plan the install fails with the code.
    EXPECT_THROW(run(install, host), helmdeck::UpdateError);
    ASSERT_TRUE(service->check().ok);
    EXPECT_EQ(value_of(run(install, host))["dbVersion"], "2026.10.19-1");
    // Nothing was installed before the first install, so rolling back leads to no version at all:
    // null in the value and None in the log.
    EXPECT_TRUE(value_of(run(rollback, host))["dbVersion"].is_null());
    const OrderedJson installed_local = value_of(run(local, host));
    EXPECT_EQ(installed_local["records"], 1);
    // The rollback left no earlier data in place, so the local pack has nothing to back up.
    EXPECT_TRUE(installed_local["backup"].is_null());
    // Three lines for four runs, as the install without a plan must not log a success.
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "Update Database: installed 2026.10.19-1",
                              "Update Database: rolled back to None",
                              "Update Database: local pack installed (1 fixes)",
                          }));
    EXPECT_EQ(service->status()["installed"]["provenance"], "LOCAL_USER_CORRECTIONS");
    std::vector<std::string> consents;
    const OrderedJson journal = service->journal();
    for (const auto& c : journal["consents"]) consents.push_back(c["action"]);
    // The journal also has no entry for the failed first install, and it keeps the install that
    // was later rolled back.
    EXPECT_EQ(consents, (std::vector<std::string>{"install", "rollback", "install-local"}));
}
