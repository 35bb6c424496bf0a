// The casc, blp and maps commands of hk-probe over the demo client.

#include <gtest/gtest.h>

#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/casc_support.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

using ProbeCasc = DemoClientSuite;

// Runs the probe and parses its standard output. The exit code is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value, so after a failed run the output is
// still parsed.
Json probe_json(const std::vector<std::string>& words) {
    const auto result = run_probe(words);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return Json::parse(result.out);
}

}  // namespace

TEST_F(ProbeCasc, InfoListsIndexFoldersInLoadOrder) {
    const Json info = probe_json({"casc", "info", "--client", client().string()});
    EXPECT_EQ(info, (Json{{"product", "wow_classic_beta"},
                          {"build", "1.15.0.60001"},
                          {"buildKey", summary()["buildKey"]},
                          {"indexDirs", {"data", "wow_classic_beta"}}}));
    // The extraction folder is appended after the others. The order matters because the first
    // index entry loaded for a key is the one used.
    const Json extraction = probe_json({"casc", "info", "--client", client().string(), "--extraction"});
    EXPECT_EQ(extraction["indexDirs"], (Json{"data", "wow_classic_beta", "ecache"}));
}

TEST_F(ProbeCasc, RootEkeysAndRead) {
    const Json root = probe_json({"casc", "root", "--client", client().string()});
    std::size_t in_root = 0;
    for (const Json& f : summary()["files"]) {
        if (!f["inRoot"].get<bool>()) continue;
        ++in_root;
        EXPECT_EQ(root[std::to_string(f["fdid"].get<std::int64_t>())], f["ckey"]);
    }
    // The loop shows that each expected id is present; the equal size shows that the probe lists
    // no others.
    EXPECT_EQ(root.size(), in_root);

    // The tile with two stored forms, the first not held.
    std::int64_t two_forms = -1;
    for (const Json& f : summary()["files"])
        if (f["forms"].size() == 2) two_forms = f["fdid"].get<std::int64_t>();
    // The search starts from -1, so this stops the test when the demo client has no file with two
    // forms, before the id is used.
    ASSERT_GE(two_forms, 0);
    const Json& f = file_of(two_forms);
    const Json ekeys = probe_json({"casc", "ekeys", "--client", client().string(), "--ckey", f["ckey"]});
    ASSERT_EQ(ekeys.size(), 2u);
    // A plain read takes the first encoding key alone and fails when no index has it. With
    // --first-held the read moves on to the second form, which is stored.
    const auto first = run_probe({"casc", "read", "--client", client().string(), "--fdid", std::to_string(two_forms)});
    EXPECT_EQ(first.exit_code, 1);
    EXPECT_EQ(first.err, "CascError: ekey " + ekeys[0].get<std::string>() + " not in any index\n");
    const auto held = run_probe({"casc", "read", "--client", client().string(), "--fdid", std::to_string(two_forms),
                                 "--first-held"});
    ASSERT_EQ(held.exit_code, 0) << held.err;
    // The hash is taken over standard output, so the command must write the file's bytes and
    // nothing else there.
    EXPECT_EQ(helmdeck::sha256_hex(held.out), f["sha256"]);

    const auto text = run_probe({"casc", "read", "--client", client().string(), "--fdid", "3000002"});
    EXPECT_EQ(text.out, "Wayloft demo archive storage written by fixturegen. Not game data.\n");
    // This file has a chunk of mode E, which the reader refuses by name instead of returning
    // partial data.
    const auto encrypted = run_probe({"casc", "read", "--client", client().string(), "--fdid", "3000001"});
    EXPECT_EQ(encrypted.exit_code, 1);
    EXPECT_EQ(encrypted.err, "CascError: unsupported BLTE chunk mode b'E'\n");
}

