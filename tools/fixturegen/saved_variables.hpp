#pragma once
// The demo game folder's saved variables ("WTF"): two client flavour
// folders below the game folder, each with an account. The route addon's
// per-character files cover a complete export, route evidence without an
// export, an identity the addon could not read, a damaged file and a file
// of another addon; the account-level file of the first flavour holds the
// evidence collector's records (sightings near and away from the shipped
// endpoints, on other maps, under two builds, quests the catalogue lacks,
// records without a usable quest id and records with nested junk).

#include <filesystem>

#include "helmdeck/support/json/json_writer.hpp"
#include "quest_world.hpp"

namespace fixturegen {

// Writes the tree below `game_root`; returns a summary of what it wrote.
helmdeck::OrderedJson write_saved_variables(const QuestWorld& world, const std::filesystem::path& game_root);

}  // namespace fixturegen
