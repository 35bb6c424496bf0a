// hk-probe tr from outside: the looked-up text on standard output, usage
// errors with exit code 2.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// An exit_code of -1 means that the pipe could not be opened or the command did not exit normally.
struct ProbeRun {
    int exit_code;
    std::string out;
};

// Single quotes keep the shell from expanding anything. A quote inside the word closes the string,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program through the shell and discards standard error, so out holds standard output
// alone.
ProbeRun probe(const std::vector<std::string>& words) {
    std::string command = quoted(std::string(HELMDECK_BIN_DIR) + "/hk-probe") + " tr";
    for (const auto& w : words) command += " " + quoted(w);
    command += " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    std::string out;
    char buf[4096];
    // Reads to the end before pclose, so the program can write all its output; the byte count
    // keeps any zero bytes.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, from which the exit code must be extracted.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ProbeTr, PrintsTheLookedUpText) {
    struct Case {
        std::vector<std::string> words;
        int exit_code;
        std::string out;
    };
    // Options may follow the key, an unknown language gives the English text, and an unknown key
    // prints itself. An argument splits at its first "=", so "stamp=a=b c" has the value "a=b c".
    // An unfilled placeholder stays visible, but an argument with no name or no "=" is a usage
    // error.
    const std::vector<Case> cases = {
        {{"home.review"}, 0, "Review {count} New Quests\n"},
        {{"--lang", "cs", "home.review", "count=3"}, 0, "Zkontrolovat 3 nových questů\n"},
        {{"home.review", "--lang", "de", "count=12"}, 0, "12 neue Quests prüfen\n"},
        {{"--lang", "xx", "status.cancelled"}, 0, "Cancelled by user\n"},
        {{"no.such.key", "n=1"}, 0, "no.such.key\n"},
        {{"header.lastcheck", "stamp=null"}, 0, "Last check: None\n"},
        {{"header.lastcheck", "stamp=2.0"}, 0, "Last check: 2.0\n"},
        {{"header.lastcheck", "stamp=a=b c"}, 0, "Last check: a=b c\n"},
        {{"header.lastcheck", "other=1"}, 0, "Last check: {stamp}\n"},
        {{}, 2, ""},
        {{"header.lastcheck", "=1"}, 2, ""},
        {{"header.lastcheck", "stamp"}, 2, ""},
    };
    for (const auto& c : cases) {
        const ProbeRun run = probe(c.words);
        std::string label;
        for (const auto& w : c.words) label += w + " ";
        EXPECT_EQ(run.exit_code, c.exit_code) << label;
        EXPECT_EQ(run.out, c.out) << label;
    }
}

}  // namespace
