// The staged candidate files: exact bytes of a five-candidate pass, the
// packed endpoint rows, Lua texts that Lua reads back byte for byte, the
// candidate rows read back, and a failed write that leaves the previous set.
#include <gtest/gtest.h>

#include <algorithm>

#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

const fs::path GOLDEN = fs::path(HELMDECK_FIXTURES_DIR) / "discovery" / "golden";
// CANDIDATES_FILE is written when a run is passed along, so tests that loop over this list must
// pass one.
const char* const FIVE[] = {QUEST_DELTA_FILE, ENDPOINTS_DELTA_FILE, OVERLAY_FILE, SUMMARY_FILE, CANDIDATES_FILE};

// Any family other than "EQ" gets the marker provider and the ATT detail. x and y are fractions of
// the map, and a pin without a name keeps entityName unset rather than empty.
Pin pin(const char* family, const char* entity, std::int64_t map, double x, double y,
        std::optional<std::string> name = std::nullopt) {
    Pin p;
    p.provider = std::string(family) == "EQ" ? "everythingquests" : "zozezod_quest_markers";
    p.family = family;
    p.entity = entity;
    p.mapID = map;
    p.x = x;
    p.y = y;
    p.detail = std::string(family) == "EQ" ? "EQ start" : "ATT pin";
    p.entityName = std::move(name);
    return p;
}

// Takes the pin by value, so a caller can pass an element of pickupPins and keep the list intact.
// The two families show up as "ATT+EQ" at the end of the packed row.
EndpointSlot consensus(Pin p) {
    EndpointSlot s;
    s.status = "CONSENSUS";
    s.pin = std::move(p);
    s.families = {"ATT", "EQ"};
    s.confidence = "CANDIDATE";
    return s;
}

// An unset map is allowed and leaves the side without a packed record. The families given here do
// not reach that row either: a shipped side is packed with PHASE2 in their place.
EndpointSlot shipped(std::optional<std::int64_t> map, const char* entity, const char* name) {
    EndpointSlot s;
    s.status = "SHIPPED";
    ShippedEndpoint e;
    e.mapID = map;
    e.x = 0.25;
    e.y = 0.75;
    e.entity = entity;
    e.name = name;
    e.confidence = "SHIPPED_A";
    e.families = {"questie"};
    s.shipped = e;
    s.confidence = e.confidence;
    return s;
}

// Gives values that suit an accepted quest; callers overwrite or reset what their case needs.
CandidateRecord record(QuestId qid, const char* name, const char* decision) {
    CandidateRecord c;
    c.qid = qid;
    c.name = name;
    c.providers = {"everythingquests", "zozezod_quest_markers"};
    c.questLevel = 12;
    c.minLevel = 10;
    c.decision = decision;
    c.legalProfiles = {"ORC:WARRIOR"};
    c.targetBandIndex = 1;
    return c;
}