TEST_F(ProbeCasc, ATileOnlyInTheExtractionFoldersNeedsThem) {
    std::int64_t ecache = -1;
    for (const Json& f : summary()["files"])
        if (f["forms"].dump().find("ecache:") != std::string::npos) ecache = f["fdid"].get<std::int64_t>();
    ASSERT_GE(ecache, 0);
    // Even --first-held cannot help here: the only stored form is indexed in a folder that is not
    // loaded without --extraction.
    const auto without = run_probe({"casc", "read", "--client", client().string(), "--fdid", std::to_string(ecache), "--first-held"});
    EXPECT_EQ(without.exit_code, 1);
    // rfind with position 0 tests for a prefix, leaving the rest of the message open.
    EXPECT_EQ(without.err.rfind("CascError: no stored form of fdid", 0), 0u) << without.err;
    const auto with = run_probe({"casc", "read", "--client", client().string(), "--fdid", std::to_string(ecache),
                                 "--first-held", "--extraction"});
    ASSERT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(helmdeck::sha256_hex(with.out), file_of(ecache)["sha256"]);
}

TEST_F(ProbeCasc, VfsListsPathsWithTheirKeyPrefix) {
    const Json vfs = probe_json({"casc", "vfs", "--client", client().string()});
    // A nested manifest that fails is logged and does not fail the command, so an empty log is
    // what shows that the walk met no such failure.
    EXPECT_EQ(vfs["log"], Json::array());
    ASSERT_TRUE(vfs["paths"].contains("nested/docs/readme.txt"));
    ASSERT_TRUE(vfs["paths"].contains("interface/worldmap/durotar_c60/durotar_c601.blp"));
    // The listing carries the 9-byte key prefix, written as 18 hex digits, and not the full
    // 16-byte key.
    for (const auto& [path, key] : vfs["paths"].items()) EXPECT_EQ(key.get<std::string>().size(), 18u) << path;
}

TEST_F(ProbeCasc, BlpDecodeAndMapsCommands) {
    // Extract a tile's bytes and decode them from a file.
    const auto tile = run_probe({"casc", "read", "--client", client().string(), "--fdid", "2000001"});
    ASSERT_EQ(tile.exit_code, 0);
    ScratchDir dir;
    const auto file = dir.write("tile.blp", tile.out);
    const Json decoded = probe_json({"blp", "decode", file.string()});
    EXPECT_EQ(decoded["width"], 256);
    EXPECT_EQ(decoded["height"], 256);
    EXPECT_EQ(decoded["rgbaSha256"].get<std::string>().size(), 64u);
    // The magic is correct but nothing follows it, so the error must come from the header's
    // length.
    const auto broken = dir.write("broken.blp", "BLP2");
    const auto refused = run_probe({"blp", "decode", broken.string()});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "CascError: BLP header runs past the end\n");

    const std::string manifest = (client() / "zozezod_tiles.json").string();
    const Json tiles = probe_json({"maps", "tiles", "--client", client().string(), "--manifest", manifest});
    // A tile has one of three states here, and a tile that cannot be read is reported as a value
    // without failing the command.
    EXPECT_EQ(tiles["elwynn_c60"]["12"], "unresolved");
    EXPECT_EQ(tiles["elwynn_c60"]["10"], "absent");
    EXPECT_EQ(tiles["durotar_c60"]["1"], "local");

    const Json extracted = probe_json({"maps", "extract", "--client", client().string(), "--manifest", manifest,
                                       "--dest", (dir / "maps").string()});
    // The log has as many lines as there are zones, 52, whether or not a zone could be extracted.
    EXPECT_EQ(extracted["log"].size(), 52u);
    EXPECT_EQ(extracted["log"][1], "map 1412: FAILED unsupported BLP color enc 4");
    // One map's failure does not end the run: two zones are still extracted, one of them complete
    // and one partial.
    EXPECT_EQ(extracted["status"], (Json{{"zones", 52}, {"extracted", 2}, {"complete", 1}, {"partial", 1}}));
    EXPECT_TRUE(std::filesystem::exists(dir / "maps/zozezod_map_report.json"));
    // The status command is given the destination alone, so its counts must come from what the
    // extraction left there.
    EXPECT_EQ(probe_json({"maps", "status", "--dest", (dir / "maps").string()}), extracted["status"]);

    const auto usage = run_probe({"casc", "nonsense", "--client", client().string()});
    // Exit code 2 marks a wrong command line, while the failed reads above give 1.
    EXPECT_EQ(usage.exit_code, 2);
}
