/*
 * Follows a data pack through check, install and rollback on real files in a scratch folder. A
 * check leaves a plan in the service, a matching install uses it up, and each attempt that gets as
 * far as a consent is written to the journal before the game folder changes. The set-up holds
 * switches for a running game, a lost AddOns folder and a journal that can't be saved. Tests flip
 * them between calls and then compare the service's answer with the journal file and the folders
 * on disk.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "feed_fixture.hpp"
#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::DataSyncService;
using helmdeck::Json;
using helmdeck::OrderedJson;
namespace fs = std::filesystem;

namespace {

// A workspace, a local feed and a game folder with the route addon.
struct UpdateWorld {
    // Must stay the first member, because the addons path below is built from it and members are
    // initialised in the order they are declared.
    ScratchDir dir;
    fs::path addons = dir / "game/Interface/AddOns";
    // The service's callbacks read these switches at the moment of each call, so a test may change
    // them after the service was made.
    bool game_running = false;
    bool addons_found = true;
    bool journal_broken = false;  // the journal's saves fail while set

    UpdateWorld() {
        fs::create_directories(addons / "Wayloft");
        feed("2026.10.19-1");
    }

    // Replaces the whole feed folder, so nothing of an earlier version is left. The service reads
    // the same path and sees the new version at its next check.
    void feed(const std::string& version, int records = 3) {
        fs::remove_all(dir / "feed");
        make_feed(dir / "feed", {"--test-key", "--version", version, "--records", std::to_string(records)});
    }

    // The callbacks hold a pointer to this object, so it must outlive the service and stay where
    // it is. Tests declare it first for that reason.
    DataSyncService service() {
        helmdeck::DataSyncOptions options;
        options.settings = helmdeck::settings_map_lookup(Json{{helmdeck::setting::datasync_feed_dir.key(), (dir / "feed").string()}});
        options.trusted_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
        options.dev_keys = helmdeck::KeyTable{};
        options.known_maps = helmdeck::KnownMaps{1412, 1413};
        options.wow_running = [this] { return game_running; };
        options.detect_addons = [this]() -> std::optional<fs::path> {
            if (addons_found) return addons;
            return std::nullopt;
        };
        // Takes the place of the final rename when the journal is saved, and returns 0 or an error
        // number. Returning EIO without touching the files acts out a disk fault at the last step.
        options.journal_writes.rename = [this](const fs::path& from, const fs::path& to) {
            if (journal_broken) return EIO;
            return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        };
        return DataSyncService(scratch_paths(dir), std::move(options));
    }

    OrderedJson journal_file() const {
        return OrderedJson::parse(helmdeck::read_file(dir / "workspace/state/datasync_state.json"));
    }
    bool pack_installed() const { return fs::exists(addons / "Wayloft_DataSync/Data.lua"); }
};

template <class Call>
std::string refusal_of(Call&& call) {
    // Turns a refusal into its code and a normal return into "none". Other exception types pass
    // through and fail the test.
    try {
        call();
    } catch (const helmdeck::UpdateError& e) {
        return e.what();
    }
    return "none";
}

std::vector<std::string> consent_actions(const OrderedJson& journal) {
    std::vector<std::string> actions;
    for (const auto& consent : journal["consents"]) actions.push_back(consent["action"]);
    return actions;
}

// Stores one approved correction and one draft. The export must count 1 record, which shows that
// drafts stay out of the pack.
void approve_one(helmdeck::CorrectionStore& store) {
    helmdeck::QuestCorrection fix = helmdeck::QuestCorrection::blank(4242);
    fix.set_pickup(helmdeck::make_endpoint("NPC", 1, "Giver", 1412, 0.5, 0.5));
    store.approve(fix, "tester");
    store.save_draft(helmdeck::QuestCorrection::blank(4243), "tester");
}

}  // namespace

// The plan's states against check, install, export_local_pack and
// install_local_pack.
TEST(DataSyncServiceInstall, PlanTable) {
    // Walks one service through its plan states in order; each block starts from the state the
    // last one left.
    UpdateWorld setup;
    helmdeck::CorrectionStore store(setup.dir / "workspace/state/quest_corrections.json");
    approve_one(store);
    auto service = setup.service();

    // none
    EXPECT_EQ(refusal_of([&] { service.install(); }), "ERR_NO_PLAN");
    EXPECT_EQ(refusal_of([&] { service.install_local_pack(); }), "ERR_NO_PLAN");
    // checked
    ASSERT_TRUE(service.check().ok);
    // A published plan does not serve the local install. The refusal must also leave that plan in
    // place, so the normal install after it still works.
    EXPECT_EQ(refusal_of([&] { service.install_local_pack(); }), "ERR_NO_PLAN");
    EXPECT_TRUE(service.last_plan().has_value());
    const auto installed = service.install(std::nullopt, "tester");
    EXPECT_EQ(installed.db_version, "2026.10.19-1");
    // A successful install uses up the plan, so a second one needs a new check.
    EXPECT_FALSE(service.last_plan().has_value());
    EXPECT_EQ(refusal_of([&] { service.install(); }), "ERR_NO_PLAN");
    // checked, then replaced by a local plan
    ASSERT_TRUE(service.check().ok);
    const auto local = service.export_local_pack(store);
    EXPECT_EQ(local.records, 1u);
    EXPECT_EQ(local.stage_dir.filename(), "local-" + local.release["dbVersion"].get<std::string>());
    EXPECT_TRUE(fs::exists(local.stage_dir / "Data.lua"));
    EXPECT_EQ(service.last_plan()->provenance, "LOCAL_USER_CORRECTIONS");
    // The opposite mismatch: a local plan is refused by the normal install and is still there for
    // install_local_pack on the next line.
    EXPECT_EQ(refusal_of([&] { service.install(); }), "ERR_NO_PLAN");
    const auto local_installed = service.install_local_pack(std::nullopt, "tester");
    EXPECT_EQ(local_installed.db_version, local.release["dbVersion"]);
    EXPECT_FALSE(service.last_plan().has_value());
    EXPECT_EQ(service.status()["installed"]["provenance"], "LOCAL_USER_CORRECTIONS");
    // local, then a check replaces it; a failed check clears it.
    service.export_local_pack(store);
    ASSERT_TRUE(service.check().ok);
    EXPECT_EQ(service.last_plan()->provenance, "PUBLISHED");
    fs::remove_all(setup.dir / "feed");
    EXPECT_FALSE(service.check().ok);
    EXPECT_FALSE(service.last_plan().has_value());

    // Several calls above were refused with ERR_NO_PLAN, yet two consents are recorded. A call
    // without a matching plan ends before the journal is written.
    EXPECT_EQ(consent_actions(setup.journal_file()), (std::vector<std::string>{"install", "install-local"}));
    EXPECT_EQ(setup.journal_file()["consents"][1]["by"], "tester");
}

TEST(DataSyncServiceInstall, ConsentsAreSavedBeforeTheFolderChanges) {
    UpdateWorld setup;
    auto service = setup.service();
    ASSERT_TRUE(service.check().ok);

    // Refused while the game runs: the consent is in the journal file, the
    // plan stays and installs once the game is closed.
    setup.game_running = true;
    EXPECT_EQ(refusal_of([&] { service.install(); }), "ERR_WOW_RUNNING");
    // The consent is on disk although nothing was installed, so the running game is tested after
    // the save. The later retry adds a second entry and does not reuse this one.
    EXPECT_EQ(consent_actions(setup.journal_file()), (std::vector<std::string>{"install"}));
    EXPECT_FALSE(setup.pack_installed());
    EXPECT_TRUE(service.last_plan().has_value());
    setup.game_running = false;
    service.install();
    EXPECT_TRUE(setup.pack_installed());
    EXPECT_EQ(consent_actions(setup.journal_file()), (std::vector<std::string>{"install", "install"}));

    // No AddOns folder: refused before any consent.
    setup.addons_found = false;
    EXPECT_EQ(refusal_of([&] { service.rollback(); }), "ERR_NO_ADDONS_DIR");
    EXPECT_EQ(consent_actions(setup.journal_file()).size(), 2u);
    setup.addons_found = true;
    const auto removed = service.rollback();
    // There was one install and no pack before it, so the rollback has nothing to bring back and
    // just removes the pack.
    EXPECT_EQ(removed.restored, std::nullopt);
    EXPECT_FALSE(setup.pack_installed());
    const OrderedJson journal = setup.journal_file();
    EXPECT_EQ(consent_actions(journal), (std::vector<std::string>{"install", "install", "rollback"}));
    EXPECT_TRUE(journal["consents"][2]["dbVersion"].is_null());
}

TEST(DataSyncServiceInstall, AConsentThatCannotBeSavedChangesNothing) {
    UpdateWorld setup;
    auto service = setup.service();
    ASSERT_TRUE(service.check().ok);
    setup.journal_broken = true;
    // The failed save surfaces as an IoError, not as a refusal code, so refusal_of would not catch
    // it.
    EXPECT_THROW(service.install(), helmdeck::IoError);
    EXPECT_FALSE(fs::exists(setup.addons / "Wayloft_DataSync"));
    EXPECT_FALSE(fs::exists(setup.dir / "game/Interface/Wayloft_backups"));
    EXPECT_TRUE(service.last_plan().has_value());
    // Once the journal can be written the plan installs; both consents are kept.
    setup.journal_broken = false;
    // The first consent never reached the file at the time. It stayed in the service's memory and
    // is written along with the second.
    service.install();
    EXPECT_TRUE(setup.pack_installed());
    EXPECT_EQ(consent_actions(setup.journal_file()), (std::vector<std::string>{"install", "install"}));

}

// Installing a release, then checking an older and the same signed release.
TEST(DataSyncServiceInstall, ChecksCompareWithTheInstalledPackAndAreJournaled) {
    UpdateWorld setup;
    auto service = setup.service();
    ASSERT_TRUE(service.check().ok);
    service.install();
    EXPECT_EQ(setup.journal_file()["lastCheckResult"], "ok");

    // The older feed has two records against the three installed, so the diff must show one
    // removed.
    setup.feed("2026.01.01-1", 2);
    auto older = service.check();
    ASSERT_TRUE(older.ok) << older.to_json().dump();
    EXPECT_EQ(older.downgrade, true);
    EXPECT_EQ(older.already_installed, false);
    EXPECT_EQ(older.diff->removed.size(), 1u);

    setup.feed("2026.10.19-1");
    const auto same = service.check();
    EXPECT_EQ(same.already_installed, true);
    EXPECT_EQ(same.downgrade, false);
    EXPECT_EQ(same.diff->changed.size() + same.diff->added.size() + same.diff->removed.size(), 0u);

    // Takes away the manifest alone. The failed check must still be journaled, with its code in
    // place of the earlier "ok".
    fs::remove(manifest_file(setup.dir / "feed"));
    const auto refused = service.check();
    EXPECT_FALSE(refused.ok);
    const OrderedJson journal = setup.journal_file();
    EXPECT_EQ(journal["lastCheckResult"], "ERR_FETCH:NotFound");
    EXPECT_TRUE(journal["lastCheckUtc"].is_string());
    EXPECT_EQ(service.status()["lastCheckResult"], "ERR_FETCH:NotFound");
}

TEST(DataSyncServiceInstall, StatusShowsTheJournalAndTheLastTwentyEvents) {
    UpdateWorld setup;
    auto service = setup.service();
    OrderedJson status = service.status();
    // The keys are compared as a list, so their order is part of the test; OrderedJson keeps the
    // order of insertion.
    std::vector<std::string> keys;
    for (auto it = status.begin(); it != status.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"installed", "backup", "lastCheckUtc", "lastCheckResult", "history",
                                              "addonsDir", "wowRunning", "manifestUrl", "feedDir", "updateSource",
                                              "bridgeVersion"}));
    EXPECT_EQ(status["addonsDir"], setup.addons.string());
    EXPECT_EQ(status["updateSource"], "local-feed");
    EXPECT_EQ(status["wowRunning"], false);

    ASSERT_TRUE(service.check().ok);
    service.install();
    // One install and 22 rollbacks make 23 events. The journal keeps them all, while the status
    // shows the last 20, with the newest at the end.
    for (int i = 0; i < 11; ++i) {
        service.rollback();
        service.rollback();
    }
    status = service.status();
    EXPECT_EQ(status["history"].size(), 20u);
    EXPECT_EQ(service.journal()["history"].size(), 23u);
    EXPECT_EQ(status["history"].back(), service.journal()["history"].back());
    setup.game_running = true;
    EXPECT_EQ(service.status()["wowRunning"], true);
}

// The page asks for the status on the window's thread while an operation
// runs on the worker.
TEST(DataSyncServiceInstall, StatusMayBeAskedWhileOperationsRun) {
    UpdateWorld setup;
    auto service = setup.service();
    // The flag is atomic because both threads use it. The plain counter is written by the page
    // thread alone and read here after the join.
    std::atomic<bool> done{false};
    std::size_t reads = 0;
    std::thread page([&] {
        while (!done) {
            // Each pass takes a status while the other thread may be changing the journal, so a
            // half-written history or a data race has many chances to show.
            const OrderedJson status = service.status();
            EXPECT_TRUE(status["history"].is_array());
            (void)service.last_plan();
            ++reads;
        }
    });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(service.check().ok);
        service.install();
        service.rollback();
    }
    done = true;
    page.join();
    EXPECT_GT(reads, 0u);
    // Three rounds of an install and a rollback give six events; the three checks add none.
    EXPECT_EQ(service.journal()["history"].size(), 6u);
}