// Three accepted candidates, one under review and one blocked.
CandidateRun five() {
    CandidateRun run;
    // The quotes and the backslash would end or bend a Lua string if written as they are, so this
    // name tests the escaping.
    CandidateRecord a = record(10, "Sarkoth's \"Revenge\" \\ path", "ACCEPT");
    // A level of 0 is a stored value, unlike the reset level of the blocked record, and must read
    // back as 0.
    a.questLevel = 0;
    a.minLevel = 5;
    a.faction = "Horde";
    a.raceMask = HORDE_ALL;
    a.classMask = 1;
    a.maskSource = "everythingquests";
    a.specialFlags = 1;
    a.prereqEdges = {1, 2};
    a.orGroups = {{3, 4}};
    // The repeated 5 is deliberate: reading the rows back must not merge duplicates.
    a.exclusions = {5, 5};
    a.pickupPins = {pin("EQ", "NPC:31", 14, 0.41237, 0.5), pin("ATT", "NPC:31", 14, 0.42, 0.51)};
    // The slot holds a copy of the first pin, whose x of 0.41237 comes out as 0.4124 in the packed
    // row.
    a.pickup = consensus(a.pickupPins[0]);
    a.turnin = shipped(1411, "NPC:4321", "Zureetha \"Fargaze\" \\ the Seer");
    a.reasons = {"ALREADY_ROUTED"};
    a.alreadyRouted = true;
    run.accepted.push_back(a);

    // \x1e separates records inside a packed row, but a quest name is not part of one, so here it
    // must survive into the quest delta unchanged.
    CandidateRecord b = record(11, "Line\nbreak\x01 and \x1e", "ACCEPT");
    b.pickup = shipped(std::nullopt, "OBJECT:2", "Poster");  // no map: no record
    b.turnin = shipped(1413, "NPC:77", "Nazgrel \"\x1e\x1f\" \\\n\x01");
    run.accepted.push_back(b);

    // Covers the odd values: a faction that is empty but set, an entity with no number after its
    // colon, and a turn-in NPC, 78, that npcs() does not list.
    CandidateRecord c = record(12, "Drop", "ACCEPT");
    c.faction = "";
    c.pickup = consensus(pin("EQ", "ITEM:drop-location", 1411, 0.1, 0.2));
    c.turnin = consensus(pin("EQ", "NPC:78", 1411, 0.3, 0.4, "Unknown to Questie"));
    run.accepted.push_back(c);

    // The slot has a pin with full coordinates, yet its status keeps it out of the packed row,
    // which comes out empty.
    CandidateRecord r = record(20, "Under review", "REVIEW");
    r.reasons = {"PICKUP_SINGLE_REFERENCE"};
    r.pickup.status = "SINGLE_REFERENCE";
    r.pickup.pin = pin("ATT", "NPC:5", 1411, 0.5, 0.5);
    r.pickupPins = {*r.pickup.pin};
    run.review.push_back(r);

    // Resets each optional that record() filled, to check that unset values survive storage. The
    // conflicting slot names its families but has no pin.
    CandidateRecord k = record(30, "", "BLOCK");
    k.name.reset();
    k.questLevel.reset();
    k.minLevel.reset();
    k.targetBandIndex.reset();
    k.reasons = {"GATE_BEYOND_60", "MISSING_LEVEL_INFO", "MISSING_NAME", "PICKUP_COORDINATE_CONFLICT"};
    k.pickup.status = "CONFLICT";
    k.pickup.families = {"ATT", "EQ"};
    run.blocked.push_back(k);
    // The five are the 3 accepted, 1 review and 1 blocked records above.
    run.totalNew = 5;
    run.totalScanned = 9;
    return run;
}

// One NPC has no zone and the other has zone 12 with points in area 10 too, so the overlay covers
// both ways of choosing spawns.
ProviderData npcs() {
    ProviderData d;
    d.npcs[4321].name = "Zureetha";
    d.npcs[4321].spawns = {{1, {{45, 30.25}}}, {2, {{1.5, 2}, {3, 4}}}};  // no zone: every area
    d.npcs[77].name = "Nazgrel";
    d.npcs[77].zoneID = 12;
    d.npcs[77].spawns = {{10, {{5, 5}}}, {12, {{46.125, 31}}}};
    return d;
}

// One hash holds a two-byte UTF-8 letter, so the files must carry text outside ASCII through
// unchanged.
const SourceHashes HASHES{{"phase2", "0123456789abcdef"},
                          {"questiedb_zozezod", "q1"},
                          {"everythingquests", "e\xc3\xa9"},
                          {"zozezod_quest_markers", "m1"}};

// Two bare strings in braces become a JSON array, since neither is a key and value pair.
OrderedJson summary() {
    OrderedJson s = OrderedJson::object();
    s["providers"] = {"everythingquests", "phase2"};
    s["totalScanned"] = 9;
    return s;
}

