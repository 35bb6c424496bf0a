// The rebuild's bundle work: loading the frozen bundle, appending the
// phase-2 layer and the quality gate over the section counts.

#include <gtest/gtest.h>

#include "helmdeck/online/provider_fetch.hpp"
#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_commands.hpp"
#include "helmdeck/support/file_io.hpp"
#include "phase2_test_world.hpp"

using namespace helmdeck;

namespace {

// Checks the three steps a rebuild takes over a route bundle: load_frozen_bundle reads it,
// apply_phase2_patch adds a layer for the accepted quests, and compare_route_quality sets the
// section counts from before against the new bundle. The first tests give each step small JSON
// texts of its own; the last runs cmd_prepare and then cmd_rebuild in a test world and looks at
// the staged result.
OrderedJson doc(const char* text) { return OrderedJson::parse(text); }

}  // namespace

TEST(Phase2Bundle, LoadRefusesWhatIsNoBundle) {
    const ScratchDir dir;
    try {
        load_frozen_bundle(dir / "reports/v3_route_sections.json");
        FAIL() << "a missing bundle must throw";
    } catch (const FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "do not find frozen route bundle: " + (dir / "reports/v3_route_sections.json").string());
    }
    // The first text is empty, the second is valid JSON but no object, and the last two cannot be
    // parsed; all are refused with the same type.
    for (const char* text : {"", "[1, 2]", "{\"a\": ", "not json"}) {
        const auto file = dir.write("bundle.json", text);
        EXPECT_THROW(load_frozen_bundle(file), ValueError) << text;
    }
    const auto file = dir.write("bundle.json", R"({"z": 1, "a": {"y": [1], "b": "Zoë"}})");
    EXPECT_EQ(load_frozen_bundle(file).dump(), R"({"z":1,"a":{"y":[1],"b":"Zoë"}})") << "key order kept";
}

TEST(Phase2Bundle, PatchAppendsOneLayerAfterEarlierOnes) {
    OrderedJson bundle = doc(R"({"sections": {"A": [1, 2]}, "patchLayers": [{"kind": "OTHER", "apps": {"1": {}}}]})");
    // Quest 9 has only its qid: the absent fields are written as null and not left out, and the
    // quest becomes eligible all the same. The qid number turns into a string key.
    const OrderedJson accepted = doc(R"([{"qid": 7, "minLevel": 3, "faction": "Alliance", "prereq": null,
                                          "provenance": ["markers", "questiedb"]}, {"qid": 9}])");
    apply_phase2_patch(bundle, accepted);
    ASSERT_EQ(bundle["patchLayers"].size(), 2u);
    EXPECT_EQ(bundle["patchLayers"][0], doc(R"({"kind": "OTHER", "apps": {"1": {}}})"));
    EXPECT_EQ(bundle["patchLayers"][1], doc(R"({"kind": "PHASE2_ROUTE_PATCH",
        "policy": "added-quest eligibility only; frozen T65/T70/T84 untouched",
        "apps": {"7": {"eligible": true, "minLevel": 3, "faction": "Alliance", "prereq": null, "evidence": ["markers", "questiedb"]},
                 "9": {"eligible": true, "minLevel": null, "faction": null, "prereq": null, "evidence": null}}})"));

    OrderedJson bad = doc(R"({"patchLayers": {"not": "a list"}})");
    EXPECT_THROW(apply_phase2_patch(bad, accepted), ValueError);
    // The bundle is fine this time, so the error can only come from accepted being an object and
    // not a list.
    OrderedJson fine = doc("{}");
    EXPECT_THROW(apply_phase2_patch(fine, doc(R"({"qid": 1})")), ValueError);
}

