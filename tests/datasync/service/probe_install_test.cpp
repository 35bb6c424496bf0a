// hk-probe datasync install, rollback and status over a temporary
// "Interface/AddOns" holding the route addon "Wayloft".

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "feed_fixture.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;
namespace fs = std::filesystem;

namespace {

// Each test drives the probe as a command-line run and reads back two things, its exit code and
// the JSON it printed. ProbeWorld owns the scratch tree and wraps the datasync commands, while
// pack_version() and backup_names() look at the disk itself, so a report can be compared with what
// really lies there. State lives in the workspace and the addons folder between runs, so the steps
// of a test build on each other and can't be reordered.
struct Probe {
    int exit_code;
    Json out;
};

struct ProbeWorld {
    // Declared first because members are initialised in order of declaration and both paths below
    // are built from it.
    ScratchDir dir;
    fs::path addons = dir / "Interface/AddOns";
    fs::path backups = dir / "Interface/Wayloft_backups";

    ProbeWorld() { fs::create_directories(addons / "Wayloft"); }

    Probe run(std::vector<std::string> args) const {
        // The option goes in behind the two command words, so args needs at least two entries:
        // "datasync rollback --addons X" becomes "datasync rollback --workspace W --addons X". The
        // vector is taken by value, so the caller's copy is untouched.
        args.insert(args.begin() + 2, {"--workspace", (dir / "workspace").string()});
        const auto result = run_probe(args, std::nullopt, std::chrono::seconds(120));
        EXPECT_TRUE(result.err.empty()) << result.err;
        // Empty output becomes a null Json instead of a parse error, which leaves the exit code
        // for the test to judge.
        return {result.exit_code, result.out.empty() ? Json() : Json::parse(result.out)};
    }
    Probe install(const std::string& version) const {
        // Clearing the old feed first means the directory holds just the version asked for, even
        // on a second or third install.
        fs::remove_all(dir / "feed");
        make_feed(dir / "feed", {"--test-key", "--version", version});
        return run({"datasync", "install", "--addons", addons.string(), "--set",
                    "datasync_feed_dir=" + (dir / "feed").string(), "--trusted-key",
                    std::string(TEST_KEY_ID) + "=" + TEST_PUBLIC_KEY, "--known-maps", "1412,1413"});
    }
    Probe rollback() const { return run({"datasync", "rollback", "--addons", addons.string()}); }
    Json status() const { return run({"datasync", "status"}).out; }

