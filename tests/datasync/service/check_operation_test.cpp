/*
 * Runs the database check as the hub's operation, from its start text through launch and work to
 * the result. A real service reads a signed local feed in a scratch folder, while the host throws
 * on any use, which proves that launching needs nothing from it. The order is the one the
 * operation expects: build it, ask for the text, launch, then call the returned work with a runner
 * that reports progress.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "feed_fixture.hpp"
#include "helmdeck/datasync/service/check_operation.hpp"
#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/frame/translation.hpp"

namespace setting = helmdeck::setting;

using helmdeck::Json;

namespace {

// The check's set-up reaches nothing of the hub.
class UnusedHost : public helmdeck::OperationHost {
public:
    // Each member throws with its own text, so if launching starts to use the host, the failure
    // names what was asked for.
    const helmdeck::Translator& translator() const override { throw std::logic_error("translator asked"); }
    helmdeck::Settings& settings() override { throw std::logic_error("settings asked"); }
    const helmdeck::Paths& paths() const override { throw std::logic_error("paths asked"); }
    void log(const std::string&) override { throw std::logic_error("log written"); }
    std::filesystem::path baseline_path() const override { throw std::logic_error("baseline asked"); }
};

}  // namespace

TEST(DataSyncCheckOperation, RunsTheServiceCheckAndHandsBackItsResultMap) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key", "--records", "2"});
    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{setting::datasync_feed_dir.key(), (dir / "feed").string()}});
    options.trusted_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412};
    auto service = std::make_shared<helmdeck::DataSyncService>(scratch_paths(dir), std::move(options));
    // Counts how often the operation asks for its service. The count of one after the launch
    // covers building the operation and its start text too.
    int asked = 0;
    const auto op = helmdeck::datasync_check_operation([&] {
        ++asked;
        return service;
    });
    EXPECT_EQ(op.name, "dscheck");
    EXPECT_EQ(op.result_pages, std::vector<std::string>{"dbupdate"});
    EXPECT_TRUE(op.cancellable);

    const helmdeck::Translator tr;
    const helmdeck::OperationStartText start = op.start_text(tr, {});
    EXPECT_EQ(start.label, "Update Database");
    EXPECT_EQ(start.detail, "checking source\u2026");
    EXPECT_EQ(start.log_line, "Update Database: check started");

    UnusedHost host;
    const auto launch = op.launch(host, {});
    ASSERT_TRUE(launch.has_value());
    EXPECT_EQ(asked, 1);

    std::vector<std::string> steps;
    // This runner executes a task at once on the calling thread, so the progress steps are
    // complete when work returns and need no waiting or locking.
    helmdeck::OperationRunner runner([](helmdeck::OperationRunner::Task task) { task(); });
    runner.set_on_progress([&](const std::string& message, std::optional<double>) { steps.push_back(message); });
    const std::any value = launch->work(runner);
    // The pointer form of any_cast gives null for another type instead of throwing, so a changed
    // result type shows up as a failed assertion.
    const auto* result = std::any_cast<helmdeck::OrderedJson>(&value);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ((*result)["ok"], true) << result->dump();
    EXPECT_EQ((*result)["dbVersion"], "2026.10.18-1");
    EXPECT_EQ((*result)["updateSource"], "local-feed");
    EXPECT_EQ(steps, (std::vector<std::string>{"datasync: manifest", "datasync: download", "datasync: validate",
                                             "datasync: diff"}));
    // The plan is found in the shared service, so the operation ran that object and not one of its
    // own, and a later install can use the plan.
    EXPECT_TRUE(service->last_plan().has_value());
}
