// Building the coverage index from bundles: what is collected, the error
// texts of malformed bundles, and that chunking and whitespace do not matter.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "coverage_test_support.hpp"
#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"

using namespace helmdeck;
using coverage_test::write_text;

namespace {

// Start and end are pasted in as raw JSON, so a caller can pass text, a real or a boolean as a
// level. The body holds further members without a leading comma, which is added here when the body
// is not empty.
std::string route(const std::string& key, const std::string& start, const std::string& end,
                  const std::string& body = "") {
    return "{\"profile\":{\"key\":\"" + key + "\"},\"levelRange\":{\"start\":" + start +
           ",\"end\":" + end + "}" + (body.empty() ? "" : "," + body) + "}";
}

std::string bundle_of(const std::vector<std::string>& routes) {
    std::string text = "{\"meta\":{\"note\":\"x\"},\"routes\":[";
    for (std::size_t i = 0; i < routes.size(); ++i) text += (i ? "," : "") + routes[i];
    return text + "]}";
}

using Expected = std::map<std::string, std::map<std::string, std::set<std::int64_t>>>;

// Sets and maps drop the order, so this form compares content alone; the order of profiles and
// bands has to be tested separately.
Expected as_map(const CoverageIndex& index) {
    Expected out;
    for (const auto& p : index.coverage) {
        for (const auto& b : p.bands) out[p.key][b.label].insert(b.qids.begin(), b.qids.end());
    }
    return out;
}

// The index worked out independently: the whole document parsed at once and
// every integer "questId" found by walking it.
void walk_qids(const nlohmann::json& v, std::set<std::int64_t>& out) {
    if (v.is_object()) {
        for (const auto& [k, child] : v.items()) {
            // nlohmann counts signed and unsigned integers here but not booleans, reals or
            // strings, which is the rule expected of the index. The walk then goes on into the
            // child whatever its name.
            if (k == "questId" && child.is_number_integer()) out.insert(child.get<std::int64_t>());
            walk_qids(child, out);
        }
    } else if (v.is_array()) {
        for (const auto& child : v) walk_qids(child, out);
    }
}

// Requires well-formed bundles with numeric levels: at() throws on a missing member and get<int>()
// on text.
Expected expected_from_whole_document(const std::filesystem::path& file) {
    const auto doc = nlohmann::json::parse(coverage_test::read_text(file));
    Expected out;
    for (const auto& r : doc.at("routes")) {
        const std::string band = std::to_string(r.at("levelRange").at("start").get<int>()) + "-" +
                                 std::to_string(r.at("levelRange").at("end").get<int>());
        // Indexing creates the profile and band even when the route has no ids, and routes that
        // share both add to the same set.
        walk_qids(r, out[r.at("profile").at("key").get<std::string>()][band]);
    }
    return out;
}

}  // namespace

