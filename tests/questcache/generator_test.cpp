// The demo world generator behind the cache fixtures and the demo game
// folder: the same seed gives the same bytes, another seed another world,
// and the game folder's cache matches the catalogue of the same options.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cache_test_support.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;
using helmdeck::read_file;

// Seed 77 fills folders a and b and seed 78 fills c. The catalogue size stays at 600 in all three
// runs, so a difference between a and c can only come from the seed.
TEST(DemoGenerator, SameSeedSameBytesOtherSeedOtherWorld) {
    ScratchDir dir;
    for (const char* name : {"a", "b"})
        cachetest::fixturegen({"game", (dir / name).string(), "--seed", "77", "--catalog", "600"});
    cachetest::fixturegen({"game", (dir / "c").string(), "--seed", "78", "--catalog", "600"});
    const fs::path cache = fs::path("Cache") / "WDB" / "enUS";
    // Each of the three cache files has to change with the seed. One file that ignored it would
    // fail the EXPECT_NE even if the other two differed.
    for (const char* file : {"questcache.wdb", "creaturecache.wdb", "gameobjectcache.wdb"}) {
        EXPECT_EQ(read_file(dir / "a" / cache / file), read_file(dir / "b" / cache / file)) << file;
        EXPECT_NE(read_file(dir / "a" / cache / file), read_file(dir / "c" / cache / file)) << file;
    }
    // Runs the cache command and returns the catalogue text it wrote. Each name gets its own cache
    // folder and Lua file, so a later run cannot read back an earlier result.
    const auto lua = [&](const char* name, const char* seed) {
        const fs::path path = dir / (std::string(name) + ".lua");
        cachetest::fixturegen({"cache", (dir / (std::string(name) + "_cache")).string(), "--seed", seed, "--catalog",
                               "600", "--lua", path.string()});
        return read_file(path);
    };
    const std::string first = lua("x", "77");
    EXPECT_EQ(first, lua("y", "77"));
    EXPECT_NE(first, lua("z", "78"));
    EXPECT_NE(first.find("DEMO DATA"), std::string::npos);
}

TEST(DemoGenerator, GameCacheMatchesTheCatalogueOfTheSameWorld) {
    ScratchDir dir;
    // The summary is the JSON that the game command prints. Neither this run nor the next passes a
    // seed or catalogue size, so both rely on the same defaults to describe one world.
    const auto summary = nlohmann::json::parse(cachetest::fixturegen({"game", (dir / "game").string(), "--new", "9"}));
    // Only quest.lua is used from this run. Its cache folder is required by the command line and
    // then ignored.
    cachetest::fixturegen({"cache", (dir / "unused").string(), "--new", "9", "--lua", (dir / "quest.lua").string()});
    const helmdeck::Baseline baseline = helmdeck::load_baseline(dir / "quest.lua");
    const helmdeck::CacheEvidence ev = helmdeck::decode_cache(dir / "game");
    EXPECT_EQ(ev.stats.quest_records, summary["questRecords"].get<int>());
    EXPECT_EQ(ev.stats.parse_failures, 0);
    int unknown = 0;
    // Counts decoded quests whose id the catalogue lacks. This must equal the 9 given to --new, so
    // the nine extra quests are in the cache but stay out of the catalogue.
    for (const auto& [id, q] : ev.quests) unknown += baseline.count(id) ? 0 : 1;
    EXPECT_EQ(unknown, 9);  // the quests only the client knows
    EXPECT_EQ(baseline.size(), static_cast<std::size_t>(summary["catalogQuests"].get<int>()));
    EXPECT_TRUE(fs::exists(dir / "game" / "WAYLOFT_DEMO_DATA.txt"));
}

TEST(DemoGenerator, NumberOptionsMustBeWholeNumbers) {
    struct Case {
        // The first entry is the command and the rest are options. The loop puts the output folder
        // between them, so {"cache", "--seed", "-1"} runs as cache <out> --seed -1.
        std::vector<std::string> args;
        std::string message;  // empty: accepted
    };
    // The accepted range depends on the option: 99999999999 is refused for --catalog, while --seed
    // takes 18446744073709551615, the largest unsigned 64-bit value. Trailing letters, a sign, a
    // fraction and an empty value are refused too.
    const std::vector<Case> cases = {
        {{"cache", "--catalog", "12abc"}, "ValueError: --catalog expects a whole number, got \"12abc\""},
        {{"cache", "--seed", "-1"}, "ValueError: --seed expects a whole number, got \"-1\""},
        {{"game", "--build", "70450.5"}, "ValueError: --build expects a whole number, got \"70450.5\""},
        {{"repo", "--new", ""}, "ValueError: --new expects a whole number, got \"\""},
        {{"cache", "--catalog", "99999999999"}, "ValueError: --catalog expects a whole number, got \"99999999999\""},
        {{"cache", "--catalog", "40", "--seed", "18446744073709551615"}, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = {c.args[0], (dir / "out").string()};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        const auto result = cachetest::run_bin("fixturegen", args);
        if (c.message.empty()) {
            EXPECT_EQ(result.exit_code, 0) << c.args[1] << " " << result.err;
        } else {
            EXPECT_EQ(result.exit_code, 1) << c.args[1];
            EXPECT_EQ(result.err, c.message + "\n") << c.args[1];
            // A refused number must stop the program before it creates its output folder.
            EXPECT_FALSE(fs::exists(dir / "out")) << c.args[1];
        }
    }
}
