/*
 * Checks process listing and liveness twice: against a hand-written proc tree with awkward
 * entries, and against the real system. Liveness depends on the state in stat, so a zombie is
 * still listed but does not count as alive.
 */
#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::ProcfsProcessTable;

TEST(ProcessTable, ReadsAFakeProcTree) {
    ScratchDir dir;
    dir.write("proc/42/stat", "42 (Wow.exe) S 1 2 3");
    // The explicit length keeps the NULs that end the arguments; list turns the inner one into a
    // blank and drops those at the end.
    dir.write("proc/42/cmdline", std::string("C:\\Games\\WoW\\WowClassic.exe\0-launcher\0", 39));
    dir.write("proc/42/comm", "WowClassic.exe\n");
    // The name here is "a) (b)", so the state letter has to be looked for after the last closing
    // parenthesis.
    dir.write("proc/7/stat", "7 (a) (b)) R 1");
    dir.write("proc/7/comm", "kworker\n");
    dir.write("proc/7/cmdline", "");
    dir.write("proc/9/stat", "9 (gone) Z 1");
    dir.write("proc/9/comm", "gone\n");
    dir.write("proc/self/stat", "1 (x) S");
    dir.write("proc/notapid/comm", "x\n");
    ProcfsProcessTable table(dir / "proc");
    const auto list = table.list();
    ASSERT_EQ(list.size(), 3u);
    // The order is numeric: as text, 42 would come before 7.
    EXPECT_EQ(list[0].pid, 7);
    EXPECT_EQ(list[0].name, "kworker");
    EXPECT_EQ(list[1].pid, 9);
    EXPECT_EQ(list[2].name, "WowClassic.exe");
    EXPECT_EQ(list[2].command, "C:\\Games\\WoW\\WowClassic.exe -launcher");
    EXPECT_TRUE(table.alive(42));
    EXPECT_TRUE(table.alive(7)) << "a name with parentheses";
    EXPECT_FALSE(table.alive(9)) << "a zombie has ended";
    EXPECT_FALSE(table.alive(1234));
    EXPECT_FALSE(table.alive(0));
    EXPECT_FALSE(table.alive(-1));
}

TEST(ProcessTable, SeesThisProcessAndNotAnEndedOne) {
    ProcfsProcessTable table;
    EXPECT_TRUE(table.alive(helmdeck::current_pid()));
    bool found = false;
    for (const auto& p : table.list())
        if (p.pid == helmdeck::current_pid()) found = p.name == "test_platform";
    EXPECT_TRUE(found);

    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest r;
    r.program = "/bin/sh";
    r.args = {"-c", "echo $$"};
    // The shell prints its own pid, and run returns after that shell has ended.
    const int ended = std::stoi(runner.run(r).out);
    EXPECT_FALSE(table.alive(ended));
}