// A fixed stamp keeps the golden bytes independent of the clock. If parsing failed, the check
// would be reported and the test would still run on.
stamps::TimePoint fixed_time() {
    stamps::TimePoint t;
    EXPECT_TRUE(stamps::parse_iso("2026-12-27T06:00:00Z", t));
    return t;
}

// Looks in /usr/bin alone, the same place the caller checks before running anything, and gives up
// after a minute.
ProcessResult run_lua(const std::string& program, const std::vector<std::string>& args) {
    SystemProcessRunner runner;
    ProcessRequest request;
    request.program = fs::path("/usr/bin") / program;
    request.args = args;
    request.timeout = std::chrono::milliseconds(60000);
    return runner.run(request);
}

}  // namespace

TEST(CandidateArtifacts, GoldenFiles) {
    ScratchDir dir;
    const CandidateRun run = five();
    ArtifactWriteOptions options;
    options.generated = fixed_time();
    const WrittenArtifacts written = write_artifacts(dir / "staging", run.accepted, npcs(), HASHES, summary(), &run, options);
    EXPECT_EQ(written.staging, dir / "staging");
    // Counts the accepted quests, not all five records of the run.
    EXPECT_EQ(written.overlay["questCount"], 3);
    for (const char* name : FIVE) {
        const std::string bytes = read_file(dir / "staging" / name);
        EXPECT_EQ(bytes, read_file(GOLDEN / name)) << name;
        // The JSON files end without a line break and the Lua files with one; the golden files
        // must be kept that way, as an editor that adds a final newline would break the match.
        if (std::string(name).ends_with(".json")) EXPECT_NE(bytes.back(), '\n') << name;
        else EXPECT_EQ(bytes.back(), '\n') << name;
    }
    for (const auto& entry : fs::directory_iterator(dir / "staging"))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();

    // Without the engine's result the candidate rows are not written.
    write_artifacts(dir / "four", {}, {}, {}, summary(), nullptr, options);
    EXPECT_FALSE(fs::exists(dir / "four" / CANDIDATES_FILE));
    // With no quests and no hashes the header and an empty table are still written, so loading the
    // file still defines the global.
    EXPECT_EQ(read_file(dir / "four" / QUEST_DELTA_FILE),
              "-- Phase 2 staged quest catalogue delta, generated from provider snapshots.\n"
              "-- The canonical quest.lua is never edited.\n-- Sources: {}\nWL_QDB_QuestDeltaPhase2 = {\n}\n");
    const OrderedJson overlay = OrderedJson::parse(read_file(dir / "four" / OVERLAY_FILE));
    EXPECT_EQ(overlay["questCount"], 0);
    EXPECT_EQ(overlay["npcCount"], 0);
    EXPECT_TRUE(overlay["quests"].empty() && overlay["npcs"].empty());
}

TEST(CandidateArtifacts, PackedEndpointRows) {
    const CandidateRun run = five();
    // The worked example: a consensus pickup of ATT and EQ on map 14.
    CandidateRecord only_pickup = run.accepted[0];
    // An empty slot gives no record, which leaves the pickup alone and no \x1e in the row.
    only_pickup.turnin = {};
    // The literals are split because a hex escape swallows every hex digit after it: "\x1fE" would
    // be read as one oversized character. The pin has no name, so the field after NPC:31 falls
    // back to the number 31.
    EXPECT_EQ(packed_endpoint_row(only_pickup), "p\x1f" "E\x1f" "14\x1f" "0.4124\x1f" "0.5000\x1fNPC:31\x1f" "31\x1f"
                                                "C\x1f" "ATT+EQ");
    // Consensus pickup first, then the shipped turn-in with its own name.
    EXPECT_EQ(packed_endpoint_row(run.accepted[0]),
              "p\x1f" "E\x1f" "14\x1f" "0.4124\x1f" "0.5000\x1fNPC:31\x1f" "31\x1f" "C\x1f" "ATT+EQ\x1e"
              "t\x1f" "E\x1f" "1411\x1f" "0.2500\x1f" "0.7500\x1fNPC:4321\x1fZureetha \"Fargaze\" \\ the Seer\x1f"
              "C\x1fPHASE2");
    // A shipped side without a map gives no record; separators inside a field become blanks.
    EXPECT_EQ(packed_endpoint_row(run.accepted[1]),
              "t\x1f" "E\x1f" "1413\x1f" "0.2500\x1f" "0.7500\x1fNPC:77\x1fNazgrel \"  \" \\\n\x01\x1f" "C\x1fPHASE2");
    // Quotes and backslashes gain a backslash, and control characters become three-digit decimal
    // escapes, so a newline is \010 in Lua's decimal form. The separators \x1e and \x1f stay raw.
    EXPECT_EQ(escape_packed_row("a\\b\"c\x1e\x1f\n\x01"), "a\\\\b\\\"c\x1e\x1f\\010\\001");
    EXPECT_EQ(packed_endpoint_row(run.review[0]), "");
    EXPECT_EQ(fixed4(0.41235), "0.4123");  // the double just below .41235
    // Rounding carries through all four decimals into the whole number.
    EXPECT_EQ(fixed4(0.99995), "1.0000");
}

