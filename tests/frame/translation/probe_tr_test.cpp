// hk-probe tr from outside: the looked-up text on standard output, usage
// errors with exit code 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/probe_runner.hpp"

namespace {

// Puts `tr` ahead of the given words, so the cases below list only what follows the subcommand.
helmdeck::ProcessResult probe(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"tr"};
    args.insert(args.end(), words.begin(), words.end());
    return run_probe(std::move(args));
}

TEST(ProbeTr, PrintsTheLookedUpText) {
    struct Case {
        std::vector<std::string> words;
        int exit_code;
        std::string out;
    };
    // The language option may stand before or after the key, and an unknown key is printed as it
    // was given. A parameter splits at its first `=`, so `stamp=a=b c` gives the value `a=b c`. A
    // placeholder with no matching parameter stays in the text, but a parameter without a name or
    // without `=` is a usage error.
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
        const auto run = probe(c.words);
        std::string label;
        for (const auto& w : c.words) label += w + " ";
        EXPECT_EQ(run.exit_code, c.exit_code) << label;
        EXPECT_EQ(run.out, c.out) << label;
    }
}

}  // namespace
