/*
 * Builds a tiny repository of three Lua tables and one packaged JPEG, runs the probe as a child
 * process and compares its exit code, output and report file. The coverage command comes first and
 * writes the report; the find command then asks for a single map with the same workspace and
 * package. The counts can be exact because the input is fixed.
 */
#include <gtest/gtest.h>

#include <vips/vips8>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;

// From outside: the coverage report over a repository's canonical data is
// printed and written as reports/map_coverage.json in its file form.
TEST(ProbeMaps, CoverageReportOverARepository) {
    ScratchDir dir;
    dir.write("repo/DB/zozezod/quest.lua", "questCatalog = {\n [1] = { name = \"Q1\", zoneId = 12 },\n}\n");
    // A Lua decimal escape takes at most three digits, so \0313000 is byte 31 followed by the text
    // 3000, the map id of this endpoint.
    dir.write("repo/DB/zozezod/endpoints.lua",
              "E = { [1] = \"p\\031E\\0313000\\0310.5\\0310.5\\031NPC:1\\031N\\031A\\031q\" }\n");
    dir.write("repo/DB/zozezod/zoneMap.lua",
              "areaToUiMap = { [12] = 1429 }\nn = { [\"Elwynn Forést\"] = 1429, [\"Molten Core\"] = 35 }\n");
    const auto art = dir / "pkg/assets/maps/1429.jpg";
    // The JPEG writer does not create missing folders.
    std::filesystem::create_directories(art.parent_path());
    ASSERT_EQ(VIPS_INIT("test"), 0);
    vips::VImage::gaussnoise(512, 384).cast(VIPS_FORMAT_UCHAR).jpegsave(art.c_str());

    const auto result = run_probe({"maps", "coverage", "--workspace", (dir / "ws").string(), "--repo",
                                   (dir / "repo").string(), "--pkg", (dir / "pkg").string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string file = helmdeck::read_file(dir / "ws/reports/map_coverage.json");
    EXPECT_EQ(result.out, file + "\n");
    // 54 rows but 53 zones: the one row between them counts in "total" only.
    EXPECT_EQ(file.rfind("{\n \"have\": 1,\n \"total\": 54,\n \"zoneHave\": 1,\n \"zoneTotal\": 53,\n \"rows\": [\n  {\n",
                         0),
              0u);
    // The é of the Lua text has to appear as an escape, which keeps the file ASCII.
    EXPECT_NE(file.find("\"zone\": \"Elwynn For\\u00e9st\""), std::string::npos);

    const OrderedJson report = OrderedJson::parse(file);
    const std::vector<std::string> keys{"have", "total", "zoneHave", "zoneTotal", "rows", "missing",
                                        "zoneMissing", "summary_text"};
    std::vector<std::string> seen;
    for (const auto& [key, _] : report.items()) seen.push_back(key);
    EXPECT_EQ(seen, keys);
    for (const OrderedJson& row : report["rows"]) {
        if (row["mapID"] == 1429) {
            EXPECT_EQ(row["res"], "512x384");
            EXPECT_EQ(row["path"], art.string());
            EXPECT_EQ(row["source"], "classic-uprez");
        }
        if (row["mapID"] == 3000) EXPECT_EQ(row["zone"], "map 3000");  // known from an endpoint only
    }
    EXPECT_EQ(report["summary_text"].get<std::string>().rfind("Map coverage: 1/53 zones with artwork.  No artwork: ", 0),
              0u);

    // No repository is passed: the label comes from the id and the artwork folders alone.
    const auto found =
        run_probe({"maps", "find", "1429", "--workspace", (dir / "ws").string(), "--pkg", (dir / "pkg").string()});
    ASSERT_EQ(found.exit_code, 0) << found.err;
    EXPECT_EQ(OrderedJson::parse(found.out)["label"], "Artwork: adapted Classic (QA source — not Zozezod client).");
}
