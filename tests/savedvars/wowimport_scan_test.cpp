// The character scan over the demo game folder: every flavour and character
// in order, snapshots and failure records with their scan rows, the chosen
// flavour alone, cancellation between characters, and hk-probe's form of
// the same scan.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "demo_game.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

using namespace helmdeck;

namespace {

// Clearing install_folders leaves the demo folder as the only place named in the search, so a game
// installed on the test machine cannot add characters to the result.
FlavorSearch search_of(const std::filesystem::path& game) {
    FlavorSearch s;
    s.wow_dir = game.string();
    s.install_folders.clear();
    return s;
}

// A failed reading has no snapshot, so it gets a fixed word in place of a completeness grade.
std::string label(const CharacterReading& r) {
    return r.source.char_dir + ":" + (r.snapshot ? r.snapshot->completeness : "failed");
}

}  // namespace

TEST(CharacterScan, ReadsEveryCharacterOfEveryFlavourInOrder) {
    DemoGame demo;
    std::vector<std::string> progress;
    CharacterScanHooks hooks;
    hooks.progress = [&](const std::string& line) { progress.push_back(line); };
    const CharacterScanResult result = scan_characters(search_of(demo.game()), std::nullopt, hooks);

    std::vector<std::string> seen;
    for (const auto& r : result.readings) seen.push_back(label(r));
    // The order matters beyond this check, because the code below picks characters by index.
    // Failed characters keep their place in the list.
    EXPECT_EQ(seen, (std::vector<std::string>{"Aldren:FULL", "Brakka:PARTIAL", "Cracked:failed",
                                              "Mirelle-Old:IDENTITY_ONLY", "Quiet:failed", "Vessa:PARTIAL"}));
    // Failures count as progress too: six characters give six lines although two of them could not
    // be read.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress.front(), "wowimport: 1/6");
    EXPECT_EQ(progress.back(), "wowimport: 6/6");

    for (const auto& r : result.readings) {
        SCOPED_TRACE(r.source.char_dir);
        // A successful reading carries its scan row twice, as source and inside the snapshot, and
        // the two must name the same file.
        if (r.snapshot) {
            ASSERT_TRUE(r.snapshot->scan.has_value());
            EXPECT_EQ(r.snapshot->scan->path, r.source.path);
        }
        EXPECT_GT(r.source.size, 0u);
    }
    const CharacterSnapshot& aldren = *result.readings[0].snapshot;
    EXPECT_EQ(aldren.race, std::optional<std::string>("HUMAN"));
    EXPECT_EQ(aldren.identity, "full");
    EXPECT_EQ(aldren.completed_quest_ids.size(), 25u);
    // The export lists one completed quest as active too; it stays completed only.
    EXPECT_EQ(aldren.active_quest_ids.size(), 3u);
    for (auto id : aldren.active_quest_ids) EXPECT_FALSE(aldren.completed_quest_ids.count(id)) << id;
    EXPECT_EQ(aldren.ready_quest_ids.size(), 2u);

    const CharacterSnapshot& brakka = *result.readings[1].snapshot;
    EXPECT_EQ(brakka.history_source, "route_sig");
    EXPECT_EQ(brakka.level, std::optional<std::int64_t>(9));
    EXPECT_EQ(brakka.completed_quest_ids.size(), 4u) << "two T in the signature, one turned in before, one change line";
    EXPECT_EQ(brakka.active_quest_ids.size(), 2u) << "one A in the signature and one accepted candidate";
    EXPECT_EQ(brakka.ready_quest_ids.size(), 1u);

    // rfind with position 0 can only match at the very start, so this is a prefix test. The
    // parser's own detail after it is left open.
    EXPECT_EQ(result.readings[2].error.rfind("unreadable: ", 0), 0u) << result.readings[2].error;
    EXPECT_EQ(result.readings[4].error, "no WayloftCharDB table in file");
    const CharacterSnapshot& mirelle = *result.readings[3].snapshot;
    EXPECT_EQ(mirelle.name, std::optional<std::string>("Mirelle"));
    EXPECT_EQ(mirelle.race, std::optional<std::string>("WINDSHAPER_SKYBORNE"));
    // An unsupported schema version does not cost the character its level: the error is listed
    // beside data that was still read.
    const CharacterSnapshot& vessa = *result.readings[5].snapshot;
    EXPECT_EQ(vessa.race, std::optional<std::string>("NIGHTELF"));
    EXPECT_EQ(vessa.level, std::optional<std::int64_t>(6));
    EXPECT_EQ(vessa.errors, std::vector<std::string>{"unsupported progressExport schemaVersion 2"});
    EXPECT_EQ(result.readings[5].source.flavor, demo.era().string());
}

// The era folder holds one character, so a scan that ignored the chosen flavour would show up as
// six readings. A folder that does not exist gives an empty result and no exception.
TEST(CharacterScan, AChosenFlavourIsScannedAlone) {
    DemoGame demo;
    const CharacterScanResult result = scan_characters(search_of(demo.game()), demo.era());
    ASSERT_EQ(result.readings.size(), 1u);
    EXPECT_EQ(result.readings[0].source.char_dir, "Vessa");
    // A folder without saved variables has no characters.
    EXPECT_TRUE(scan_characters(search_of(demo.game()), demo.dir / "nowhere").readings.empty());
}

TEST(CharacterScan, CancellingStopsBeforeTheNextCharacter) {
    DemoGame demo;
    int checks = 0;
    std::vector<std::string> progress;
    CharacterScanHooks hooks;
    // The hook cancels by throwing. It runs before each character, so the third call comes after
    // two characters are done and before the third is read.
    hooks.check_cancel = [&] {
        if (++checks == 3) throw std::runtime_error("cancelled");
    };
    hooks.progress = [&](const std::string& line) { progress.push_back(line); };
    // The exception has to pass through the scan unchanged; no partial result is returned. The two
    // progress lines show where it stopped, and the total stays 6 because the characters are
    // counted before reading starts.
    EXPECT_THROW(scan_characters(search_of(demo.game()), std::nullopt, hooks), std::runtime_error);
    EXPECT_EQ(progress, (std::vector<std::string>{"wowimport: 1/6", "wowimport: 2/6"}));
}

TEST(CharacterScan, TheProbePrintsTheSameScan) {
    DemoGame demo;
    const auto probe = run_probe({"wow", "import", "--game", demo.game().string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    const Json printed = Json::parse(probe.out);
    // The expected value is dumped and parsed again so that both sides have been through JSON
    // text. Comparing the in-memory value directly could trip over types that the text form does
    // not preserve.
    const Json expected = Json::parse(character_scan_json(scan_characters(search_of(demo.game()), std::nullopt)).dump());
    EXPECT_EQ(printed, expected);
    ASSERT_EQ(printed.size(), 6u);
    EXPECT_EQ(printed[0]["_scan"]["charDir"], "Aldren");
    EXPECT_EQ(printed[2]["ok"], false);
    // A failure record holds its scan row under both names, so readers that look for "_scan" find
    // it on failures and snapshots alike.
    EXPECT_EQ(printed[2]["_scan"], printed[2]["source"]);

    const auto era = run_probe({"wow", "import", "--game", demo.game().string(), "--flavor", demo.era().string()});
    ASSERT_EQ(era.exit_code, 0) << era.err;
    EXPECT_EQ(Json::parse(era.out).size(), 1u);
    EXPECT_EQ(run_probe({"wow", "import"}).exit_code, 2) << "the game folder is required";
}
