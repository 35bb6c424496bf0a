// Map markers of the quest-site import: pins of saved pages, their roles by
// identity only, statuses, pasted coordinates and landing in the fields.
#include <gtest/gtest.h>

#include "helmdeck/questsite/coord_text.hpp"
#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/marker_fields.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/support/file_io.hpp"

using namespace helmdeck;

namespace {

// Map 9999 is absent on purpose: the tests below use it to get UNKNOWN_ZONE.
const MarkerMaps KNOWN = std::set<std::int64_t>{947, 1413, 1440};

std::string fixture(const char* name) {
    return read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "questsite" / name);
}

// The kind and id in the link are what give a start or end its identity; the header decides which
// of the two the row describes.
std::string row(const char* header, const char* kind, int id, const char* name) {
    return std::string("<tr><th>") + header + "</th><td><a href=\"https://www.wowhead.com/zozezod/" + kind + "=" +
           std::to_string(id) + "\">" + name + "</a></td></tr>";
}

// A quest page whose start is NPC 3412 and whose end is `end_npc`.
std::string quest_page(int end_npc, const std::string& scripts, const std::string& extra = "") {
    // Passing 3412 as `end_npc` makes one NPC both start and end. `extra` lands between the table
    // and the script, where the cases put a map control.
    return "<html><head><title>Q - Quest - Zozezod</title></head><body><table>" +
           row("Start", "npc", 3412, "Ruga Ragetotem") + row("End", "npc", end_npc, "Onu") + "</table>" + extra +
           "<script>" + scripts + "</script></body></html>";
}

// The first pin has a link that names its entity, the second has none. The point 60, 70 on map 947
// is repeated by the literal block in the merge test, so that the two copies can meet.
const char* DATA_947_1440 =
    R"(var g_mapperData = {"947": [{"coords": [[60, 70]], "url": "/zozezod/npc=3616", "name": "<b>Onu</b>"}],)"
    R"( "1440": [{"coords": [[61.6, 20.2]]}]};)";

}  // namespace

// The same map point can appear in a script literal and in the data block. The two copies must
// become one pin that keeps what either knows, or the page would yield duplicates with and without
// an entity.
TEST(MapperBlocks, LiteralAndDataBlocksMergeIntoOnePinPerPoint) {
    const std::string doc = std::string(R"(new Mapper ( {"zone": "947", coords: [[60, 70], [1e2, 5]], floor: 2, )"
                                        R"(name: '<i>Mulgore</i>'} ) )") +
                            DATA_947_1440;
    // The literal mixes quoted and bare keys, has spaces around its brackets and writes one
    // coordinate as 1e2, which is read as 100. Markup in names is stripped.
    const std::vector<PinBlock> blocks = extract_mapper_blocks(doc);
    // Both copies of zone 947 fold into the first block, and zone 1440 from the data makes the
    // second.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].zone, 947);
    EXPECT_EQ(blocks[0].floor, 2);
    EXPECT_EQ(blocks[0].name, "Mulgore");
    ASSERT_EQ(blocks[0].pins.size(), 2u);
    ASSERT_TRUE(blocks[0].pins[0].entity) << "the literal pin takes the data copy's entity";
    EXPECT_EQ(blocks[0].pins[0].entity->entityId, 3616);
    EXPECT_EQ(blocks[0].pins[0].entity->name, "Onu");
    // The client is taken from the link's path, here "/zozezod/npc=3616".
    EXPECT_EQ(blocks[0].pins[0].entity->client, "zozezod");
    EXPECT_DOUBLE_EQ(blocks[0].pins[1].x, 100.0);
    EXPECT_EQ(blocks[1].zone, 1440);
    EXPECT_EQ(blocks[1].coords.size(), 1u);
}

