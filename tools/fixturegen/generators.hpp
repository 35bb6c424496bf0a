#pragma once
// The fixturegen subcommands. Each generator lives in its own gen_<name>.cpp
// and receives the words after its name. Every generator is deterministic
// from its seed, so tests and the demo world can rebuild the same data.

#include <string>
#include <vector>

namespace fixturegen {

using Words = std::vector<std::string>;

// demo: the whole demo world (repository, game folder, workspace)
int gen_demo(const Words& words);

// cache: quest cache folders and baselines
int gen_cache(const Words& words);
int gen_game(const Words& words);

// casc: the client's archive storage with synthetic map tiles
int gen_casc(const Words& words);

// repo: the demo addon repository
int gen_repo(const Words& words);

// bundle: official route bundles
int gen_bundle(const Words& words);

// feed, feedkey: release feed trees and their signing keys
int gen_feed(const Words& words);
int gen_feedkey(const Words& words);

// providers: the online quest-data providers' files
int gen_providers(const Words& words);
// The id of the i-th quest that `providers` adds beside a repository whose
// highest catalogue id is `top` (`repo --provider-endpoints` ships
// endpoints for the first of them).
inline long long provider_new_quest_id(long long top, int i) { return top + 1000 + 7LL * i; }

// fuzz-seeds: the seed sets of the fuzz targets
int gen_fuzz_seeds(const Words& words);

}  // namespace fixturegen