TEST(Phase2Bundle, QualityGateFindsShrunkSections) {
    struct Case {
        const char* label;
        const char* before;
        const char* after;
        std::vector<std::string> shrunk;
        std::size_t added;
    };
    // A list or map counts its elements and other values count 0, so [1] becoming 3 is a fall from
    // 1 to 0, while 5 becoming 1 is none. With a sections map the gate looks only there and lets
    // extra shrink. Added quests come from the last phase-2 layer alone: 3, not 1 + 3.
    const std::vector<Case> cases = {
        {"unchanged top level", R"({"b": [1, 2], "a": {"x": 1}})", R"({"b": [1, 2], "a": {"x": 1}})", {}, 0},
        {"a list and a map shrink, sorted", R"({"b": [1, 2], "a": {"x": 1, "y": 2}, "c": [1]})",
         R"({"b": [1], "a": {"x": 1}, "c": [1, 2]})", {"a", "b"}, 0},
        {"a section gone", R"({"a": [1], "b": []})", R"({"b": []})", {"a"}, 0},
        {"values without elements count as empty", R"({"a": 5, "b": "text", "c": [1]})",
         R"({"a": 1, "b": "", "c": 3})", {"c"}, 0},
        {"the sections map when there is one", R"({"sections": {"P1": [1, 2], "P2": [1]}, "extra": [1, 2, 3]})",
         R"({"sections": {"P1": [1, 2], "P2": []}, "extra": []})", {"P2"}, 0},
        {"added quests of the newest phase-2 layer",
         R"({"sections": {"P": [1]}, "patchLayers": [{"kind": "PHASE2_ROUTE_PATCH", "apps": {"1": {}}}]})",
         R"({"sections": {"P": [1]}, "patchLayers": [{"kind": "PHASE2_ROUTE_PATCH", "apps": {"1": {}}},
             {"kind": "OTHER", "apps": {}}, {"kind": "PHASE2_ROUTE_PATCH", "apps": {"5": {}, "6": {}, "7": {}}}]})",
         {}, 3},
        {"the older patches list when patchLayers has none", R"({"sections": {}})",
         R"({"sections": {}, "patchLayers": [], "patches": [{"kind": "PHASE2_ROUTE_PATCH", "apps": {"5": {}, "6": {}}}]})",
         {}, 2},
    };
    for (const auto& c : cases) {
        // The old bundle goes in as counts and the new one whole, because its patch layers are
        // needed for the added quests.
        const OrderedJson q = compare_route_quality(count_sections(doc(c.before)), doc(c.after));
        EXPECT_EQ(q["shrunkSections"].get<std::vector<std::string>>(), c.shrunk) << c.label;
        EXPECT_EQ(q["addedEligible"], c.added) << c.label;
        EXPECT_EQ(q["verdict"], c.shrunk.empty() ? "OK" : "BLOCK") << c.label;
    }
}

TEST(Phase2Bundle, RebuildOfAnAlreadyPatchedBundleCountsItsOwnLayer) {
    phase2test::World w;
    cmd_prepare(w.ws());
    // Written after cmd_prepare so that the rebuild meets a bundle with an earlier layer of three
    // quests. The report must count the two of the new layer, not 3 or 5.
    w.dir.write("repo/reports/v3_route_sections.json",
                R"({"sections": {"HUMAN:WARRIOR": [{"q": 1}], "ORC:SHAMAN": []},
                    "patchLayers": [{"kind": "PHASE2_ROUTE_PATCH", "policy": "older", "apps": {"1": {}, "2": {}, "3": {}}}]})");
    const OrderedJson report = cmd_rebuild(w.ws());
    EXPECT_EQ(report["quality"]["addedEligible"], 2);
    EXPECT_EQ(report["verdict"], "OK");
    const OrderedJson patched = OrderedJson::parse(read_file(w.staging / "v3_route_sections_phase2.json"));
    ASSERT_EQ(patched["patchLayers"].size(), 2u);
    EXPECT_EQ(patched["patchLayers"][0]["policy"], "older");
    // The expected start is 41 characters long. The raw text is compared because parsing would
    // hide the spacing: the staged file has a space after each colon, which dump() without
    // arguments does not write.
    EXPECT_EQ(read_file(w.staging / "v3_route_sections_phase2.json").substr(0, 41),
              "{\"sections\": {\"HUMAN:WARRIOR\": [{\"q\": 1}]");
}
