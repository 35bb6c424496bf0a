// The route bundle's pieces: patch tags, cells, the streaming reader's
// members and routes and its refusals, and the patch-cell cache.

#include <gtest/gtest.h>

#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"
#include "helmdeck/routebundle/patch_tags.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// Exercises the route bundle code from the smallest piece up: finding patch tags in text, reading
// a route's cell, streaming a bundle through callbacks, and caching the tags per cell of a file.
// The last test relies on the earlier pieces together, as its expected map pairs cells with the
// tags found in their routes. Malformed input ends in one of two ways: a single route without a
// usable cell gives an empty result, while a broken bundle throws.
TEST(PatchTags, FoundAnywhereWithoutWordBoundaries) {
    // A tag counts even inside a longer token: "T700" yields T70 and "T1040" yields T104. "T105"
    // contains no known tag, and the lower-case "t65" doesn't match.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"T60 T65 T61", {"T60", "T65"}},
        {"T700", {"T70"}},
        {"T7 T6 T8 T9 T10 T1", {}},
        {"xT79y T84T90T92", {"T79", "T84", "T90", "T92"}},
        {"T104 T1040 T105", {"T104"}},
        {"TT65", {"T65"}},
        {"t65 T", {}},
    };
    for (const auto& [text, tags] : cases) EXPECT_EQ(patch_tags_in(text), tags) << text;
    EXPECT_TRUE(all_tags_in({"T70"}, "kept T700"));
    EXPECT_FALSE(all_tags_in({"T65", "T70"}, "T65 only"));
}

TEST(RouteCells, ReadTheKeyAndTheStart) {
    EXPECT_EQ(route_cell(OrderedJson::parse(R"({"profile": {"key": "A:B"}, "levelRange": {"start": 7}})")),
              (RouteCell{"A:B", 7}));
    EXPECT_EQ(route_cell(OrderedJson::parse(R"({"profile": {"key": "A:B"}, "levelRange": [12, 17]})")),
              (RouteCell{"A:B", 12}));
    // A profile that is no object, a key that is no string, a fractional start and a route that is
    // an array all give no cell, without throwing.
    for (const char* bad : {R"({"profile": "A:B", "levelRange": {"start": 7}})", R"({"profile": {"key": 5}})",
                            R"({"profile": {"key": "A:B"}, "levelRange": {"start": 7.5}})", R"([])"})
        EXPECT_FALSE(route_cell(OrderedJson::parse(bad))) << bad;
    // The argument must be the exact lower level of a band; 23 starts none and gives no index.
    EXPECT_EQ(band_index_of_lo(26), 6);
    EXPECT_FALSE(band_index_of_lo(23));
    EXPECT_EQ(action_quest(OrderedJson::parse(R"({"completionCondition": {"questId": 9}})")), 9);
}

TEST(BundleStream, VisitsMembersInOrderAndRoutesOneByOne) {
    std::vector<std::string> seen;
    BundleVisitor v;
    v.member = [&](const std::string& key, OrderedJson&& value) { seen.push_back(key + "=" + value.dump()); };
    v.routes_begin = [&] { seen.push_back("routes"); };
    v.route = [&](OrderedJson&& route, std::string_view raw) { seen.push_back(route.dump() + "|" + std::string(raw)); };
    // The input has a byte order mark, an escaped key that must arrive as "aA", and brackets
    // inside a string that must not end the array. Each route comes parsed and as source text,
    // hence {"k":1} beside {"k": 1}.
    visit_bundle_text("\xEF\xBB\xBF { \"a\\u0041\" : [1, {\"x\": \"]}\"}], \"routes\": [ {\"k\": 1} ,{}], \"z\": null }\n", v);
    EXPECT_EQ(seen, (std::vector<std::string>{R"(aA=[1,{"x":"]}"}])", "routes", R"({"k":1}|{"k": 1})", "{}|{}", "z=null"}));
}

TEST(BundleStream, RefusesWhatIsNoBundle) {
    std::string deep = R"({"routes": [)";
    for (int i = 0; i < 200; ++i) deep += "[";
    // Besides broken JSON this covers well-formed text that is still no bundle: routes missing,
    // given twice, not an array, or holding something other than objects.
    const std::vector<std::string> cases = {
        "", "[]", "{}", R"({"routes": {}})", R"({"routes": [1]})", R"({"routes": [{}], "routes": []})",
        R"({"routes": [{]})", R"({"routes": []} x)", R"({"routes": [{"a": "unterminated}]})", R"({"a": tru, "routes": []})",
        deep, R"({"routes": [{"a": [}]})", R"({"routes": [] "b": 1})",
    };
    for (const std::string& text : cases) EXPECT_THROW(read_bundle_text(text), RouteBundleError) << text;
}

TEST(PatchCellCache, ReadsAgainOnlyWhenTheFileChanged) {
    ScratchDir dir;
    // The second tag is written with JSON escapes, so T70 is found only if the text is decoded
    // first. The third route has no tag and gets no entry.
    const auto file = dir.write("b.json", R"({"routes": [{"profile": {"key": "A:B"}, "levelRange": {"start": 1}, "n": "T65"},
        {"profile": {"key": "A:B"}, "levelRange": {"start": 7}, "n": "T\u0037\u0030"}, {"profile": {"key": "A:B"}, "levelRange": {"start": 12}}]})");
    PatchCellCache cache;
    const auto first = cache.cells(file);
    EXPECT_EQ(*first, (PatchCells{{{"A:B", 1}, {"T65"}}, {{"A:B", 7}, {"T70"}}}));
    EXPECT_EQ(cache.cells(file), first);
    dir.write("b.json", R"({"routes": [{"profile": {"key": "A:B"}, "levelRange": {"start": 1}, "n": "T104 and more text"}]})");
    // The cell at level 7 has to be gone: a changed file replaces the earlier result and isn't
    // merged into it.
    EXPECT_EQ(*cache.cells(file), (PatchCells{{{"A:B", 1}, {"T104"}}}));
    std::filesystem::remove(file);
    // An earlier result isn't served once the file can't be read.
    EXPECT_THROW(cache.cells(file), IoError);
}

}  // namespace
}  // namespace helmdeck
