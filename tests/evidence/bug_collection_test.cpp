// The bug collection: grouping and grading of the collector's records
// against the quest index and the shipped endpoints, the import with its
// report, and the review decisions attached by item key.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// Builds a located sighting, on the map of the shipped pickup unless a test names another.
Json record(const char* event, std::int64_t qid, double x, double y, std::int64_t map = 1415) {
    return Json{{"event", event}, {"questID", qid}, {"mapID", map}, {"x", x}, {"y", y}};
}

CanonicalEndpoint at(std::int64_t map, double x, double y) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    return e;
}

// An index that knows the given quests by name.
struct Index {
    // Elements of a std::map keep their address when others are added, which matters as the lookup
    // hands out pointers to them.
    std::map<std::int64_t, QuestIndexRow> rows;
    Index& known(std::int64_t qid, std::string name = "") {
        QuestIndexRow r;
        r.qid = qid;
        r.name = std::move(name);
        rows[qid] = r;
        return *this;
    }
    // The lookup captures this, so the Index has to outlive it. A null result means the quest is
    // unknown.
    QuestRowLookup lookup() const {
        return [this](std::int64_t qid) -> const QuestIndexRow* {
            auto it = rows.find(qid);
            return it == rows.end() ? nullptr : &it->second;
        };
    }
};

// Flattens each finding to one string, such as "8 QID_NOT_IN_CANONICAL_DB 2 client sightings", so
// that a comparison also checks the order of the findings.
std::vector<std::string> kinds_and_details(const std::vector<BugFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(std::to_string(f.qid) + " " + f.kind + " " + f.detail);
    return out;
}

}  // namespace

TEST(BugFindings, GradesEachRoleAgainstTheShippedSide) {
    // Quest 1 ships a pickup at (0.5, 0.5) on map 1415 and no turn-in; the cases vary only the
    // observed side.
    EndpointMap shipped;
    shipped[1].pickup = at(1415, 0.5, 0.5);
    // The distance is graded unrounded and printed with three decimals: 0.0501 is a conflict
    // although its detail reads d=0.050, while 0.049 passes.
    Json npc_record = record("GIVER", 1, 0.5501, 0.5);
    npc_record["npcID"] = 3429;
    struct Case {
        const char* what;
        std::vector<Json> records;
        std::vector<std::string> findings;
    };
    // Counted as a turn-in, this record would give NO_SHIPPED_TURNIN; the 0.100 in the result is
    // its distance from the shipped pickup.
    Json ender_detail = record("ENDER", 1, 0.6, 0.5);
    ender_detail["source"] = "QUEST_DETAIL";
    // Values above 1 are percent: 45.5 becomes 0.455, which is 0.045 from the shipped x. The value
    // 1 is not divided, or its distance would be 0.490 instead of 0.500. Of several points on the
    // shipped map the closest decides, so the one 0.01 away outweighs the one at (0.9, 0.9). When
    // no observation shares the shipped map, the first in record order is named, 1429 here and not
    // the smaller 1411.
    const Case cases[] = {
        {"0.049 away", {record("GIVER", 1, 0.549, 0.5)}, {}},
        {"0.0501 away", {npc_record}, {"1 PICKUP_COORD_CONFLICT d=0.050 npc 3429"}},
        {"the nearest point counts", {record("GIVER", 1, 0.9, 0.9), record("ACCEPT", 1, 0.51, 0.5)}, {}},
        {"percent", {record("GIVER", 1, 45.5, 50)}, {}},
        {"exactly 1 is a fraction", {record("GIVER", 1, 1, 0.5)}, {"1 PICKUP_COORD_CONFLICT d=0.500 npc None"}},
        {"no range check", {record("GIVER", 1, -3, 0.5)}, {"1 PICKUP_COORD_CONFLICT d=3.500 npc None"}},
        {"an ender at the detail window is a pickup", {ender_detail}, {"1 PICKUP_COORD_CONFLICT d=0.100 npc None"}},
        {"only other maps name the first one",
         {record("GIVER", 1, 0.5, 0.5, 1429), record("GIVER", 1, 0.5, 0.5, 1411)},
         {"1 PICKUP_DIFFERENT_MAP observed map 1429 vs shipped 1415"}},
        {"no shipped turn-in", {record("TURNIN", 1, 0.5, 0.5), record("TURNIN", 1, 0.6, 0.5)},
         {"1 NO_SHIPPED_TURNIN 2 observations, no shipped endpoint"}},
        {"objectives are not graded", {record("OBJECTIVE_PROGRESS_AT_PLAYER", 1, 0.9, 0.9)}, {}},
    };
    // Quest 1 must be known here, or the cases with two records would also give
    // QID_NOT_IN_CANONICAL_DB.
    Index index;
    index.known(1, "Wolves");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kinds_and_details(collect_findings(c.records, index.lookup(), shipped)), c.findings);
    }
}

