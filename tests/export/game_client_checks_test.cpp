/*
 * Pins down how the AddOns folder is chosen from a set of hints and how a process listing is
 * judged to contain the game. Folder cases run against real folders in a scratch tree, while the
 * listing comes from a callback, so no real process is looked at.
 */
#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"

#include <filesystem>

#include <unistd.h>

#include "helmdeck/export/game_client_checks.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

TEST(AddonsFolderDetection, CandidatesInOrder) {
    const ScratchDir scratch;
    const fs::path root = scratch.path();
    const fs::path lower = root / "custom" / "addons";
    const fs::path game = root / "game";
    const fs::path third = root / "D" / "_classic_beta_";
    fs::create_directories(lower);
    // The only candidate with a Wayloft folder inside. That decides the third case, where both
    // hinted folders exist and the later one must win.
    fs::create_directories(game / "Interface" / "AddOns" / "Wayloft");
    fs::create_directories(third / "Interface" / "AddOns");

    struct Case {
        AddonsFolderHints hints;
        std::optional<fs::path> expected;
    };
    // A and C are never created, so the fourth case must pass over two defaults to reach the
    // third. The last two cases name only folders that do not exist and expect no result, not a
    // guessed path.
    const Case cases[] = {
        {{lower.string(), "", {}}, lower},                                         // "addons" taken as is
        {{"", game.string(), {}}, game / "Interface" / "AddOns"},                  // game folder gets the suffix
        {{lower.string(), game.string(), {}}, game / "Interface" / "AddOns"},     // the one holding Wayloft wins
        {{"", "", {root / "A", root / "C", third}}, third / "Interface" / "AddOns"},  // only the third default exists
        {{"", "", {root / "A"}}, std::nullopt},
        {{(root / "missing").string(), "", {}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_addons_dir(c.hints), c.expected);
}

// A listing that cannot be had counts as "not running", whether the callback returns nothing,
// throws or is null.
TEST(GameRunningCheck, ListingsAndFailures) {
    EXPECT_TRUE(wow_is_running([] { return std::optional<std::string>("\"WowClassic.EXE\",\"1234\",\"Console\""); }));
    EXPECT_TRUE(wow_is_running([] { return std::optional<std::string>("42 World of Warcraft\n"); }));
    // A near miss: the name starts with "wow" but is another program, so a plain prefix test would
    // be wrong here.
    EXPECT_FALSE(wow_is_running([] { return std::optional<std::string>("bash\nwowhead-helper\n"); }));
    EXPECT_FALSE(wow_is_running([] { return std::optional<std::string>(""); }));
    EXPECT_FALSE(wow_is_running([] { return std::optional<std::string>(); }));
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // void.
    EXPECT_FALSE(wow_is_running([]() -> std::optional<std::string> { throw std::runtime_error("no list"); }));
    EXPECT_FALSE(wow_is_running(nullptr));
}
