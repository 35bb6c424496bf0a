#pragma once
// The fixturegen subcommands. Each generator lives in its own gen_<name>.cpp
// and reads its values from the parsed command. Every generator is
// deterministic from its seed, so tests and the demo world can rebuild the
// same data.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/command_line.hpp"
#include "quest_world.hpp"

namespace fixturegen {

// The command line's generator with its values (parsed and checked by CLI11).
using Command = helmdeck::cli::ParsedCommand;

// The world options of a generator with --seed, --catalog and --new.
inline QuestWorldOptions world_options(const Command& cmd) {
    QuestWorldOptions options;
    options.seed = cmd.find<std::uint64_t>("--seed").value_or(options.seed);
    options.catalog_quests = cmd.find<int>("--catalog").value_or(options.catalog_quests);
    options.new_quests = cmd.find<int>("--new").value_or(options.new_quests);
    return options;
}

// demo: the whole demo world (repository, game folder, workspace)
int gen_demo(const Command& cmd);

// cache: quest cache folders and baselines
int gen_cache(const Command& cmd);
int gen_game(const Command& cmd);
// The demo game folder under `out`; prints its summary.
void write_game(const std::filesystem::path& out, const QuestWorldOptions& options, std::uint32_t build);

// casc: the client's archive storage with synthetic map tiles
int gen_casc(const Command& cmd);
// The archive storage under `out`; prints its summary.
void write_casc(const std::filesystem::path& out, const std::string& product, const std::string& version);

// repo: the demo addon repository
int gen_repo(const Command& cmd);
// The demo repository under `out`, with the stand-in programs of `tools_from`.
// With `provider_endpoints` above 0 the endpoints also cover that many of
// the quests `providers` adds.
void write_repo(const std::filesystem::path& out, const QuestWorldOptions& options,
                const std::filesystem::path& tools_from, int provider_endpoints = 0);
// Where the stand-in programs are found beside fixturegen.
std::filesystem::path default_standins();

// bundle: official route bundles
int gen_bundle(const Command& cmd);

// feed, feedkey: release feed trees and their signing keys
int gen_feed(const Command& cmd);
enum class Signing { None, SeedFile, TestKey, Unsigned };
struct FeedOptions {
    std::filesystem::path out;
    std::string version = "2026.10.18-1";
    bool version_given = false;
    int records = 3;
    std::optional<std::filesystem::path> release_file;
    Signing signing = Signing::None;
    std::filesystem::path seed_file;
    std::optional<std::string> key_id;
    std::vector<std::string> changelog;
};
// The feed tree under `o.out`; prints its version, key and files.
void write_feed(FeedOptions o);
int gen_feedkey(const Command& cmd);

// providers: the online quest-data providers' files
int gen_providers(const Command& cmd);
// The providers' files over the repository `repo` under `out`, in `layout`
// (snapshots, seed or raw), with `fresh_count` quests new to it.
void write_providers(const std::filesystem::path& out, const std::filesystem::path& repo, int fresh_count,
                     const std::string& layout);

// The id of the i-th quest that `providers` adds beside a repository whose
// highest catalogue id is `top` (`repo --provider-endpoints` ships
// endpoints for the first of them).
inline long long provider_new_quest_id(long long top, int i) { return top + 1000 + 7LL * i; }

// fuzz-seeds: the seed sets of the fuzz targets
int gen_fuzz_seeds(const Command& cmd);

}  // namespace fixturegen
