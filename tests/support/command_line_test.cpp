// The command lines of the separate programs: the parser over a table of
// command forms, and every program's `--help` and usage errors from outside.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/command_line.hpp"

using namespace helmdeck;
using helmdeck::cli::CommandForm;

namespace {

std::vector<CommandForm> forms() {
    return {
        {{"json", "canonical"}, "canonical bytes", {{"FILE", "a file", true}}},
        {{"tr"}, "a text", {{"KEY", "a key", true}, {"NAME=VALUE", "values"}}, true, {{"--lang", "language"}}},
        {{"route", "new"},
         "a new route",
         {},
         false,
         {{"--workspace", "the workspace", true}, {"--quests", "ids"}, {"--set", "K=V", false, true}},
         {{"--dry", "nothing written"}}},
    };
}

struct Outcome {
    std::variant<cli::ParsedCommand, int> result;
    std::string out, err;
};

Outcome parse(std::vector<std::string> words, const std::vector<CommandForm>& table) {
    words.insert(words.begin(), "prog");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    std::ostringstream out, err;
    auto result = cli::parse_command("prog", "prog: a test program", table, static_cast<int>(argv.size()), argv.data(),
                                     out, err);
    return {std::move(result), out.str(), err.str()};
}

int lines_of(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(CommandLine, ParsedCommandsComeBackAsNormalisedWords) {
    const auto table = forms();
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> path;
        std::vector<std::string> words;
    } cases[] = {
        {{"json", "canonical", "a.json"}, {"json", "canonical"}, {"canonical", "a.json"}},
        {{"tr", "--lang", "de", "nav.home"}, {"tr"}, {"nav.home", "--lang", "de"}},
        {{"tr", "k", "a=1", "b=x y"}, {"tr"}, {"k", "a=1", "b=x y"}},
        {{"route", "new", "--quests=1,2", "--workspace", "W", "--dry"},
         {"route", "new"},
         {"new", "--workspace", "W", "--quests", "1,2", "--dry"}},
        {{"route", "new", "--set", "a=1", "--workspace", "W", "--set", "b=2"},
         {"route", "new"},
         {"new", "--workspace", "W", "--set", "a=1", "--set", "b=2"}},
    };
    for (const auto& c : cases) {
        const Outcome o = parse(c.args, table);
        ASSERT_TRUE(std::holds_alternative<cli::ParsedCommand>(o.result)) << c.args[0] << ": " << o.err;
        const auto& parsed = std::get<cli::ParsedCommand>(o.result);
        EXPECT_EQ(parsed.form->path, c.path);
        EXPECT_EQ(parsed.words, c.words);
        EXPECT_EQ(o.err, "");
    }
}

TEST(CommandLine, HelpExitsZeroAndUsageErrorsExitTwoWithOneLine) {
    const auto table = forms();
    const struct {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> in_out;  // texts the help must show
        const char* in_err;               // what the one error line must name
    } cases[] = {
        {{"--help"}, 0, {"json", "tr", "route"}, ""},
        {{"route", "--help"}, 0, {"new"}, ""},
        {{"route", "new", "--help"}, 0, {"--workspace", "--quests", "--dry"}, ""},
        {{"json", "canonical", "--help"}, 0, {"FILE"}, ""},
        {{}, 2, {}, "subcommand"},
        {{"route"}, 2, {}, "subcommand"},
        {{"nosuch"}, 2, {}, "nosuch"},
        {{"route", "new"}, 2, {}, "--workspace"},
        {{"route", "new", "--workspace"}, 2, {}, "--workspace"},
        {{"route", "new", "--workspace", "W", "--bogus", "1"}, 2, {}, "--bogus"},
        {{"json", "canonical"}, 2, {}, "FILE"},
        {{"json", "canonical", "a", "b"}, 2, {}, "b"},
    };
    for (const auto& c : cases) {
        const std::string what = c.args.empty() ? "(nothing)" : c.args.front() + "..." + c.args.back();
        const Outcome o = parse(c.args, table);
        ASSERT_TRUE(std::holds_alternative<int>(o.result)) << what;
        EXPECT_EQ(std::get<int>(o.result), c.code) << what;
        for (const std::string& text : c.in_out) EXPECT_NE(o.out.find(text), std::string::npos) << what << "\n" << o.out;
        if (c.code == 0) {
            EXPECT_EQ(o.err, "") << what;
        } else {
            EXPECT_EQ(o.out, "") << what;
            EXPECT_EQ(lines_of(o.err), 1) << what << "\n" << o.err;
            EXPECT_EQ(o.err.rfind("prog: ", 0), 0u) << o.err;
            EXPECT_NE(o.err.find(c.in_err), std::string::npos) << what << "\n" << o.err;
        }
    }
}

namespace {

// The subcommands a CLI11 help text lists.
std::vector<std::string> subcommands_in(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool listing = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Subcommands:", 0) == 0) {
            listing = true;
            continue;
        }
        if (!listing) continue;
        if (line.rfind("  ", 0) != 0) {
            listing = false;
            continue;
        }
        const std::size_t start = line.find_first_not_of(' ');
        names.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return names;
}

ProcessResult run(const std::string& program, const std::vector<std::string>& args) {
    return run_program(program, args, std::nullopt, std::chrono::seconds(60));
}

// Walks every command of the program through its --help; returns the leaf paths.
std::vector<std::vector<std::string>> every_command(const std::string& program) {
    std::vector<std::vector<std::string>> leaves;
    std::vector<std::vector<std::string>> todo{{}};
    while (!todo.empty()) {
        const std::vector<std::string> path = todo.back();
        todo.pop_back();
        std::vector<std::string> args = path;
        args.push_back("--help");
        const ProcessResult r = run(program, args);
        EXPECT_EQ(r.exit_code, 0) << program << " " << (path.empty() ? "" : path.back()) << " --help\n" << r.err;
        EXPECT_EQ(r.err, "");
        const auto subs = subcommands_in(r.out);
        if (subs.empty()) {
            EXPECT_NE(r.out.find("Options:"), std::string::npos) << r.out;
            leaves.push_back(path);
        }
        for (const std::string& sub : subs) {
            auto next = path;
            next.push_back(sub);
            todo.push_back(next);
        }
    }
    return leaves;
}

}  // namespace

