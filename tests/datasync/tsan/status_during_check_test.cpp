// The Update Database page asks the update service for its status, its plan
// and its journal on the window thread while "dscheck" runs on the
// operation worker. Under ThreadSanitizer: checks of a local feed on one
// thread (each fetch held up a little so the two overlap), status(),
// last_plan() and journal() asked on another all the while; any unguarded
// access to the plan, the journal or the last check's record is a report,
// which fails the test program.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "datasync/service/feed_fixture.hpp"
#include "helmdeck/datasync/feed/local_feed.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/update_error.hpp"

namespace setting = helmdeck::setting;

using helmdeck::Json;

TEST(DataSyncServiceThreads, StatusPlanAndJournalAskedWhileChecksRun) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key", "--records", "4"});
    std::filesystem::create_directories(dir / "AddOns" / "Wayloft");

    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{setting::datasync_feed_dir.key(), (dir / "feed").string()}});
    options.trusted_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412};
    options.wow_running = [] { return false; };
    options.detect_addons = [addons = dir / "AddOns"] { return std::optional<std::filesystem::path>(addons); };
    options.network_fetch = [](const std::string&, const helmdeck::FetchOptions&) -> std::string {
        throw helmdeck::UpdateError("ERR_FETCH:Offline");
    };
    const helmdeck::LocalFeedFetch local(dir / "feed");
    options.fetch = [local](const std::string& address, const helmdeck::FetchOptions& given) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return local(address, given);
    };
    helmdeck::DataSyncService service(scratch_paths(dir), std::move(options));

    constexpr int CHECKS = 6;
    std::atomic<bool> done{false};
    std::atomic<int> passed{0};
    std::thread worker([&] {
        for (int i = 0; i < CHECKS; ++i)
            if (service.check([](const std::string&) {}).ok) ++passed;
        done = true;
    });

    int asked = 0;
    bool saw_plan = false;
    while (!done) {
        const helmdeck::OrderedJson status = service.status();
        EXPECT_EQ(status["updateSource"], "local-feed");
        if (const auto plan = service.last_plan()) saw_plan = saw_plan || !plan->release.is_null();
        const helmdeck::OrderedJson journal = service.journal();
        EXPECT_TRUE(journal.contains("history"));
        ++asked;
    }
    worker.join();

    EXPECT_EQ(passed, CHECKS);
    EXPECT_GT(asked, CHECKS) << "the status was asked while the checks ran";
    EXPECT_TRUE(saw_plan || service.last_plan().has_value());
    EXPECT_EQ(service.status()["lastCheckResult"], "ok");
}