    std::string pack_version() const {
        const fs::path toc = addons / "Wayloft_DataSync/Wayloft_DataSync.toc";
        // A missing pack gives the word "none", so a test can compare this case like a version.
        if (!fs::exists(toc)) return "none";
        const std::string text = helmdeck::read_file(toc);
        // "## Version: " is 12 characters long, so adding 12 lands on the first character of the
        // version; the text then runs to the end of that line.
        const auto at = text.find("## Version: ") + 12;
        return text.substr(at, text.find('\n', at) - at);
    }
    std::vector<std::string> backup_names() const {
        std::vector<std::string> names;
        if (fs::exists(backups))
            for (const auto& entry : fs::directory_iterator(backups)) names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting gives the names a repeatable one.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Starting rfind at position 0 lets it match at the very start or nowhere, without scanning the
// rest of the text.
bool begins(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ProbeDatasyncInstall, InstallRollbackRollbackInstallInstall) {
    ProbeWorld world;
    EXPECT_TRUE(world.status()["installed"].is_null());
    EXPECT_TRUE(world.status()["installedRelease"].is_null());

    // 1. First install: the pack in place, the no-predecessor marker.
    auto step = world.install("2026.10.19-1");
    // Fatal on purpose, as the fields read next mean nothing after a failed run; the dump shows
    // the probe's own answer.
    ASSERT_EQ(step.exit_code, 0) << step.out.dump(2);
    EXPECT_EQ(step.out["ok"], true);
    EXPECT_EQ(step.out["dbVersion"], "2026.10.19-1");
    EXPECT_TRUE(step.out["backup"].is_null());
    EXPECT_EQ(step.out["check"]["ok"], true);
    Json status = world.status();
    EXPECT_EQ(status["installed"]["dbVersion"], "2026.10.19-1");
    EXPECT_EQ(status["installed"]["provenance"], "PUBLISHED");
    EXPECT_EQ(status["backup"]["absent"], true);
    EXPECT_EQ(status["installedRelease"]["dbVersion"], "2026.10.19-1");
    EXPECT_EQ(status["installedRelease"]["recordCount"], 3);
    // Two separate records have to name the same content: the installed pack and the release noted
    // for it.
    EXPECT_EQ(status["installedRelease"]["contentSha256"], status["installed"]["contentSha256"]);
    EXPECT_EQ(status["lastCheckResult"], "ok");
    EXPECT_EQ(world.pack_version(), "2026.10.19-1");

    // 2. Rollback of a first install: the pack moved aside, nothing installed.
    step = world.rollback();
    ASSERT_EQ(step.exit_code, 0) << step.out.dump(2);
    EXPECT_TRUE(step.out["restored"].is_null());
    // Only the folder name is kept, as step 3 expects it again in the history entry "restored "
    // plus this name.
    const std::string aside = fs::path(step.out["newBackup"].get<std::string>()).filename().string();
    EXPECT_TRUE(begins(aside, "Wayloft_DataSync_replaced-")) << aside;
    status = world.status();
    EXPECT_TRUE(status["installed"].is_null());
    EXPECT_EQ(status["backup"]["dbVersion"], "2026.10.19-1");
    EXPECT_TRUE(status["installedRelease"].is_null());
    EXPECT_EQ(status["history"].back()["detail"], "pack removed");
    EXPECT_EQ(world.pack_version(), "none");

    // 3. Rollback again: the aside pack copied back, the marker as backup.
    step = world.rollback();
    ASSERT_EQ(step.exit_code, 0) << step.out.dump(2);
    EXPECT_EQ(step.out["dbVersion"], "2026.10.19-1");
    // Nothing was installed before this rollback, so there is no pack to set aside.
    EXPECT_TRUE(step.out["newBackup"].is_null());
    status = world.status();
    EXPECT_EQ(status["installed"]["provenance"], "ROLLBACK");
    EXPECT_EQ(status["installed"]["recordCount"], 3);
    EXPECT_EQ(status["backup"]["absent"], true);
    EXPECT_EQ(status["history"].back()["detail"], "restored " + aside);
    EXPECT_EQ(status["installedRelease"]["dbVersion"], "2026.10.19-1");
    EXPECT_EQ(world.pack_version(), "2026.10.19-1");

    // 4. and 5. Two installs: each replaced pack goes to a new backup folder.
    step = world.install("2026.11.1-1");
    ASSERT_EQ(step.exit_code, 0) << step.out.dump(2);
    const std::string first = fs::path(step.out["backup"].get<std::string>()).filename().string();
    // The "2" after the underscore tells these folders from the "replaced-" one of step 2.
    EXPECT_TRUE(begins(first, "Wayloft_DataSync_2")) << first;
    EXPECT_EQ(world.status()["backup"]["dbVersion"], "2026.10.19-1");
    step = world.install("2026.12.1-1");
    ASSERT_EQ(step.exit_code, 0) << step.out.dump(2);
    const std::string second = fs::path(step.out["backup"].get<std::string>()).filename().string();
    EXPECT_NE(first, second);
    status = world.status();
    EXPECT_EQ(status["installed"]["dbVersion"], "2026.12.1-1");
    EXPECT_EQ(status["backup"]["dbVersion"], "2026.11.1-1");
    EXPECT_EQ(world.pack_version(), "2026.12.1-1");
    // The three are aside, first and second: step 3 copied its pack back, so the folder from step
    // 2 is still there.
    EXPECT_EQ(world.backup_names().size(), 3u);

    // A consent in the journal file for every change, before each one.
    std::vector<std::string> actions;
    for (const Json& consent : status["journal"]["consents"]) actions.push_back(consent["action"]);
    EXPECT_EQ(actions, (std::vector<std::string>{"install", "rollback", "rollback", "install", "install"}));
    // Must stop the test on a mismatch, since the loop below indexes five entries.
    ASSERT_EQ(status["journal"]["history"].size(), 5u);
    // Consent i belongs to history entry i. The times are compared as text, and equal ones pass
    // because both may fall in the same tick.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_LE(status["journal"]["consents"][i]["utc"].get<std::string>(),
                  status["journal"]["history"][i]["utc"].get<std::string>());
}

TEST(ProbeDatasyncInstall, RefusalsPrintTheirCodeAndUsageErrorsExitTwo) {
    ProbeWorld world;
    auto step = world.rollback();
    EXPECT_EQ(step.exit_code, 1);
    EXPECT_EQ(step.out["errors"], Json::array({"ERR_NO_BACKUP"}));
    EXPECT_EQ(step.out["ok"], false);

    // Removes the route addon but leaves the addons folder itself, so the feed check can still
    // succeed while the install is refused.
    fs::remove_all(world.addons / "Wayloft");
    step = world.install("2026.10.19-1");
    EXPECT_EQ(step.exit_code, 1);
    EXPECT_EQ(step.out["errors"], Json::array({"ERR_NO_WAYLOFT"}));
    EXPECT_EQ(step.out["check"]["ok"], true);
    EXPECT_TRUE(step.out["installed"].is_null());

    // A refused check is printed with its codes and installs nothing.
    const auto refused = world.run({"datasync", "install", "--addons", world.addons.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.out["errors"], Json::array({"ERR_SERVER_NOT_CONFIGURED"}));

    // Calls run_probe directly because run() would demand an empty error stream. The missing
    // --addons makes this a usage error, exit 2, apart from the refusals above with exit 1.
    const auto usage = run_probe({"datasync", "rollback", "--workspace", (world.dir / "w").string()});
    EXPECT_EQ(usage.exit_code, 2);
}
