// The command lines of the separate programs: the parser over a table of
// command forms, and every program's `--help` and usage errors from outside.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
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

// Three shapes of command: one required positional, a repeatable positional with an option, and a
// two-word command with options and a switch. An argument's third field makes it required and its
// fourth lets an option repeat. The lone true after the positionals of tr lets NAME=VALUE take
// several words.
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

// What one parse gave: a ParsedCommand, or an exit code when parsing already settled the outcome,
// which is 0 for help and 2 for a usage error. out and err hold the text written to each stream.
struct Outcome {
    std::variant<cli::ParsedCommand, int> result;
    std::string out, err;
};

// Prepends the program name as argv[0] and runs the parser over string streams. The insert has to
// come before the pointers are collected, because it moves the strings and would leave earlier
// c_str() pointers dangling. words is the function's own copy, so the pointers stay valid through
// the call to parse_command.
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

// Parses each row and compares what the command hands out with the values listed. The joined form
// --quests=1,2 has to stay one value, and a repeated --set has to keep its values in order.
TEST(CommandLine, ParsedCommandsHandOutTheirValues) {
    const auto table = forms();
    using Values = std::map<std::string, std::vector<std::string>>;  // name -> every value; none: a given switch
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> path;
        Values given;
    } cases[] = {
        {{"json", "canonical", "a.json"}, {"json", "canonical"}, {{"FILE", {"a.json"}}}},
        {{"tr", "--lang", "de", "nav.home"}, {"tr"}, {{"KEY", {"nav.home"}}, {"--lang", {"de"}}}},
        {{"tr", "k", "a=1", "b=x y"}, {"tr"}, {{"KEY", {"k"}}, {"NAME=VALUE", {"a=1", "b=x y"}}}},
        {{"route", "new", "--quests=1,2", "--workspace", "W", "--dry"},
         {"route", "new"},
         {{"--workspace", {"W"}}, {"--quests", {"1,2"}}, {"--dry", {}}}},
        {{"route", "new", "--set", "a=1", "--workspace", "W", "--set", "b=2"},
         {"route", "new"},
         {{"--workspace", {"W"}}, {"--set", {"a=1", "b=2"}}}},
    };
    // Looping over this fixed list and not over c.given also checks that arguments left out of a
    // row are reported as absent. A new argument in forms() has to be added here to be covered.
    const std::vector<std::string> every_name = {"FILE", "KEY", "NAME=VALUE", "--lang", "--workspace", "--quests",
                                                 "--set", "--dry"};
    for (const auto& c : cases) {
        const Outcome o = parse(c.args, table);
        ASSERT_TRUE(std::holds_alternative<cli::ParsedCommand>(o.result)) << c.args[0] << ": " << o.err;
        const auto& parsed = std::get<cli::ParsedCommand>(o.result);
        EXPECT_EQ(parsed.path(), c.path);
        EXPECT_EQ(o.err, "");
        for (const std::string& name : every_name) {
            // True when the command's own form declares the name. For a tr row this keeps KEY,
            // NAME=VALUE and --lang and skips the other five names.
            const bool in_form = [&] {
                const cli::CommandForm& f = parsed.form();
                for (const auto* list : {&f.positionals, &f.options, &f.switches})
                    for (const cli::Argument& a : *list)
                        if (a.name == name) return true;
                return false;
            }();
            if (!in_form) continue;
            const auto found = c.given.find(name);
            EXPECT_EQ(parsed.has(name), found != c.given.end()) << c.args[0] << " " << name;
            // An absent argument has no value to compare, and a switch such as --dry is listed
            // with an empty vector, on which front() would be undefined.
            if (found == c.given.end() || found->second.empty()) continue;
            // These two can hold several values, so the whole list is compared through all(); the
            // single-valued ones must read the same through get() and find().
            if (name == "NAME=VALUE" || name == "--set") {
                EXPECT_EQ(parsed.all(name), found->second) << name;
            } else {
                EXPECT_EQ(parsed.get(name), found->second.front()) << name;
                EXPECT_EQ(parsed.find(name), found->second.front()) << name;
            }
        }
    }
}