TEST(CoverageBuild, MalformedBundlesFailWithTheirTextAndWriteNoCache) {
    BundleReaderLimits tiny;
    // The profile and the levelRange name already take more than 40 bytes, so the route in the
    // size case passes the limit, and with 16-byte chunks it does so over several reads.
    tiny.max_object = 40;
    tiny.chunk_size = 16;
    const struct {
        const char* name;
        std::string text;
        std::string reason;
        BundleReaderLimits limits = {};
    } cases[] = {
        {"empty routes", "{\"routes\": [ ]}", "no route sections found in bundle"},
        {"no routes key", "{\"sections\": [" + route("HUMAN:MAGE", "1", "7") + "]}",
         "no route sections found in bundle"},
        {"routes not an array", "{\"routes\": {\"a\": 1}}", "no route sections found in bundle"},
        {"number in array", "{\"routes\": [ 5 ]}", "unexpected token in routes array: '5'"},
        {"text after an object", "{\"routes\": [" + route("HUMAN:MAGE", "1", "7") + ", \"x\"]}",
         "unexpected token in routes array: '\"'"},
        {"non-ASCII token", "{\"routes\": [\xC3\xA9]}", "unexpected token in routes array: '\xC3\xA9'"},
        {"truncated object", "{\"routes\": [{\"profile\": {\"key\": \"HUM", "unparseable route object"},
        {"balanced but invalid", "{\"routes\": [{\"profile\": }]}", "unparseable route object"},
        {"trailing comma", bundle_of({"{\"a\":1,}"}), "unparseable route object"},
        {"leading zero", bundle_of({"{\"a\":01}"}), "unparseable route object"},
        {"bad escape", bundle_of({"{\"a\":\"\\q\"}"}), "unparseable route object"},
        {"line break inside a string", bundle_of({"{\"a\":\"x\ny\"}"}), "unparseable route object"},
        {"missing colon", bundle_of({"{\"a\" 1}"}), "unparseable route object"},
        {"array closed by a brace", bundle_of({"{\"a\":[1}"}), "unparseable route object"},
        {"object over the size limit",
         bundle_of({route("HUMAN:MAGE", "1", "7", "\"steps\":[{\"questId\":1},{\"questId\":2}]")}),
         "unparseable route object", tiny},
        {"second route without levelRange",
         bundle_of({route("HUMAN:MAGE", "1", "7"), "{\"profile\":{\"key\":\"ORC:MAGE\"}}"}),
         "incomplete route 2: missing member levelRange"},
        {"no profile", bundle_of({"{\"levelRange\":{\"start\":1,\"end\":7}}"}),
         "incomplete route 1: missing member profile"},
        {"profile without key", bundle_of({"{\"profile\":{},\"levelRange\":{\"start\":1,\"end\":7}}"}),
         "incomplete route 1: missing member profile.key"},
        {"missing end", bundle_of({"{\"profile\":{\"key\":\"A:B\"},\"levelRange\":{\"start\":1}}"}),
         "incomplete route 1: missing member levelRange.end"},
        {"level text not a number", bundle_of({route("HUMAN:MAGE", "\"x7\"", "9")}),
         "incomplete route 1: levelRange.start is not an integer: 'x7'"},
        {"real level", bundle_of({route("HUMAN:MAGE", "1", "7.5")}),
         "incomplete route 1: levelRange.end is not an integer: 7.5"},
        {"boolean level", bundle_of({route("HUMAN:MAGE", "true", "7")}),
         "incomplete route 1: levelRange.start is not an integer: true"},
        {"empty key", bundle_of({route("", "1", "7")}), "incomplete route 1: missing profile key"},
    };
    for (const auto& c : cases) {
        // A new directory for each case, so a cache file from an earlier one cannot affect the
        // check at the end.
        ScratchDir dir;
        const auto bundle = dir / "v3_route_sections.json";
        const auto cache_file = dir / "state" / "official_coverage_cache.json";
        write_text(bundle, c.text);
        CoverageIndexCache cache(bundle, cache_file, {c.limits, {}});
        // The cache does not let the build error out; it returns an index with ok false and the
        // error text behind a fixed prefix.
        const CoverageIndex& index = cache.coverage();
        EXPECT_FALSE(index.ok) << c.name;
        EXPECT_EQ(index.reason.value_or(""), "coverage index failed: " + c.reason) << c.name;
        EXPECT_TRUE(index.coverage.empty()) << c.name;
        // Holds also when the first route was good and the second incomplete: nothing of a failed
        // build is kept.
        EXPECT_EQ(index.sections, 0) << c.name;
        // Nothing is written on failure, so a failed result is not stored for a later run.
        EXPECT_FALSE(std::filesystem::exists(cache_file)) << c.name;
    }
}

TEST(CoverageBuild, CollectsIntegerQuestIdsAtAnyDepthAndMergesBands) {
    ScratchDir dir;
    const auto bundle = dir / "b.json";
    // The text level " 7 " is trimmed and read as 7, so the first and third routes share the band
    // 7-12. The first gives 30, 20, 10 and 12 from different depths, while true, "11" and 1.5 are
    // passed over. The third repeats 20 and adds 3. The fourth has bytes in its name that are not
    // valid UTF-8 and still yields 4. In the last, the escapes decode to profile, ORC:SHAMAN and
    // questId, so 6 joins 5.
    write_text(bundle,
               bundle_of({
                   route("HUMAN:MAGE", "\" 7 \"", "12",
                         "\"questId\":30,\"steps\":[{\"questId\":20,\"completion\":{\"all\":[{\"questId\":10}]}},"
                         "{\"questId\":true},{\"questId\":\"11\"},{\"questId\":1.5},[{\"questId\":12}]]"),
                   route("ORC:SHAMAN", "1", "7", "\"steps\":[{\"questId\":5}]"),
                   route("HUMAN:MAGE", "7", "12", "\"steps\":[{\"questId\":20},{\"questId\":3}]"),
                   route("HUMAN:MAGE", "1", "7", "\"name\":\"Zo\xEB \xFF\",\"steps\":[{\"questId\":4}]"),
                   // Escaped names, reals and the non-finite numbers a writer may emit.
                   "{\"pro\\u0066ile\":{\"key\":\"ORC\\u003aSHAMAN\"},\"levelRange\":{\"start\":1,\"end\":7},"
                   "\"x\":NaN,\"y\":-Infinity,\"z\":[1.5e3,-0.25],\"quest\\u0049d\":6}",
               }));
    const CoverageIndex index = build_coverage_index(bundle);
    ASSERT_TRUE(index.ok);
    // Sections count the routes read, not the two profiles they merge into.
    EXPECT_EQ(index.sections, 5);
    ASSERT_EQ(index.coverage.size(), 2u);
    EXPECT_EQ(index.coverage[0].key, "HUMAN:MAGE");  // first-seen order
    ASSERT_EQ(index.coverage[0].bands.size(), 2u);
    // Bands keep the order in which they were first seen, so 7-12 stands before 1-7, while the ids
    // inside a band are sorted and without repeats.
    EXPECT_EQ(index.coverage[0].bands[0].label, "7-12");
    EXPECT_EQ(index.coverage[0].bands[0].qids, (std::vector<std::int64_t>{3, 10, 12, 20, 30}));
    EXPECT_EQ(index.coverage[0].bands[1].label, "1-7");
    EXPECT_EQ(index.coverage[0].bands[1].qids, (std::vector<std::int64_t>{4}));
    EXPECT_EQ(index.coverage[1].bands[0].qids, (std::vector<std::int64_t>{5, 6}));
    EXPECT_EQ(index.size, std::filesystem::file_size(bundle));
    EXPECT_EQ(index.source, bundle.string());
}