TEST(BugFindings, UnknownQuestsTitlesAndIgnoredRecords) {
    Index index;
    index.known(5, "Index Name").known(6);
    // Quest id 0 and an id stored as text are both passed over, so neither 0 nor 9 appears in the
    // findings.
    Json zero = record("GIVER", 0, 0.5, 0.5);
    Json text = record("GIVER", 9, 0.5, 0.5);
    text["questID"] = "9";
    Json titled_b = record("OBJECTIVE_PROGRESS_AT_PLAYER", 5, 0.5, 0.5);
    titled_b["title"] = "Beta";
    Json titled_a = titled_b;
    titled_a["title"] = "Alpha";
    // A single sighting of the unknown quest 7 gives nothing, while two of quest 8 are reported.
    // LOOT has no role to grade but still counts as a sighting. Quest 6 comes before the turn-in
    // of quest 5 in the records, yet the findings are expected in order of quest id.
    const std::vector<Json> records = {zero, text, record("LOOT", 7, 0.5, 0.5), record("LOOT", 8, 0.5, 0.5),
                                       record("LOOT", 8, 0.5, 0.5), titled_b, titled_a, record("TURNIN", 6, 0.5, 0.5),
                                       record("TURNIN", 5, 0.5, 0.5)};
    const auto findings = collect_findings(records, index.lookup(), {});
    EXPECT_EQ(kinds_and_details(findings),
              (std::vector<std::string>{"5 NO_SHIPPED_TURNIN 1 observations, no shipped endpoint",
                                        "6 NO_SHIPPED_TURNIN 1 observations, no shipped endpoint",
                                        "8 QID_NOT_IN_CANONICAL_DB 2 client sightings"}));
    // Titles from the records go before the name in the index, which is "Index Name" for this
    // quest.
    EXPECT_EQ(findings[0].title, std::optional<std::string>("Alpha")) << "the first sorted title";
    // All three records of quest 5 count, the two ungraded objective ones included.
    EXPECT_EQ(findings[0].events, 3);
    EXPECT_EQ(findings[1].title, std::nullopt) << "an index row without a name gives none";
    EXPECT_EQ(findings[2].events, 2);

}