namespace {

// A whole number in decimal digits, rewritten to its plain form.
cli::Check whole() {
    // An empty return accepts the value; other text is the error to show. stoll stops at the first
    // character that does not fit, so used must reach the end: "12x" gives used 2 of 3 and is
    // refused, while "+5" becomes "5". Empty text and numbers beyond long long make stoll throw,
    // and the empty handler lets control fall to the same message, with value unchanged.
    return [](const std::string& name, std::string& value) -> std::string {
        std::size_t used = 0;
        try {
            const long long n = std::stoll(value, &used);
            if (used == value.size()) {
                value = std::to_string(n);
                return {};
            }
        } catch (const std::exception&) {
        }
        return name + " expects a whole number, got \"" + value + "\"";
    };
}

// ID and --limit go through whole(), while --ratio has no check of its own. --repo is required,
// but its last field names an environment variable that can supply the value, so leaving the
// option out is not by itself an error.
std::vector<CommandForm> typed_forms() {
    return {{{"show"},
             "a typed command",
             {{"ID", "an id", false, false, whole()}},
             false,
             {{"--limit", "most rows", false, false, whole()},
              {"--ratio", "a real"},
              {"--repo", "a folder", true, false, {}, "HK_TEST_REPO_VARIABLE"}}}};
}

}  // namespace

// Covers checked values, refused values and the environment fallback in turn. The variable belongs
// to the whole process, so it is cleared before the first parse and again at the end, to leave
// nothing behind for later tests.
TEST(CommandLine, TypedValuesComeFromTheChecksAndTheEnvironment) {
    const auto table = typed_forms();
    ::unsetenv("HK_TEST_REPO_VARIABLE");
    {
        // Checked values convert; a check's rewrite reaches the value ("010"
        // is ten, not CLI11's octal eight).
        const Outcome o = parse({"show", "010", "--limit", "+5", "--ratio", "0.25", "--repo", "R"}, table);
        ASSERT_TRUE(std::holds_alternative<cli::ParsedCommand>(o.result)) << o.err;
        const auto& parsed = std::get<cli::ParsedCommand>(o.result);
        EXPECT_EQ(parsed.get<long long>("ID"), 10);
        EXPECT_EQ(parsed.find<int>("--limit"), 5);
        EXPECT_DOUBLE_EQ(parsed.get<double>("--ratio"), 0.25);
        EXPECT_EQ(parsed.get("--repo"), "R");
        EXPECT_FALSE(parsed.has("--nosuch"));  // an argument the command does not take is never given
        // The two accessors differ on a missing argument: find() returns nullopt, while get()
        // throws std::logic_error.
        EXPECT_EQ(parsed.find("--nosuch"), std::nullopt);
        EXPECT_THROW(parsed.get("--nosuch"), std::logic_error);
    }
    // A refused value is a usage error: one line, the check's own message.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {{"show", "12x", "--repo", "R"}, "prog: ID expects a whole number, got \"12x\"\n"},
        {{"show", "--limit", "", "--repo", "R"}, "prog: --limit expects a whole number, got \"\"\n"},
        {{"show", "--limit", "1.5", "--repo", "R"}, "prog: --limit expects a whole number, got \"1.5\"\n"},
    };
    // The full error text is compared, so an extra line or another prefix fails the row. In the
    // second row the empty value still reaches the check and is not treated as missing.
    for (const auto& c : refused) {
        const Outcome o = parse(c.args, table);
        ASSERT_TRUE(std::holds_alternative<int>(o.result)) << c.args[1];
        EXPECT_EQ(std::get<int>(o.result), 2);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }
    // The environment stands in for an absent option; a given one wins; an
    // empty variable is no value.
    const struct {
        const char* variable;  // nullptr: unset
        std::vector<std::string> args;
        std::optional<std::string> repo;  // none: a usage error naming --repo
    } environments[] = {
        {"/from/env", {"show"}, "/from/env"},
        {"/from/env", {"show", "--repo", "given"}, "given"},
        {"", {"show"}, std::nullopt},
        {nullptr, {"show"}, std::nullopt},
    };
    // Each row sets or clears the variable itself, with overwrite on, so no row depends on the one
    // before it. The empty string has to end like the unset variable, with exit code 2.
    for (const auto& c : environments) {
        if (c.variable) ::setenv("HK_TEST_REPO_VARIABLE", c.variable, 1);
        else ::unsetenv("HK_TEST_REPO_VARIABLE");
        const Outcome o = parse(c.args, table);
        if (c.repo) {
            ASSERT_TRUE(std::holds_alternative<cli::ParsedCommand>(o.result)) << o.err;
            EXPECT_EQ(std::get<cli::ParsedCommand>(o.result).get("--repo"), *c.repo);
        } else {
            ASSERT_TRUE(std::holds_alternative<int>(o.result));
            EXPECT_EQ(std::get<int>(o.result), 2);
            EXPECT_NE(o.err.find("--repo"), std::string::npos) << o.err;
        }
    }
    ::unsetenv("HK_TEST_REPO_VARIABLE");
}