TEST(CommandLine, EveryCommandOfTheProbeAndTheGeneratorHasItsHelp) {
    const auto probe_commands = every_command("hk-probe");
    std::set<std::string> probe_paths;
    for (const auto& path : probe_commands) {
        std::string joined;
        for (const auto& w : path) joined += (joined.empty() ? "" : " ") + w;
        probe_paths.insert(joined);
    }
    for (const char* agreed : {"json canonical", "settings show", "tr", "lua parse", "gamedata summary",
                               "gamedata quests", "profile add", "route new", "route compile", "route validate",
                               "route export", "share encode", "share decode", "coverage build", "casc info",
                               "casc root", "casc ekeys", "casc read", "casc vfs", "blp decode", "maps tiles",
                               "maps extract", "wow import", "locations sync", "bugs collect", "providers status",
                               "providers seed", "providers import", "online summary", "online rows"})
        EXPECT_TRUE(probe_paths.count(agreed)) << agreed;
    const auto generators = every_command("fixturegen");
    std::set<std::string> generator_names;
    for (const auto& path : generators) generator_names.insert(path.front());
    EXPECT_EQ(generator_names, (std::set<std::string>{"bundle", "cache", "casc", "client", "demo", "feed", "feedkey", "fuzz-seeds", "game",
                                                "providers", "repo"}));
    // A generator's help lists its options.
    const ProcessResult cache_help = run("fixturegen", {"cache", "--help"});
    for (const char* option : {"--case", "--seed", "--layout", "--list"})
        EXPECT_NE(cache_help.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, UsageErrorsOfThePrograms) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* names;
    } cases[] = {
        {"hk-probe", {}, "subcommand"},
        {"hk-probe", {"nosuch"}, "nosuch"},
        {"hk-probe", {"route", "validate", "--workspace", "W"}, "--repo"},
        {"hk-probe", {"tr", "--lang"}, "--lang"},
        {"hk-probe", {"gamedata", "summary", "--repo", "R", "--bogus", "1"}, "--bogus"},
        {"fixturegen", {}, "subcommand"},
        {"fixturegen", {"demo"}, "OUT"},
        {"fixturegen", {"repo", "out", "--nosuch"}, "--nosuch"},
        {"scan_cache", {}, "wow_cache"},
        {"scan_cache", {"cache", "--bogus"}, "--bogus"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = run(c.program, c.args);
        EXPECT_EQ(r.exit_code, 2) << c.program << " " << c.names << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.program;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.program << "\n" << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << c.program << "\n" << r.err;
    }
    for (const char* program : {"hk-probe", "fixturegen", "scan_cache"}) {
        const ProcessResult help = run(program, {"--help"});
        EXPECT_EQ(help.exit_code, 0) << program;
        EXPECT_NE(help.out.find("--help"), std::string::npos) << program;
    }
}

TEST(CommandLine, ProbeResultsThatSayNotOkArePrintedAndExitOne) {
    ScratchDir scratch;
    const std::string ws = (scratch.path() / "workspace").string();
    const ProcessResult coverage = run_probe(
        {"coverage", "build", "--workspace", ws, "--bundle", (scratch.path() / "missing.json").string()}, std::nullopt,
        std::chrono::seconds(60));
    EXPECT_EQ(coverage.exit_code, 1) << coverage.err;
    const Json index = Json::parse(coverage.out);
    EXPECT_EQ(index["ok"], false);
    EXPECT_TRUE(index.contains("reason"));

    // A correction without sides is refused by its validation; a whole one passes.
    const ProcessResult refused = run_probe({"corrections", "validate"}, R"({"qid": 5})", std::chrono::seconds(60));
    EXPECT_EQ(refused.exit_code, 1) << refused.err;
    EXPECT_EQ(Json::parse(refused.out)["ok"], false) << refused.out;
}