// Reading is strict and silent: a script that cannot be read, or a pair that is not two finite
// numbers, gives no pin and no error.
TEST(MapperBlocks, BadScriptsYieldNoPins) {
    // The rules differ by source: bare keys are fine in a Mapper literal but not in the data
    // block. 1e400 overflows a double and is dropped with its pair, which leaves that block
    // without pins.
    const std::vector<std::string> none{
        "g_mapperData = {1440: [{coords: [[1, 2]]}]};",                // not strict JSON
        R"(g_mapperData = {"1440": [{"coords": [[1, 2]]}] )",          // never closes
        R"(g_mapperData = {"1440": [{"coords": [["a", 2], [3]]}]})",   // no pair of numbers
        "new Mapper({zone: 1440, coords: [[., 2], [1e400, 3]]})",      // number-like, no number
        "new Mapper({coords: [[1, 2]]})",                              // no zone
        "new Mapper({zone: 5, coords: [[1, 2]]",                       // unbalanced
        "g_mapperData = " + std::string(100, '{') + R"("1": 1)" + std::string(100, '}'),  // too deep
    };
    for (const std::string& doc : none) EXPECT_TRUE(extract_mapper_blocks(doc).empty()) << doc;
    // A brace inside a string does not end the object; an escaped quote does not end the string.
    const auto blocks = extract_mapper_blocks(R"(g_mapperData = {"1440": [{"name": "a}\"}", "coords": [[1, 2]]}]})");
    ASSERT_EQ(blocks.size(), 1u);
    // Had the brace in "a}\"}" closed the object, the coordinates after it would have been lost.
    EXPECT_EQ(blocks[0].pins.size(), 1u);
}