// Help and usage errors both come back as an int, but help writes to out and leaves err empty,
// while an error does the reverse. The help rows go down level by level: after route it lists new,
// after route new it lists that command's options. Stopping at route without a further word is an
// error.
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
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the line begins with "prog: ".
            EXPECT_EQ(o.err.rfind("prog: ", 0), 0u) << o.err;
            EXPECT_NE(o.err.find(c.in_err), std::string::npos) << what << "\n" << o.err;
        }
    }
}

namespace {

// The subcommands a CLI11 help text lists.
std::vector<std::string> subcommands_in(const std::string& help) {
    // The heading "Subcommands:" switches collecting on, and the next line not indented by two
    // spaces, a blank one included, switches it off. Each indented line in between gives one name,
    // so a command has to fit on one line of the help.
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
        // For "  json  text" start is 2 and the next space is at 6, so substr(2, 4) gives "json".
        // A name with nothing after it makes find return npos, and the oversized count takes the
        // rest of the line.
        names.push_back(line.substr(start, line.find(' ', start) - start));
    }
    return names;
}

// Runs a program of the build without the repository variable, unless given.
ProcessResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::optional<std::string>& repo_variable = std::nullopt) {
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = bin_program(program);
    request.args = args;
    request.timeout = std::chrono::seconds(60);
    // Removing the variable when none is given keeps one set on the test machine from changing a
    // result. An empty string counts as given and is passed on, so a test can tell empty from
    // unset.
    if (repo_variable) request.env_set = {{"WAYLOFT_REPO", *repo_variable}};
    else request.env_unset = {"WAYLOFT_REPO"};
    return runner.run(request);
}

