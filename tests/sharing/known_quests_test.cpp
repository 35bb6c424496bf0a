/*
 * Checks which quest ids count as known when a shared route is judged: those in the catalogue and
 * those with an approved correction. A known id found only among the corrections is also reported
 * as correction-only.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/sharing/share_known_quests.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

TEST(KnownQuests, CatalogueAndApprovedCorrectionsCount) {
    const ScratchDir scratch;
    const fs::path& dir = scratch.path();
    GameDataSnapshot data;
    data.catalog[10] = CatalogRecord{};
    data.catalog[20] = CatalogRecord{};

    CorrectionStore corrections(CorrectionStore::default_path(dir / "state"));
    // Records 900 and 901 get the same pickup, so approval against a mere draft is the only
    // difference that can decide their outcome.
    QuestCorrection approved = QuestCorrection::blank(900);
    approved.set_pickup(make_endpoint("NPC", 3, "Gornek", 1413, 0.5, 0.3));
    corrections.approve(approved, "ana");
    QuestCorrection draft = QuestCorrection::blank(901);
    draft.set_pickup(make_endpoint("NPC", 3, "Gornek", 1413, 0.5, 0.3));
    corrections.save_draft(draft);

    const KnownQuests known = default_known_quests(data, &corrections);
    EXPECT_TRUE(known.contains(10));
    EXPECT_TRUE(known.contains(900));
    EXPECT_TRUE(known.correction_only(900));
    EXPECT_FALSE(known.correction_only(10));
    EXPECT_FALSE(known.contains(901));  // only approved records count
    EXPECT_FALSE(known.contains(30));

    // A null store is allowed and leaves the catalogue alone, so 900 is no longer known.
    const KnownQuests catalogue_only = default_known_quests(data, nullptr);
    EXPECT_FALSE(catalogue_only.contains(900));
    EXPECT_TRUE(catalogue_only.contains(20));
}