TEST(BugFindings, OnlyATextMapIdThatIsNotWholeStopsTheImport) {
    Index index;
    index.known(5);
    const struct {
        const char* what;
        // Json keeps the type of each map id, as the outcome depends on it: the text "14.5" stops
        // the import, while the number 1415.7 is cut to 1415.
        Json map;
        bool stops;
        std::size_t findings;  // a point gives NO_SHIPPED_PICKUP; no map gives nothing
    } cases[] = {
        {"a whole text", "1415", false, 1},
        {"a whole text with blanks", " 1415 ", false, 1},
        {"a text with a fraction", "14.5", true, 0},
        {"a text with an exponent", "1e3", true, 0},
        {"a word", "abc", true, 0},
        {"an empty text", "", true, 0},
        {"a number past any map id", 1e20, false, 0},
        {"a whole text past 64 bits", "99999999999999999999999", false, 0},
        {"infinity", std::numeric_limits<double>::infinity(), false, 0},
        {"a boolean", true, false, 0},
        {"a fraction cut to its whole part", 1415.7, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json r = record("GIVER", 5, 0.5, 0.5);
        r["mapID"] = c.map;
        if (c.stops) {
            EXPECT_THROW(collect_findings({r}, index.lookup(), {}), ValueError);
        } else {
            // Nothing is shipped here, so one finding means that the record gave a usable point.
            EXPECT_EQ(collect_findings({r}, index.lookup(), {}).size(), c.findings);
        }
    }
}

TEST(BugImport, AnUnreadableFileIsSaidAndKeepsTheReport) {
    ScratchDir dir;
    BugImportInputs in;
    in.review_dir = dir / "review";
    in.index = [] { return std::shared_ptr<const QuestIndex>(); };
    // A good import comes first, so that there is a report which the failing ones could damage.
    in.sv_path = dir.write("one.lua", R"(WayloftDB = { ["records"] = { { ["event"] = "GIVER", ["questID"] = 77 } } })");
    ASSERT_FALSE(run_import(in).error);
    const std::string report = read_file(in.review_dir / BUG_REPORT_NAME);
    const struct {
        const char* what;
        // The random bytes need a std::string with an explicit length: the 15 counts past the zero
        // byte in their middle, where a plain literal would end.
        std::string text;
    } cases[] = {
        {"nested 100,000 deep", "WayloftDB = " + std::string(100000, '{')},
        {"a million unclosed tables", "WayloftDB = { records = " + std::string(1000000, '{')},
        {"random bytes", std::string("\x01\x9f\xff" "records" "\x00\x7f{{}", 15)},
        {"an unterminated string", "WayloftDB = { [\"records\"] = { \"open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in.sv_path = dir.write("bad.lua", c.text);
        const BugImportResult result = run_import(in);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->starts_with("unreadable: ")) << *result.error;
        EXPECT_EQ(read_file(in.review_dir / BUG_REPORT_NAME), report);
    }
}

TEST(BugImport, WritesTheReportOrNothing) {
    ScratchDir dir;
    const auto review = dir / "helmdeck/review";
    BugImportInputs in;
    in.review_dir = review;
    in.sv_path = dir / "missing.lua";
    // Counts the calls to tell whether the index was asked for too early.
    int index_builds = 0;
    in.index = [&]() -> std::shared_ptr<const QuestIndex> {
        ++index_builds;
        return nullptr;
    };
    const BugImportResult missing = run_import(in);
    EXPECT_EQ(missing.error, std::optional<std::string>("SavedVariables not found: " + in.sv_path.string()));
    EXPECT_EQ(bug_import_json(missing), (OrderedJson{{"error", *missing.error}}));
    EXPECT_FALSE(std::filesystem::exists(review));
    EXPECT_EQ(index_builds, 0) << "the index is not built for a missing file";

    // A readable file without records is no error and still writes a report, with an empty counts
    // object.
    in.sv_path = dir.write("empty.lua", "WayloftDB = { settings = {} }");
    std::vector<std::string> lines;
    in.log = [&](const std::string& l) { lines.push_back(l); };
    const BugImportResult empty = run_import(in);
    EXPECT_FALSE(empty.error);
    EXPECT_EQ(empty.records, 0);
    EXPECT_TRUE(empty.findings.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{"beta import: " + in.sv_path.string(), "  0 evidence records"}));
    const Json report = Json::parse(read_file(review / BUG_REPORT_NAME));
    EXPECT_EQ(report, (Json{{"records", 0}, {"counts", Json::object()}, {"svPath", in.sv_path.string()},
                            {"findings", Json::array()}}));

    in.sv_path = dir.write("one.lua", R"(WayloftDB = { ["betaEvidence"] = { ["records"] = {
        { ["event"] = "GIVER", ["questID"] = 77, ["mapID"] = 1415, ["x"] = 50, ["y"] = 50 },
        { ["event"] = "TURNIN", ["questID"] = 77, ["title"] = "Änderung", ["mapID"] = 1415, ["x"] = 50, ["y"] = 50 },
    } } })");
    const BugImportResult two = run_import(in);
    // Quest 77 is unknown with two sightings, and neither its pickup nor its turn-in is shipped,
    // which makes three findings.
    ASSERT_EQ(two.findings.size(), 3u);
    EXPECT_EQ(two.counts, (std::vector<std::pair<std::string, long long>>{{"REVIEW", 3}}));
    const std::string text = read_file(review / BUG_REPORT_NAME);
    EXPECT_NE(text.find("Änderung"), std::string::npos) << "non-ASCII kept";
    // Position 0 pins the order of the first keys and the indent of two, which matter to the
    // written text but not to its parsed values.
    EXPECT_EQ(text.find("{\n  \"records\": 2,\n  \"counts\""), 0u) << text.substr(0, 80);
    EXPECT_FALSE(std::filesystem::exists(review / BUG_STATE_NAME)) << "the review state is not touched";
}

