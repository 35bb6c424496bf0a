#pragma once
// The demo repository's quest endpoints, drawn from the repository's own
// random stream. The repository generator writes them; the game generator
// draws them again to place the evidence collector's sightings near (and,
// on purpose, away from) the shipped endpoints.

#include <cstdint>
#include <utility>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "quest_world.hpp"

namespace fixturegen {

// The seed of the repository files' random stream.
inline std::uint64_t repo_random_seed(std::uint64_t world_seed) { return world_seed ^ 0x5EEDF00DULL; }

// The endpoint rows of the catalogue quests, ascending by quest id, in the
// order the repository's file lists them; draws from `rng` as the
// repository generator does (what it draws next depends on this).
std::vector<std::pair<int, helmdeck::EndpointPair>> demo_endpoint_rows(const QuestWorld& world, DemoRandom& rng);

}  // namespace fixturegen
