// fixturegen: deterministic generators of demo and test data.
// `fixturegen --help` lists the generators, `fixturegen GENERATOR --help`
// a generator's options; a usage error exits 2 with one line.

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <variant>

#include "generators.hpp"
#include "helmdeck/support/command_line.hpp"
#include "helmdeck/support/errors.hpp"
#include "option_numbers.hpp"

namespace {

using fixturegen::whole_number;
using helmdeck::cli::Argument;
using helmdeck::cli::CommandForm;

// The check type has to match the type the value is later read with: world_options asks for a
// std::uint64_t, so the full 64-bit range is accepted and a minus sign is refused while parsing.
const Argument SEED{"--seed", "world seed", false, false, whole_number<std::uint64_t>()};
// The check only proves that the value fits an int. The real limits, 0 to 200000, are enforced by
// build_quest_world, which throws when a count lies outside them.
const Argument CATALOG{"--catalog", "catalogue records of the world (default 4200)", false, false, whole_number<int>()};
// build_quest_world accepts 0 to 10000 here. The providers form declares its own --new because its
// default and meaning differ.
const Argument NEW{"--new", "quests only the client knows (default 12)", false, false, whole_number<int>()};
// Checked as 32 bits because write_game takes the build as a std::uint32_t.
const Argument BUILD{"--build", "client build of the quest cache files (default 70450)", false, false,
                     whole_number<std::uint32_t>()};

// Describes the accepted command lines to the parser. Each form's name must also be a key of
// generators(), since main looks the parsed name up there; a new generator needs an entry in both
// places.
std::vector<CommandForm> generator_forms() {
    // Options without a check, such as --case, --layout or --format, get no value test here, so a
    // wrong word has to be handled by the generator that reads it.
    return {
        {{"demo"},
         "the whole demo world under OUT: repository, game folder and workspace",
         {{"OUT", "the folder to write", true}},
         false,
         {SEED}},
        {{"cache"},
         "a quest cache folder (valid or broken in one named way), optionally with its baseline",
         {{"OUT", "the folder to write"}},
         false,
         {{"--case", "what to write (default valid; --list shows them all)"},
          SEED,
          CATALOG,
          NEW,
          {"--quests", "exactly N quest records in the cache", false, false, whole_number<int>()},
          BUILD,
          {"--layout", "flat (files in OUT) or client (OUT/Cache/WDB/enUS)"},
          {"--lua", "also write the world's catalogue to FILE"}},
         {{"--list", "list the cases and exit"}}},
        {{"casc"},
         "a small client archive storage of synthetic map tiles under OUT, with its tile manifest",
         {{"OUT", "the folder to write", true}},
         false,
         {{"--product", "the product of .build.info (default wow_classic_beta)"},
          {"--version", "the build's Version (default 1.15.0.60001)"}}},
        {{"client"},
         "a small client archive storage of synthetic map tiles under OUT, with its tile manifest",
         {{"OUT", "the folder to write", true}},
         false,
         {{"--product", "the product of .build.info (default wow_classic_beta)"},
          {"--version", "the build's Version (default 1.15.0.60001)"}}},
        {{"game"}, "a demo game client folder", {{"OUT", "the folder to write", true}}, false, {SEED, CATALOG, NEW, BUILD}},
        {{"repo"},
         "the demo addon repository, with the stand-ins of its tools",
         {{"OUT", "the folder to write", true}},
         false,
         {SEED, CATALOG, NEW, {"--tools", "the folder of stand-in programs to ship (default: beside fixturegen)"},
          {"--provider-endpoints", "ship endpoints for this many of the quests `providers` adds (default 0)", false,
           false, whole_number<int>()}}},
        {{"bundle"},
         "a demo official route bundle of a given size or route count",
         {{"OUT", "the file to write", true}},
         false,
         {{"--size-mb", "grow the file to this many megabytes", false, false, fixturegen::real_number()},
          {"--routes", "write exactly this many routes", false, false, whole_number<long>()},
          {"--format", "pretty or line"},
          SEED,
          {"--profiles", "all: the 56 legal profiles by 13 bands, in the planner's action form"}}},
        {{"feed"},
         "a signed release feed tree as the feed publisher writes it",
         {{"OUT", "the folder to write", true}},
         false,
         {{"--version", "release version"},
          {"--records", "generated records (default 3)", false, false, whole_number<int>()},
          {"--release", "publish this file's bytes as the release"},
          {"--seed-file", "sign with the hex seed in this file"},
          {"--key-id", "the signedBy key id"},
          {"--changelog", "a changelog line", false, true}},
         {{"--test-key", "sign with the RFC 8032 test seed"}, {"--unsigned", "no signature"}}},
        {{"feedkey"}, "a new random signing seed written to OUT; prints its public key", {{"OUT", "the seed file", true}}},
        {{"providers"},
         "demo files of the built-in quest-data providers over a demo repository",
         {{"OUT", "the folder to write", true}},
         false,
         {{"--repo", "the demo repository", true},
          {"--new", "quests new to the repository (default 40)", false, false, whole_number<int>()},
          {"--layout", "snapshots, seed or raw"}}},
        {{"fuzz-seeds"},
         "the seed sets of the fuzz targets, one folder per set under OUT",
         {{"OUT", "the folder to write", true}}},
    };
}

using Generator = std::function<int(const fixturegen::Command&)>;

// Maps a form's name to the function that runs it. The table is built on the first call and lives
// until the program ends, so the returned reference stays valid.
const std::map<std::string, Generator>& generators() {
    // casc and client share gen_casc, which works because both forms declare the same argument and
    // options; keep them equal when changing either.
    static const std::map<std::string, Generator> table{
        {"demo", fixturegen::gen_demo}, {"cache", fixturegen::gen_cache}, {"game", fixturegen::gen_game},
        {"casc", fixturegen::gen_casc},           {"client", fixturegen::gen_casc},
        {"repo", fixturegen::gen_repo}, {"bundle", fixturegen::gen_bundle},
        {"providers", fixturegen::gen_providers}, {"fuzz-seeds", fixturegen::gen_fuzz_seeds},
        {"feed", fixturegen::gen_feed},           {"feedkey", fixturegen::gen_feedkey},
    };
    return table;
}

}  // namespace

// Parses the command line, runs the chosen generator and turns the outcome into an exit code.
int main(int argc, char** argv) {
    const std::vector<CommandForm> forms = generator_forms();
    // Covers parsing as well as generating, so a refused number such as "--catalog 12abc" and a
    // failure inside a generator end the same way, with a message and exit code 1.
    try {
        // A number option's check throws a refused value as a failure.
        const auto parsed = helmdeck::cli::parse_command("fixturegen", "fixturegen: deterministic demo and test data",
                                                         forms, argc, argv, std::cout, std::cerr);
        // An int in the variant means that the parser has already settled the run, as with a usage
        // error, and holds the exit code. No generator may start then.
        if (const int* code = std::get_if<int>(&parsed)) return *code;
        // This refers into parsed, which therefore has to stay alive until the generator returns.
        const fixturegen::Command& command = std::get<fixturegen::Command>(parsed);
        // The first word of the path picks the generator, so "repo" runs gen_repo, and its result
        // becomes the exit code. A form missing from the table makes at() throw, which the handler
        // below reports.
        return generators().at(command.path().front())(command);
    } catch (const std::exception& e) {
        // The message is passed as an argument and not as the format, so a percent sign in a path
        // or value is printed as it is.
        std::fprintf(stderr, "%s\n", helmdeck::describe_exception(e).c_str());
        // Differs from the 2 of a usage error, so scripts can tell bad input from a bad command
        // line.
        return 1;
    }
}