TEST(PageFacts, ClientEntityStateAndBuild) {
    // Host and path are matched regardless of case, and a "/TBC/" path counts as the classic
    // client.
    EXPECT_EQ(page_client(R"(<a href="https://WWW.wowhead.com/TBC/npc=1">)"), "classic");
    EXPECT_EQ(page_client("x dataEnv=8 y"), "zozezod");
    EXPECT_EQ(page_client("nothing"), "unknown");

    const auto npc = page_entity(fixture("npc_3412.html"));
    ASSERT_TRUE(npc);
    EXPECT_EQ(npc->entityType, "NPC");
    EXPECT_EQ(npc->entityId, 3412);
    EXPECT_EQ(npc->name, "Ruga Ragetotem");
    EXPECT_EQ(npc->client, "zozezod");
    EXPECT_FALSE(page_entity(fixture("selftest_quest.html"))) << "two NPCs: no single-entity page";
    // Two mentions of the same object, one in a link and one in plain text and in different case,
    // still count as one entity. A second, different id would make the page ambiguous.
    const auto only = page_entity(R"(<a href="//www.wowhead.com/classic/Object=77/x">a</a> www.wowhead.com/classic/object=77)");
    ASSERT_TRUE(only);
    EXPECT_EQ(only->entityType, "OBJECT");

    // A selected control counts when its own text names a role; surrounding spaces are ignored.
    EXPECT_EQ(page_map_state(R"(<div class="tab-selected"> Turn in </div>)"), "TURNIN");
    // The word "on" counts after a hyphen, as in "true-on", but not inside a longer word such as
    // "button" below.
    EXPECT_EQ(page_map_state(R"(<button aria-selected="true-on">See start</button>)"), "PICKUP");
    EXPECT_FALSE(page_map_state(R"(<abbr class="selected">Start</abbr>)")) << "only whole tag names";
    EXPECT_FALSE(page_map_state(R"(<span class="button">Start</span>)")) << "only whole tokens";
    EXPECT_EQ(page_map_state(R"(<span class="selected">Start <b>x</b></span>)"), "PICKUP") << "text up to the next tag";
    EXPECT_FALSE(page_map_state(R"(<li class="on">)" + std::string(61, ' ') + "x" + std::string(60, 'y') + "<"));

    EXPECT_EQ(page_build("x dataEnv = 8&y"), "8");
    EXPECT_EQ(page_build("a?build=11507&z"), "11507");
    EXPECT_EQ(page_build(R"(data-build="40618")"), "40618");
    // The seven-digit number is passed over, not cut to a shorter one, and the search goes on to
    // 4321. Two digits, as in the next check, are too few.
    EXPECT_EQ(page_build("Build: 1234567 Build:4321"), "4321");
    EXPECT_FALSE(page_build("build=12"));
}

// A pin gets a role from the entity it links to, from its own label or from the selected map
// control. When these disagree or fit both ends, the role stays empty and the note says why, so a
// person decides.
TEST(QuestMarkers, RolesComeFromIdentityOnly) {
    struct Case {
        std::string name;
        std::string doc;
        // Roles, statuses and notes run parallel: entry i of each describes marker i.
        std::vector<std::optional<std::string>> roles;
        std::vector<std::string> statuses;
        std::vector<std::string> notes;
    };
    const std::string generic = "generic quest-page pin — role unassigned";
    const std::string stale =
        "map control's selected state looks stale (pin set matches the other role) — assign manually";
    // The start is NPC 3412 in each case. Status and role are separate: the classic pin is a
    // PICKUP by identity and still CLASSIC_ONLY. Zero counts as out of range, as 100.5 does. In
    // the stale case the control says turn-in while the one identified pin is the start NPC, so
    // the control is not believed for the pin without an entity.
    const std::vector<Case> cases{
        {"generic literal pins",
         quest_page(3413, "new Mapper({zone: 1440, coords: [[61.6,20.2],[61.0,21.0]]})"),
         {std::nullopt, std::nullopt},
         {"EVIDENCE", "EVIDENCE"},
         {generic, generic}},
        {"the end NPC's pin is a turn-in, the generic pin stays unassigned",
         quest_page(3616, DATA_947_1440),
         {"TURNIN", std::nullopt},
         {"NEEDS_REVIEW", "EVIDENCE"},
         {"role by entity match", generic}},
        {"classic, unknown zone and out of range",
         quest_page(3413, R"(g_mapperData = {"1440": [{"coords": [[5, 5]], "url": "/classic/npc=3412"}],)"
                          R"( "9999": [{"coords": [[5, 5]]}], "947": [{"coords": [[0, 5], [100.5, 5]]}]};)"),
         {"PICKUP", std::nullopt, std::nullopt, std::nullopt},
         {"CLASSIC_ONLY", "UNKNOWN_ZONE", "OUT_OF_RANGE", "OUT_OF_RANGE"},
         {"role by entity match", generic, generic, generic}},
        {"a label that disagrees with the entity",
         quest_page(3616, R"(g_mapperData = {"947": [{"coords": [[5, 5]], "url": "/zozezod/npc=3616", "point": " Start "}]};)"),
         {std::nullopt},
         {"EVIDENCE"},
         {"entity says TURNIN but pin labelled PICKUP — assign manually"}},
        {"the selected control names the role of pins without entity",
         quest_page(3616, R"(g_mapperData = {"947": [{"coords": [[5, 5]]}, {"coords": [[6, 6]], "url": "/zozezod/npc=3616"}]};)",
                    R"(<a class="map-tab selected">Turn in</a>)"),
         {"TURNIN", "TURNIN"},
         {"NEEDS_REVIEW", "NEEDS_REVIEW"},
         {"role from mapper pin label/selected map control", "role by entity match"}},
        {"a stale control: pins belong to the start",
         quest_page(3616, R"(g_mapperData = {"947": [{"coords": [[5, 5]]}, {"coords": [[6, 6]], "url": "/zozezod/npc=3412"}]};)",
                    R"(<a class="map-tab selected">Turn in</a>)"),
         {std::nullopt, "PICKUP"},
         {"EVIDENCE", "NEEDS_REVIEW"},
         {stale, "role by entity match"}},
        {"an entity that is both start and end",
         quest_page(3412, R"(g_mapperData = {"947": [{"coords": [[5, 5]], "url": "/zozezod/npc=3412"}]};)"),
         {std::nullopt},
         {"EVIDENCE"},
         {"entity matches both START and END — assign manually"}},
    };
    for (const Case& c : cases) {
        const std::vector<LocationMarker> markers = quest_markers(c.doc, 5, std::string("page.html"), "html-quest", KNOWN);
        // This must stop the test on a mismatch, since the loop below indexes the expected vectors
        // by marker.
        ASSERT_EQ(markers.size(), c.roles.size()) << c.name;
        for (std::size_t i = 0; i < markers.size(); ++i) {
            EXPECT_EQ(markers[i].role, c.roles[i]) << c.name << " #" << i;
            EXPECT_EQ(markers[i].verificationStatus, c.statuses[i]) << c.name << " #" << i;
            EXPECT_EQ(markers[i].notes, c.notes[i]) << c.name << " #" << i;
            EXPECT_EQ(markers[i].sourceURL, "page.html");
        }
    }
}

// An NPC page cannot tell whether its NPC starts or ends the quest, so its markers begin without a
// role. `suggest_roles` fills it in later by comparing the entity id with the staged pickup and
// turn-in.
TEST(EntityMarkers, SpawnPinsTakeTheirRoleFromTheStagedEndpoints) {
    const std::string npc = fixture("npc_3412.html");
    std::vector<LocationMarker> markers = entity_markers(npc, 5, std::string("npc.html"), "html-entity", KNOWN);
    ASSERT_EQ(markers.size(), 2u);
    for (const LocationMarker& m : markers) {
        EXPECT_EQ(m.entityName, "Ruga Ragetotem");
        EXPECT_EQ(m.clientBuild, "zozezod");
        EXPECT_EQ(m.uiMapId, 1440);
        EXPECT_FALSE(m.role);
        EXPECT_EQ(m.notes, "spawn pin on NPC 3412 page");
    }
    EXPECT_DOUBLE_EQ(*markers[1].xPct, 55.5);
    // The quest page names two NPCs, so there is no single entity to give its pins to.
    EXPECT_TRUE(entity_markers(fixture("selftest_quest.html"), 5, std::nullopt).empty());

    StagedImport staged = empty_staged_import(5);
    // The slot holds identity without coordinates; the id alone is enough for the match.
    staged.fields.pickup = StagedSlot{"NPC", 3412, "Ruga", std::nullopt, std::nullopt, std::nullopt};
    // The markers are passed as const references, so the originals stay without a role and can
    // serve the second import below.
    for (const LocationMarker& m : markers) add_marker(staged, m);
    suggest_roles(staged);
    for (const LocationMarker& m : *staged.markers) {
        EXPECT_EQ(m.role, "PICKUP");
        EXPECT_EQ(m.verificationStatus, "NEEDS_REVIEW");
        EXPECT_EQ(m.notes, "spawn pin on NPC 3412 page [role suggested by entity match]");
    }
    StagedImport both = empty_staged_import(5);
    // Both slots carry id 3412 and a blank type. The id fits both ends, so no role may be picked,
    // and the note is extended with the reason.
    both.fields.pickup = both.fields.turnin = StagedSlot{"", 3412, "", std::nullopt, std::nullopt, std::nullopt};
    for (const LocationMarker& m : markers) add_marker(both, m);
    suggest_roles(both);
    EXPECT_FALSE((*both.markers)[0].role);
    EXPECT_EQ((*both.markers)[0].notes,
              "spawn pin on NPC 3412 page [entity matches both START and END — assign manually]");
}

// One source is changed step by step, so each check depends on the settings made above it; moving
// a line changes what the later ones test.
TEST(Markers, ValidationTable) {
    MarkerSource source;
    source.known_maps = KNOWN;
    source.ui_map = 1440;
    EXPECT_EQ(build_marker(1, "PICKUP", 50, 50, source).verificationStatus, "MANUAL");
    EXPECT_EQ(build_marker(1, "PICKUP", 50, 50, source).confidence, "medium");
    EXPECT_EQ(build_marker(1, "PICKUP", std::nullopt, 50, source).verificationStatus, "OUT_OF_RANGE");
    // NaN fails every ordered comparison, so a range test written the wrong way round would let it
    // through.
    EXPECT_EQ(build_marker(1, "PICKUP", std::nan(""), 50, source).verificationStatus, "OUT_OF_RANGE");
    // An unknown role is dropped, not stored, and quest id 0 becomes an absent id.
    EXPECT_FALSE(build_marker(0, "SIDEWAYS", 50, 50, source).role);
    EXPECT_FALSE(build_marker(0, "SIDEWAYS", 50, 50, source).qid);
    source.source_kind = "html-quest";
    // With an HTML source a marker without a role is mere evidence; the same point with a role
    // would need review.
    EXPECT_EQ(build_marker(1, std::nullopt, 50, 50, source).verificationStatus, "EVIDENCE");
    source.ui_map = 9999;
    EXPECT_EQ(build_marker(1, "PICKUP", 50, 50, source).verificationStatus, "UNKNOWN_ZONE");
    // Without a list of known maps the zone check does not apply, so map 9999 passes and the
    // marker ends as NEEDS_REVIEW.
    source.known_maps.reset();
    EXPECT_EQ(build_marker(1, "PICKUP", 50, 50, source).verificationStatus, "NEEDS_REVIEW");
    source.client = "";
    EXPECT_EQ(build_marker(1, "PICKUP", 50, 50, source).clientBuild, "unknown");
}

// One bad segment rejects the whole text, as "40.2, 30.1" followed by "X=1 Y=2" shows: the good
// first point is not returned.
TEST(CoordText, PastedPointsAreAllOrNothing) {
    struct Case {
        std::string text;
        std::vector<std::pair<double, double>> points;
        std::string error;
    };
    // Newlines and semicolons part the points, and empty segments are skipped. Exponents are not
    // accepted, so "1e400" is unparseable, while 400 plain nines parse to infinity and fail the
    // range check. The quoted text in an error is cut at 40 characters.
    const std::vector<Case> cases{
        {"40.2, 30.1\n41/31", {{40.2, 30.1}, {41, 31}}, ""},
        {"[40.2, 30.1]; x=1 y=2 ;; x:3,y:4", {{40.2, 30.1}, {1, 2}, {3, 4}}, ""},
        {"  7 8  ", {{7, 8}}, ""},
        {"0, 50", {}, "out of range: 0.0, 50.0"},
        {"50, 100.5", {}, "out of range: 50.0, 100.5"},
        {"abc", {}, "unparseable: abc"},
        {"40.2, 30.1\nX=1 Y=2", {}, "unparseable: X=1 Y=2"},
        {"1e400, 5", {}, "unparseable: 1e400, 5"},
        {"-5, 5", {}, "unparseable: -5, 5"},
        {"5,,5", {}, "unparseable: 5,,5"},
        {std::string(400, '9') + ", 5", {}, "out of range: inf, 5.0"},
        {std::string(50, 'z'), {}, "unparseable: " + std::string(40, 'z')},
        {"", {}, "empty"},
        {" ;\n; ", {}, "no coordinates found"},
    };
    for (const Case& c : cases) {
        const CoordText got = parse_coord_text(c.text);
        EXPECT_EQ(got.error, c.error) << c.text;
        EXPECT_EQ(got.points, c.points) << c.text;
    }
}

// For each target a single selected marker wins; with none selected, a lone usable marker is
// taken. Several candidates at the same level land nothing.
TEST(MarkerFields, OnlyOneUnambiguousUsableMarkerLands) {
    MarkerSource source;
    source.ui_map = 1440;
    // The source is captured by reference, so it must outlive the lambda and any change to it
    // would reach later markers.
    const auto marker = [&source](const char* role, double x, double y, bool selected,
                                  std::optional<std::int64_t> objective = std::nullopt) {
        LocationMarker m = build_marker(5, role, x, y, source);
        m.selected = selected;
        m.objectiveIndex = objective;
        return m;
    };
    StagedImport s = empty_staged_import(5);
    // One objective exists, so index 0 has a place to land and the marker for index 2 has none.
    s.fields.objectives = std::vector<StagedObjective>{StagedObjective{"Kill", std::nullopt, std::nullopt, std::nullopt}};
    add_marker(s, marker("PICKUP", 61.6, 20.2, false));
    add_marker(s, marker("PICKUP", 10, 10, false));
    add_marker(s, marker("TURNIN", 30, 40, true));
    add_marker(s, marker("TURNIN", 31, 41, true));
    add_marker(s, marker("OBJECTIVE", 12.34567, 50, false, 0));
    add_marker(s, marker("OBJECTIVE", 1, 1, false, 2));
    // This second marker for objective 0 is not usable because of its status, so it does not make
    // the first one ambiguous.
    LocationMarker unknown = marker("OBJECTIVE", 2, 2, false, 0);
    unknown.verificationStatus = "UNKNOWN_ZONE";
    add_marker(s, unknown);
    EXPECT_EQ(markers_to_fields(s), std::vector<std::string>{"objective[0].xy"});
    EXPECT_FALSE(s.fields.pickup) << "two unselected pickups: nothing lands";
    EXPECT_FALSE(s.fields.turnin) << "two selected turn-ins: nothing lands";
    // 12.34567 percent becomes 0.1234567 and is rounded to four decimals, 0.1235.
    EXPECT_DOUBLE_EQ(*(*s.fields.objectives)[0].x, 0.1235);
    EXPECT_EQ(s.supported, std::vector<std::string>{"objective[0].xy"});

    (*s.markers)[0].selected = true;
    (*s.markers)[3].selected = false;
    // Now one pickup is selected and one turn-in is left selected, so both land. The returned list
    // follows field order, while `supported` further down keeps its old entry first and gains no
    // duplicate.
    EXPECT_EQ(markers_to_fields(s), (std::vector<std::string>{"pickup.xy", "turnin.xy", "objective[0].xy"}));
    EXPECT_DOUBLE_EQ(*s.fields.pickup->x, 0.616);
    EXPECT_DOUBLE_EQ(*s.fields.pickup->y, 0.202);
    EXPECT_EQ(s.fields.pickup->mapID, 1440);
    // Landing creates the missing pickup slot from the position alone; no entity is made up for
    // it.
    EXPECT_EQ(s.fields.pickup->entityId, std::nullopt);
    EXPECT_DOUBLE_EQ(*s.fields.turnin->x, 0.3);
    EXPECT_EQ(s.supported, (std::vector<std::string>{"objective[0].xy", "pickup.xy", "turnin.xy"}));
}