// Walks every command of the program through its --help; returns the leaf paths.
std::vector<std::vector<std::string>> every_command(const std::string& program) {
    // A depth-first walk over a stack of paths, starting from the empty path, which stands for the
    // program itself. A help text that lists subcommands pushes their longer paths; one that lists
    // none makes its path a leaf. From json the listed canonical leads to the leaf {"json",
    // "canonical"}.
    std::vector<std::vector<std::string>> leaves;
    std::vector<std::vector<std::string>> todo{{}};
    while (!todo.empty()) {
        // Copied, not referenced, because pop_back() destroys the element.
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

// Walks two programs and compares their leaf commands with the lists here. The probe's list is a
// minimum, so further commands pass; the generator's set is exact, so adding or removing a
// generator means editing it.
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
    // Keeps the first word of each leaf; front() relies on the walk having found subcommands,
    // since the leaf of a program without them is an empty path.
    for (const auto& path : generators) generator_names.insert(path.front());
    EXPECT_EQ(generator_names, (std::set<std::string>{"bundle", "cache", "casc", "client", "demo", "feed", "feedkey", "fuzz-seeds", "game",
                                                "providers", "repo"}));
    // A generator's help lists its options.
    const ProcessResult cache_help = run("fixturegen", {"cache", "--help"});
    for (const char* option : {"--case", "--seed", "--layout", "--list"})
        EXPECT_NE(cache_help.out.find(option), std::string::npos) << option;
}

// Runs the built programs as processes and holds each bad command line to the same result: exit
// code 2, nothing on stdout and one line on stderr that contains names. For a list value the
// message points at the bad element alone: --known 1,a is refused for a.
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
        // Values the typed options' checks refuse, before any input is read.
        {"hk-probe", {"casc", "read", "--client", "C", "--fdid", "12x"}, "hk-probe: not a file data id: 12x"},
        {"hk-probe", {"maps", "find", "x1", "--workspace", "W"}, "hk-probe: not a map or quest id: x1"},
        {"hk-probe", {"corrections", "validate", "--known", "1,a"}, "hk-probe: not a map or quest id: a"},
        {"hk-probe", {"questindex", "search", "--workspace", "W", "--repo", "R", "--limit", "ten"}, "not a map or quest id: ten"},
        {"hk-probe", {"datasync", "check", "--workspace", "W", "--known-maps", "1,x"},
         "hk-probe: --known-maps expects whole numbers, got \"x\""},
        {"hk-probe", {"datasync", "check", "--workspace", "W", "--set", "novalue"},
         "hk-probe: --set expects NAME=VALUE, got \"novalue\""},
        {"hk-probe", {"tr", "k", "=x"}, "hk-probe: tr: expected NAME=VALUE, got \"=x\""},
        {"hk-probe", {"corrections", "apply", "DELETE", "--workspace", "W"}, "hk-probe: unknown operation DELETE; "},
        {"hk-probe", {"providers", "parse", "nosuch", "a=b"}, "hk-probe: parsers: questiedb, everythingquests"},
        {"hk-probe", {"providers", "parse", "markers", "ab"}, "hk-probe: providers parse PARSER KEY=FILE..."},
        {"hk-probe", {"online", "check", "--workspace", "W", "--raw", "ftp://x"}, "hk-probe: --raw takes an https address"},
        {"hk-probe", {"online", "check", "--workspace", "W", "--retry-wait", "601"},
         "hk-probe: --retry-wait takes seconds from 0 to 600"},
        {"hk-probe", {"online", "check", "--workspace", "W", "--retry-wait", "soon"},
         "hk-probe: --retry-wait takes seconds from 0 to 600"},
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

// Exit code 1 is kept apart from the 2 of a usage error: the command line was accepted and stdout
// still carries JSON, with ok false. The test never creates missing.json, so the coverage build
// has to report a reason.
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

// Generates a small repository and takes the summary printed with an explicit --repo as the
// reference. The two setup runs are asserted because the rows below mean nothing without them.
TEST(CommandLine, ProbeRepositoryOptionsDefaultToTheRepositoryVariable) {
    ScratchDir scratch;
    const std::string repo = (scratch.path() / "repo").string();
    ASSERT_EQ(run("fixturegen", {"repo", repo, "--catalog", "40", "--new", "2"}).exit_code, 0);
    const ProcessResult given = run("hk-probe", {"gamedata", "summary", "--repo", repo});
    ASSERT_EQ(given.exit_code, 0) << given.err;
    const struct {
        std::optional<std::string> variable;  // none: unset
        std::vector<std::string> args;
        int exit_code;
    } cases[] = {
        {repo, {"gamedata", "summary"}, 0},
        {(scratch.path() / "nowhere").string(), {"gamedata", "summary", "--repo", repo}, 0},  // the option wins
        {"", {"gamedata", "summary"}, 2},
        {std::nullopt, {"gamedata", "summary"}, 2},
    };
    for (const auto& c : cases) {
        const ProcessResult r = run("hk-probe", c.args, c.variable);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.variable.value_or("(unset)") << "\n" << r.err;
        // Matching the whole reference shows that the same repository was read, not just some
        // valid one. In the second row the variable names a folder this test never creates, so
        // equal output means the option was used.
        if (c.exit_code == 0) EXPECT_EQ(r.out, given.out);
        else EXPECT_NE(r.err.find("--repo"), std::string::npos) << r.err;
    }
    // A command whose repository is optional takes it from the variable too:
    // the coverage build reads the variable's repository's bundle.
    const std::string ws = (scratch.path() / "workspace").string();
    const ProcessResult coverage = run("hk-probe", {"coverage", "build", "--workspace", ws}, repo);
    EXPECT_EQ(coverage.exit_code, 0) << coverage.err;
    EXPECT_EQ(Json::parse(coverage.out)["ok"], true) << coverage.out;
}