TEST(BugReview, DecisionsAttachByItemKey) {
    ScratchDir dir;
    const auto review = dir / "helmdeck/review";
    BugFinding f;
    f.qid = 42;
    f.kind = "PICKUP_COORD_CONFLICT";
    f.detail = "d=0.080 npc 3429 and a detail long enough to be cut off here";
    // The key is the kind, the quest id and the first 40 characters of the detail, joined by
    // colons.
    EXPECT_EQ(item_key(f), "PICKUP_COORD_CONFLICT:42:d=0.080 npc 3429 and a detail long enoug");

    // No file exists yet, so loading gives an empty state rather than an error.
    Json state = load_state(review);
    EXPECT_EQ(state, (Json{{"kind", "WAYLOFT_BUG_REVIEW"}, {"items", Json::object()}}));
    EXPECT_EQ(decision_status(state, f), "NEW");
    set_decision(state, f, "ACK", "seen it");
    set_decision(state, f, "REJECTED");
    // The later decision replaces the whole entry, so the note "seen it" is gone as well.
    EXPECT_EQ(state["items"][item_key(f)],
              (Json{{"status", "REJECTED"}, {"note", ""}, {"kind", f.kind}, {"qid", 42}, {"detail", f.detail}}));
    EXPECT_THROW(set_decision(state, f, "MAYBE"), std::invalid_argument);
    save_state(state, review);
    EXPECT_EQ(load_state(review), state);
    EXPECT_FALSE(std::filesystem::exists(review / "bug_review.tmp"));

    // The same finding after a later import keeps its decision; a changed distance is a new finding.
    BugFinding again = f;
    // The two details differ only after character 40, so both give the same key.
    again.detail = "d=0.080 npc 3429 and a detail long enough to be cut off elsewhere";
    EXPECT_EQ(decision_status(load_state(review), again), "REJECTED");
    BugFinding moved = f;
    moved.detail = "d=0.090 npc 3429";
    EXPECT_EQ(decision_status(load_state(review), moved), "NEW");

    // A foreign kind is read as it stands; a damaged file is a fresh state.
    dir.write("helmdeck/review/bug_review.json", R"({"kind": "OTHER", "items": {}})");
    EXPECT_EQ(load_state(review)["kind"], "OTHER");
    dir.write("helmdeck/review/bug_review.json", "{ not json");
    EXPECT_EQ(load_state(review)["kind"], "WAYLOFT_BUG_REVIEW");
    // An items value that is no object does not stop a decision from being stored and found again.
    Json odd = Json{{"kind", "X"}, {"items", 3}};
    set_decision(odd, f, "ACK");
    EXPECT_EQ(decision_status(odd, f), "ACK");
}
