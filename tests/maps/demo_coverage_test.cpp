/*
 * Generates a demo repository with one child program, runs the coverage probe on it with a second,
 * and checks the written report against the printed text and against itself. No artwork is put in
 * the workspace or the package folder, so "have" is zero and the missing rows equal all rows. The
 * counts are worked out again from the rows instead of being fixed, apart from a lower bound on
 * their number.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::OrderedJson;

// The coverage report over the generated demo repository, with no artwork
// anywhere: the file form (indent 1, ASCII only), the key order, rows
// ascending and every count consistent with the rows.
TEST(DemoCoverage, ReportOverTheDemoRepository) {
    ScratchDir dir;
    const auto repo = dir / "repo";
    auto gen = run_program("fixturegen", {"repo", repo.string()});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;
    auto r = run_probe({"maps", "coverage", "--workspace", (dir / "ws").string(), "--repo", repo.string(), "--pkg",
                        (dir / "pkg").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string file = helmdeck::read_file(dir / "ws/reports/map_coverage.json");
    EXPECT_EQ(r.out, file + "\n");
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the comparison.
    EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_EQ(file.rfind("{\n \"have\": 0,\n \"total\": ", 0), 0u);

    const OrderedJson report = OrderedJson::parse(file);
    // Holds only if OrderedJson keeps the keys in file order through parsing and writing.
    EXPECT_EQ(helmdeck::pretty_json(report, 1, true), file);
    std::vector<std::string> keys;
    for (const auto& [key, _] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"have", "total", "zoneHave", "zoneTotal", "rows", "missing",
                                              "zoneMissing", "summary_text"}));
    const OrderedJson& rows = report["rows"];
    EXPECT_GE(rows.size(), 52u);
    EXPECT_EQ(report["total"], rows.size());
    EXPECT_EQ(report["missing"], rows);
    long long zones = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> row_keys;
        for (const auto& [key, _] : rows[i].items()) row_keys.push_back(key);
        EXPECT_EQ(row_keys, (std::vector<std::string>{"mapID", "zone", "hasArt", "path", "source", "clientTiles", "res"}));
        // Strictly less, so a duplicate id fails as well as a wrong order; row 0 has no
        // predecessor.
        if (i) EXPECT_LT(rows[i - 1]["mapID"].get<long long>(), rows[i]["mapID"].get<long long>());
        // Instance interiors count in "total" but not in "zoneTotal".
        if (rows[i]["source"] != "instance-interior") ++zones;
    }
    EXPECT_EQ(report["zoneTotal"], zones);
    EXPECT_EQ(report["summary_text"].get<std::string>().rfind(
                  "Map coverage: 0/" + std::to_string(zones) + " zones with artwork.  No artwork: ", 0),
              0u);
}
