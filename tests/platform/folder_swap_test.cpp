/*
 * Replaces a whole folder with a staged one and checks that the target ends up complete, whether
 * folders can be exchanged in one step or must be renamed in turn. FolderRenames does the moves
 * and reports each to a hook, and StagedFolderSwap builds on it. The order is prepare_staging,
 * write the files, mark_staged, commit; recover and abandon clean up when that order was broken
 * off.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/platform/folder_swap.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

TEST(FolderSwap, ExchangeSwapsTwoFoldersInOneStepOrReportsThatItCannot) {
    const ScratchDir scratch;
    scratch.write("a/file", "A");
    scratch.write("b/file", "B");
    std::vector<std::string> calls;
    FolderRenames renames;
    renames.before_rename = [&](std::string_view kind, const fs::path&, const fs::path&) { calls.emplace_back(kind); };
#ifdef __linux__
    ASSERT_TRUE(renames.try_exchange(scratch / "a", scratch / "b"));
    EXPECT_EQ(read_file(scratch / "a" / "file"), "B");
    EXPECT_EQ(read_file(scratch / "b" / "file"), "A");
    EXPECT_EQ(calls, (std::vector<std::string>{"exchange"}));
    // A missing side is an error, unlike the false that reports that exchanging is not possible.
    EXPECT_THROW(renames.try_exchange(scratch / "a", scratch / "missing"), IoError);
#endif
    renames.exchange = false;
    calls.clear();
    // With exchange switched off the call returns before the hook runs and moves nothing, so the
    // caller can fall back to rename.
    EXPECT_FALSE(renames.try_exchange(scratch / "a", scratch / "b"));
    EXPECT_TRUE(calls.empty());
    renames.rename(scratch / "a", scratch / "c");
    EXPECT_EQ(calls, (std::vector<std::string>{"rename"}));
    // The folder a has just become c, so there is nothing left to rename.
    EXPECT_THROW(renames.rename(scratch / "a", scratch / "d"), IoError);
}

TEST(FolderSwap, CommitRecoverAndAbandonKeepTheTargetWhole) {
    // Both ways of swapping must give the same end state, so every step runs once with each.
    for (const bool exchange : {true, false}) {
        const ScratchDir scratch;
        FolderRenames renames;
        renames.exchange = exchange;
        // AddOns does not exist yet, so the first commit also has to cope with a missing parent
        // folder.
        const StagedFolderSwap swap(scratch / "AddOns" / "Addon", scratch / "work");

        // First install: nothing to swap out.
        write_file_atomic(swap.prepare_staging() / "v", "1");
        // The mark comes after the last write, since it declares the staged folder complete.
        swap.mark_staged();
        swap.commit(renames);
        EXPECT_EQ(read_file(scratch / "AddOns" / "Addon" / "v"), "1") << exchange;
        EXPECT_FALSE(fs::exists(scratch / "work")) << exchange;

        // A second one replaces it whole: no file of the old folder stays.
        write_file_atomic(scratch / "AddOns" / "Addon" / "old-only", "x");
        write_file_atomic(swap.prepare_staging() / "v", "2");
        swap.mark_staged();
        swap.commit(renames);
        EXPECT_EQ(read_file(scratch / "AddOns" / "Addon" / "v"), "2") << exchange;
        EXPECT_FALSE(fs::exists(scratch / "AddOns" / "Addon" / "old-only")) << exchange;
        EXPECT_FALSE(fs::exists(scratch / "work")) << exchange;

        // A staged folder without its mark is never moved in; nothing to
        // repair while the target is there.
        write_file_atomic(swap.prepare_staging() / "v", "half");
        // False means that nothing was repaired. The unmarked staging folder is thrown away along
        // with the work folder.
        EXPECT_FALSE(swap.recover(renames));
        EXPECT_EQ(read_file(scratch / "AddOns" / "Addon" / "v"), "2");
        EXPECT_FALSE(fs::exists(scratch / "work"));

        // Abandoned with the old folder moved out: it comes back.
        fs::create_directories(scratch / "work");
        // Imitates a stop between the two renames: the target is gone and its one copy is in
        // work/old. The prepare_staging call that follows must therefore leave that folder alone.
        fs::rename(scratch / "AddOns" / "Addon", scratch / "work" / "old");
        write_file_atomic(swap.prepare_staging() / "v", "3");
        swap.abandon(renames);
        EXPECT_EQ(read_file(scratch / "AddOns" / "Addon" / "v"), "2") << exchange;
        EXPECT_FALSE(fs::exists(scratch / "work"));
    }
}
