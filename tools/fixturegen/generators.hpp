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

// repo: the demo addon repository
int gen_repo(const Words& words);

// bundle: official route bundles
int gen_bundle(const Words& words);

// feed, feedkey: release feed trees and their signing keys
int gen_feed(const Words& words);
int gen_feedkey(const Words& words);

// providers: the online quest-data providers' files
int gen_providers(const Words& words);

// fuzz-seeds: the seed sets of the fuzz targets
int gen_fuzz_seeds(const Words& words);

}  // namespace fixturegen