TEST(CandidateArtifacts, LuaReadsTheTextsBack) {
    ScratchDir dir;
    const CandidateRun run = five();
    const std::string quest = emit_quest_delta_lua(run.accepted, HASHES);
    const std::string endpoints = emit_endpoints_delta_lua(run.accepted, HASHES);

    // The repository's endpoint reader takes the delta in its own form.
    const EndpointMap back = parse_runtime_endpoints_text(endpoints, "delta");
    // Quest 11 counts although it has just a turn-in; one usable side is enough for an entry.
    ASSERT_EQ(back.size(), 3u);
    // The two separators of the original name were replaced by blanks when packing, and that loss
    // is permanent. The quotes, backslash, newline and \x01 come back exactly.
    EXPECT_EQ(back.at(11).turnin->name, "Nazgrel \"  \" \\\n\x01");
    EXPECT_FALSE(back.at(11).pickup);
    EXPECT_EQ(back.at(10).pickup->families, (std::vector<std::string>{"ATT", "EQ"}));

    // Leaves the test at this point, so the reader checks above run on machines without Lua too.
    if (!fs::exists("/usr/bin/luac5.1") || !fs::exists("/usr/bin/lua5.1")) GTEST_SKIP() << "no Lua 5.1 here";
    const fs::path q = dir.write("q.lua", quest);
    const fs::path e = dir.write("e.lua", endpoints);
    for (const fs::path& f : {q, e}) {
        // -p parses without writing a compiled file, so a syntax error is pinned to one of the two
        // files before the driver loads both.
        const ProcessResult r = run_lua("luac5.1", {"-p", f.string()});
        EXPECT_EQ(r.exit_code, 0) << f << r.err;
    }
    // The names contain line breaks and control characters, so each text is closed with a NUL
    // instead. A quest without a packed row would print "-", which then fails the comparison.
    const fs::path driver = dir.write("driver.lua",
                                      "dofile(arg[1]) dofile(arg[2])\n"
                                      "for _, k in ipairs({10, 11, 12}) do\n"
                                      "  io.write(WL_QDB_QuestDeltaPhase2[k].name, '\\0')\n"
                                      "  io.write(WL_QDB_EndpointsPackedDeltaPhase2[k] or '-', '\\0')\n"
                                      "end\n");
    const ProcessResult r = run_lua("lua5.1", {driver.string(), q.string(), e.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected;
    for (const CandidateRecord& c : run.accepted) {
        // Adding the character '\0' appends one NUL; the string literal "\0" would append nothing,
        // as it counts as empty.
        expected += *c.name + '\0';
        // The unescaped row is expected here, since Lua undoes the file's escaping while loading
        // it.
        expected += packed_endpoint_row(c) + '\0';
    }
    EXPECT_EQ(r.out, expected);
}

TEST(CandidateArtifacts, CandidateRowsReadBack) {
    ScratchDir dir;
    const CandidateRun run = five();
    write_candidates(dir.path(), run, HASHES);
    const auto back = load_candidates(dir.path());
    ASSERT_TRUE(back);
    // Whole records are compared, so the empty faction, the duplicate exclusions and the unset
    // levels must all come back as they went in.
    EXPECT_EQ(back->accepted, run.accepted);
    EXPECT_EQ(back->review, run.review);
    EXPECT_EQ(back->blocked, run.blocked);
    const Json stored = Json::parse(read_file(dir / CANDIDATES_FILE));
    // pin() fills seven fields and leaves the name unset here, yet eight are stored: an unset name
    // is written, not dropped.
    EXPECT_EQ(stored["review"][0]["pickupPins"][0].size(), 8u);
    EXPECT_EQ(stored["accepted"][0]["pickup"]["pin"]["mapID"], 14);

    struct Case {
        const char* text;
        bool rows;
    };
    // The kind must match and schemaVersion must be the integer 1; "1", 1.5 and a missing version
    // are refused. Absent or null lists count as empty, but one row without a qid rejects the
    // whole file. Broken JSON gives no value instead of an exception.
    const Case cases[] = {
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES", "schemaVersion": 1})", true},
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES", "schemaVersion": 1, "accepted": null, "review": []})", true},
        {R"({"kind": "OTHER", "schemaVersion": 1})", false},
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES", "schemaVersion": "1"})", false},
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES", "schemaVersion": 1.5})", false},
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES"})", false},
        {R"({"kind": "WAYLOFT_PREPARE_CANDIDATES", "schemaVersion": 1, "accepted": [{"name": "no qid"}]})", false},
        {R"([1, 2])", false},
        {"{not json", false},
    };
    for (const Case& c : cases) {
        // Each case replaces the file of the one before, so a refusal cannot come from older
        // content.
        dir.write(CANDIDATES_FILE, c.text);
        const auto rows = load_candidates(dir.path());
        EXPECT_EQ(rows.has_value(), c.rows) << c.text;
        if (rows) EXPECT_TRUE(rows->accepted.empty() && rows->review.empty() && rows->blocked.empty()) << c.text;
    }
    EXPECT_FALSE(load_candidates(dir / "missing"));
}

