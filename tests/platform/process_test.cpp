/*
 * Drives the process runner with real child programs and checks what comes back: streams, exit
 * code, and the marks for a time-out, a stop or cut output. Most tests fill in a ProcessRequest
 * with shell(), adjust one or two fields and pass it to run, which blocks until the child is done
 * or killed. A program that cannot be started gives a ProcessError instead of a result, for run
 * and spawn_detached alike.
 */
#include <thread>

#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::ProcessError;
using helmdeck::ProcessRequest;
using helmdeck::SystemProcessRunner;

namespace {

ProcessRequest shell(const std::string& script) {
    // The tests script their child programs with /bin/sh; the runner itself never uses a shell.
    ProcessRequest r;
    r.program = "/bin/sh";
    // The argument after the script becomes its $0.
    r.args = {"-c", script, "sh"};
    return r;
}

}  // namespace

TEST(ProcessRunner, CapturesBothStreamsAndTheExitCode) {
    SystemProcessRunner runner;
    // Standard error ends with an empty line, which last_error_line has to pass over.
    auto r = shell("printf 'out 1\\nout 2'; printf 'first\\nlast words\\n\\n' >&2; exit 3");
    const auto result = runner.run(r);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.out, "out 1\nout 2");
    EXPECT_EQ(result.last_error_line(), "last words");
}

TEST(ProcessRunner, ArgumentsReachTheProgramUnchanged) {
    SystemProcessRunner runner;
    ProcessRequest r;
    r.program = "/usr/bin/printf";
    // printf repeats its format while arguments remain, so each one comes back in its own
    // brackets, the empty one included. A shell in between would have expanded $(echo no) and the
    // star.
    r.args = {"[%s]", "a b", "$(echo no)", "*", "'q'", ""};
    const auto result = runner.run(r);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.out, "[a b][$(echo no)][*]['q'][]");
}

TEST(ProcessRunner, FeedsStandardInputAndRunsInTheWorkingFolder) {
    ScratchDir dir;
    SystemProcessRunner runner;
    auto r = shell("pwd; cat; echo \"$HK_EXTRA-${HOME:-unset}\"");
    r.working_dir = dir.path();
    std::string big(300000, 'x');  // larger than a pipe buffer
    // cat writes back while it is still being fed, so the runner has to serve both directions at
    // once; writing all the input first would leave both sides blocked on full pipes.
    r.stdin_data = big;
    r.env_set = {{"HK_EXTRA", "set"}};
    r.env_unset = {"HOME"};
    const auto result = runner.run(r);
    ASSERT_TRUE(result.ok()) << result.err;
    EXPECT_EQ(result.out, dir.path().string() + "\n" + big + "set-unset\n");
}

TEST(ProcessRunner, TimeOutKillsTheProgramAndItsChildren) {
    ScratchDir dir;
    SystemProcessRunner runner;
    const auto pid_file = dir / "child.pid";
    auto r = shell("sleep 60 & echo $! > '" + pid_file.string() + "'; wait");
    r.timeout = std::chrono::milliseconds(300);
    const auto result = runner.run(r);
    EXPECT_TRUE(result.timed_out);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.term_signal, SIGKILL);
    const int child = std::stoi(helmdeck::read_file(pid_file));
    helmdeck::ProcfsProcessTable table;
    // The orphaned sleep is not the runner's own child to wait for, so its end may show a little
    // later; the loop allows about two seconds.
    for (int i = 0; i < 100 && table.alive(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(table.alive(child)) << "the program's own child was killed too";
}

TEST(ProcessRunner, StopRequestKillsTheProgram) {
    SystemProcessRunner runner;
    auto r = shell("echo started; sleep 60");
    int polls = 0;
    // The fourth poll is the first to answer true. Output written before the kill is still
    // returned.
    r.should_stop = [&] { return ++polls > 3; };
    const auto result = runner.run(r);
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, "started\n");
}

TEST(ProcessRunner, ProgramThatReadsNoInputDoesNotBreakTheCaller) {
    SystemProcessRunner runner;
    auto r = shell("exit 0");
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the calling
    // process.
    r.stdin_data = std::string(1 << 20, 'y');  // the pipe closes under the writer
    EXPECT_EQ(runner.run(r).exit_code, 0);
}

TEST(ProcessRunner, OutputLimitKeepsTheStartAndMarksTheCut) {
    SystemProcessRunner runner;
    auto r = shell("head -c 100000 /dev/zero");
    // ok() must still hold, so the runner has to go on emptying the pipe past the limit: head
    // could not finish 100000 bytes against a full or closed one.
    r.output_limit = 1000;
    const auto result = runner.run(r);
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.out.size(), 1000u);
    EXPECT_TRUE(result.output_truncated);
}

TEST(ProcessRunner, RefusesWhatCannotBeStarted) {
    ScratchDir dir;
    SystemProcessRunner runner;
    const auto not_exec = dir.write("tool", "#!/bin/sh\necho hi\n");
    const auto bad_interpreter = dir.write("tool2", "#!/no/such/interpreter\n");
    std::filesystem::permissions(bad_interpreter, std::filesystem::perms::owner_all);
    // A bare name is not looked up in PATH. The script with the bad interpreter has its execute
    // right and fails only inside exec, yet that too must arrive as an exception and not as an
    // exit code.
    const std::filesystem::path programs[] = {"sh", "/no/such/program", dir.path(), not_exec, bad_interpreter};
    for (const auto& program : programs) {
        ProcessRequest r;
        r.program = program;
        EXPECT_THROW(runner.run(r), ProcessError) << program;
    }
    auto r = shell("true");
    r.working_dir = dir / "missing";
    EXPECT_THROW(runner.run(r), ProcessError);
}

TEST(ProcessRunner, DetachedProgramRunsOnItsOwn) {
    ScratchDir dir;
    SystemProcessRunner runner;
    const auto marker = dir / "marker";
    runner.spawn_detached(shell("echo done > '" + marker.string() + "'"));
    // The shell creates the file before it writes the line: wait for the line.
    for (int i = 0; i < 250 && helmdeck::try_read_file(marker).value_or("") != "done\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(helmdeck::try_read_file(marker).value_or(""), "done\n");
    // A failed start reaches the caller even though a detached program is not waited for.
    ProcessRequest missing;
    missing.program = "/no/such/program";
    EXPECT_THROW(runner.spawn_detached(missing), ProcessError);
}
