/*
 * Checks how known map ids, artwork on disk and canonical names are joined into the map coverage
 * report. The fixture only sets paths below a scratch folder; a test then writes placeholder
 * pictures there and passes the same folders to coverage_report. The returned JSON is checked for
 * its totals, rows and English summary, and the last test also compares it with the file written
 * to the reports folder. Instance interiors count in the overall totals but not in the zone
 * totals.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class CoverageTest : public ::testing::Test {
protected:
    // Only paths are set here and no folder is made, so a test that never calls art() runs against
    // artwork folders that do not exist.
    void SetUp() override {
        root = scratch.path();
        folders.writable_hires = root / "maps_hires";
        folders.writable_lores = root / "maps";
        folders.dev_fallback = root / "dev";
        reports = root / "ws/reports";
    }

    // The content is just repeated 'x' bytes with no picture header, which is why the row of such
    // a file is expected to have "?" as its res.
    void art(long long id, std::uintmax_t size = 50000) {
        // Repeated on every call because a test may have removed the whole root in between.
        fs::create_directories(folders.writable_lores);
        std::ofstream(folders.writable_lores / (std::to_string(id) + ".jpg"), std::ios::binary)
            << std::string(size, 'x');
    }
    // Artwork for the first `n` ZONE_FOLDERS rows.
    void art_for_first_zones(std::size_t n) {
        // `n` must not exceed the 51 rows of the table, since the index is not checked.
        for (std::size_t i = 0; i < n; ++i) art(ZONE_FOLDERS[i].map_id);
    }
    // The pointer refers into `report`, so the report has to outlive it; an id without a row gives
    // null.
    static const OrderedJson* row(const OrderedJson& report, long long id) {
        for (const OrderedJson& r : report["rows"])
            if (r["mapID"] == id) return &r;
        return nullptr;
    }

    ScratchDir scratch;
    fs::path root, reports;
    MapFolders folders;
    Translator en{"en"};
};

}  // namespace

TEST_F(CoverageTest, KnownIdsJoinTablesZoneNamesAndEndpoints) {
    // 1413 and 1411 are already table zones and 35 stands in both lists, so these five entries add
    // only three ids: 35, 3000 and 9999.
    CanonicalMaps canonical{{{1413, "The Barrens"}, {35, "Molten Core"}, {3000, "Custom Vale"}}, {1411, 9999, 35}};
    const std::vector<long long> ids = all_known_ids(canonical);
    EXPECT_EQ(ids.size(), 51u + 1 + 3);  // zones, Zephras Isle, 35, 3000, 9999
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(ids.front(), 35);
    EXPECT_EQ(ids.back(), 9999);
    // Instance interiors the canonical data does not name are unknown.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2017), 0);
}

TEST_F(CoverageTest, NoArtworkAnywhere) {
    const CanonicalMaps canonical{{{35, "Molten Core"}}, {9999}};
    const OrderedJson report = coverage_report(folders, canonical, en, reports);
    EXPECT_TRUE(supported_maps(folders, canonical).empty());
    EXPECT_EQ(report["have"], 0);
    // The 52 zones plus 35 and 9999. The unknown 9999 stays in the zone total, so leaving out 35
    // gives 53.
    EXPECT_EQ(report["total"], 54);
    EXPECT_EQ(report["zoneTotal"], 53);  // the instance interior is counted apart
    EXPECT_EQ(report["missing"].size(), 54u);
    EXPECT_EQ(report["zoneMissing"].size(), 53u);
    EXPECT_EQ(report["summary_text"],
              "Map coverage: 0/53 zones with artwork.  No artwork: Durotar (1411), Mulgore (1412), The Barrens "
              "(1413), Kalimdor (1414), Eastern Kingdoms (1415), Alterac Mountains (1416), Arathi Highlands (1417), "
              "Badlands (1418), Blasted Lands (1419), Tirisfal Glades (1420), Silverpine Forest (1421), Western "
              "Plaguelands (1422) …");

    struct Expect {
        long long id;
        const char* zone;
        const char* source;
    };
    // One id for each source label; 9999 has no name in either place and falls back to "map 9999".
    for (const Expect& e : {Expect{35, "Molten Core", "instance-interior"}, Expect{1446, "Tanaris", "classic-uprez"},
                            Expect{2521, "Zephras Isle", "zozezod-custom"}, Expect{9999, "map 9999", "unknown"}}) {
        const OrderedJson* r = row(report, e.id);
        ASSERT_TRUE(r) << e.id;
        EXPECT_EQ((*r)["zone"], e.zone);
        EXPECT_EQ((*r)["source"], e.source);
        EXPECT_EQ((*r)["hasArt"], false);
        EXPECT_TRUE((*r)["path"].is_null() && (*r)["res"].is_null() && (*r)["clientTiles"].is_null());
    }
}

TEST_F(CoverageTest, MissingListNamesTwelveAtMost) {
    const CanonicalMaps canonical;  // 52 zones: the table rows and Zephras Isle
    struct Case {
        std::size_t with_art;
        std::size_t named;
        bool ellipsis;
    };
    // Cases around the limit of twelve: 52 - 39 leaves 13 missing, so one is cut and the ellipsis
    // appears; 52 - 40 leaves exactly 12, all named; 52 - 51 leaves only Zephras Isle.
    for (const Case& c : {Case{39, 12, true}, Case{40, 12, false}, Case{51, 1, false}}) {
        // Clears the artwork of the previous case, which would otherwise add to this one.
        fs::remove_all(root);
        art_for_first_zones(c.with_art);
        const OrderedJson report = coverage_report(folders, canonical, en, reports);
        const std::string text = report["summary_text"];
        EXPECT_EQ(report["zoneMissing"].size(), 52 - c.with_art);
        // Each named zone has its id in parentheses, so counting '(' counts names; the first case
        // gives 12 + 1 = 13.
        EXPECT_EQ(std::count(text.begin(), text.end(), '('), static_cast<long>(c.named) + 1) << text;  // + "(run Extract"
        EXPECT_EQ(text.find("…") != std::string::npos, c.ellipsis) << text;
        EXPECT_NE(text.find(std::to_string(c.with_art) + " zones still show adapted Classic art"), std::string::npos)
            << text;
    }
    fs::remove_all(root);
    art_for_first_zones(51);
    // Zephras Isle is not a table row, so its picture is added separately to reach 52 of 52.
    art(2521);
    const OrderedJson report = coverage_report(folders, canonical, en, reports);
    EXPECT_EQ(report["summary_text"],
              "Map coverage: 52/52 zones with artwork.  52 zones still show adapted Classic art (run Extract for "
              "client art).");
}

TEST_F(CoverageTest, ClientArtInstancesAndTheFileForm) {
    const CanonicalMaps canonical{{{1412, "Mulgoré"}, {35, "Molten Core"}}, {}};
    art(35);
    art(1412);
    {
        // This file beside the picture marks it as client art; without it, 1412 would count as
        // adapted Classic art and the summary would mention it.
        std::ofstream(folders.writable_lores / "1412.prov.json")
            << R"({"source":"zozezod-client","clientTiles":12,"absentTiles":0,"complete":true})";
    }
    const OrderedJson report = coverage_report(folders, canonical, en, reports);
    EXPECT_EQ(report["have"], 2);
    EXPECT_EQ(report["zoneHave"], 1);
    const OrderedJson* mulgore = row(report, 1412);
    EXPECT_EQ((*mulgore)["source"], "zozezod-client");
    EXPECT_EQ((*mulgore)["clientTiles"], 12);
    EXPECT_EQ((*mulgore)["res"], "?");
    EXPECT_EQ((*mulgore)["path"], (folders.writable_lores / "1412.jpg").string());
    EXPECT_EQ((*row(report, 35))["source"], "instance-interior");
    EXPECT_EQ(report["summary_text"].get<std::string>().find("Classic"), std::string::npos);

    // The test never creates ws/reports, so this read also shows that coverage_report makes the
    // folder itself.
    const std::string text = read_file(reports / "map_coverage.json");
    EXPECT_EQ(text, pretty_json(report, 1, true));
    // A search backwards from position 0 can match only at the start, so this pins the key order
    // and the one-space indent.
    EXPECT_EQ(text.rfind("{\n \"have\": 2,\n \"total\": 53,\n \"zoneHave\": 1,", 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find("\"zone\": \"Mulgor\\u00e9\""), std::string::npos);
    EXPECT_NE(text.find("\\u2026"), std::string::npos);  // the ellipsis of the summary

    // A reports folder that cannot be made does not stop the report.
    std::ofstream(root / "blocker") << "file";
    EXPECT_EQ(coverage_report(folders, canonical, en, root / "blocker" / "reports")["have"], 2);
}