TEST(CandidateArtifacts, FailedWriteKeepsThePreviousSet) {
    ScratchDir dir;
    const CandidateRun run = five();
    const fs::path staging = dir / "staging";
    write_artifacts(staging, run.accepted, npcs(), HASHES, summary(), &run);
    std::map<std::string, std::string> before;
    for (const char* name : FIVE) before[name] = read_file(staging / name);

    ArtifactWriteOptions failing;
    int writes = 0;
    // The third write throws after two have gone through, so the failure comes when part of the
    // new set is already on disk under temporary names.
    failing.io.write = [&](const fs::path& tmp, std::string_view data) {
        if (++writes == 3) throw IoError("disk full: " + tmp.string());
        write_file_atomic(tmp, data);  // stands in for the plain write
    };
    // Empty but not null, so the candidate file belongs to the failing set too. The new contents
    // differ from the old, which makes any file replaced too early show up below.
    const CandidateRun other{};
    EXPECT_THROW(write_artifacts(staging, {}, {}, {}, OrderedJson::object(), &other, failing), IoError);
    for (const char* name : FIVE) EXPECT_EQ(read_file(staging / name), before[name]) << name;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(staging)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // The exact listing also proves that no temporary file is left. It is sorted first because
    // directory order is unspecified.
    EXPECT_EQ(left, (std::vector<std::string>{"endpoints_delta_phase2.lua", "phase2_overlay.json",
                                              "prepare_candidates.json", "prepare_summary.json",
                                              "quest_delta_phase2.lua"}));
}