TEST(CoverageBuild, FileEndingInsideTheArrayKeepsTheObjectsRead) {
    ScratchDir dir;
    const auto bundle = dir / "b.json";
    // The text stops after the comma, with the array still open. Whole objects read up to then
    // count, whereas a file that ends inside an object fails, as "truncated object" in the table
    // above shows.
    write_text(bundle, "{\"routes\": [" + route("HUMAN:MAGE", "1", "7", "\"questId\":9") + ",\n ");
    const CoverageIndex index = build_coverage_index(bundle);
    EXPECT_EQ(index.sections, 1);
    EXPECT_EQ(as_map(index), (Expected{{"HUMAN:MAGE", {{"1-7", {9}}}}}));
}

TEST(CoverageBuild, PrettyAndOneLineBundlesGiveTheSameIndexAtAnyChunkSize) {
    ScratchDir dir;
    const auto pretty = dir / "pretty.json";
    const auto line = dir / "line.json";
    const std::string gen = coverage_test::fixturegen() + " bundle ";
    // Both files come from the same route count and seed and differ in format alone. ASSERT stops
    // the test here because everything below reads these files.
    ASSERT_EQ(coverage_test::run(gen + pretty.string() + " --routes 40 --seed 7 --format pretty"), 0);
    ASSERT_EQ(coverage_test::run(gen + line.string() + " --routes 40 --seed 7 --format line"), 0);
    const Expected expected = expected_from_whole_document(line);
    // Confirms that the two files hold the same content before any difference is put down to the
    // reader.
    ASSERT_EQ(expected, expected_from_whole_document(pretty));

    // Small chunks make objects, and the "routes" key itself, straddle chunk
    // boundaries; a small drop limit makes the window drop consumed text.
    const struct {
        std::size_t chunk, drop;
    } limits[] = {{1, 8388608}, {7, 100}, {64, 1}, {4096, 5000}, {1048576, 8388608}};
    // Chunk size 1 splits every token longer than a byte, and a drop limit of 1 makes the window
    // discard text almost as soon as it is consumed. The last pair uses large values for both. All
    // five must give the index worked out from the whole document.
    for (const auto& l : limits) {
        BundleReaderLimits limit;
        limit.chunk_size = l.chunk;
        limit.drop_consumed = l.drop;
        for (const auto& file : {pretty, line}) {
            const CoverageIndex index = build_coverage_index(file, limit);
            EXPECT_EQ(index.sections, 40) << file << " chunk " << l.chunk;
            EXPECT_EQ(as_map(index), expected) << file << " chunk " << l.chunk;
        }
    }
    // Same order of profiles and bands too.
    const auto a = build_coverage_index(pretty), b = build_coverage_index(line);
    // The sizes are asserted first because the loops run over the counts of a and use the same
    // positions in b.
    ASSERT_EQ(a.coverage.size(), b.coverage.size());
    for (std::size_t i = 0; i < a.coverage.size(); ++i) {
        EXPECT_EQ(a.coverage[i].key, b.coverage[i].key);
        ASSERT_EQ(a.coverage[i].bands.size(), b.coverage[i].bands.size());
        for (std::size_t j = 0; j < a.coverage[i].bands.size(); ++j) {
            EXPECT_EQ(a.coverage[i].bands[j].label, b.coverage[i].bands[j].label);
        }
    }
}
