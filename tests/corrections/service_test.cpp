/*
 * Exercises CorrectionService against a small game data snapshot and a correction store in a
 * scratch directory. A correction enters through a store operation, and only an approved one
 * alters what the resolver, sides_for, objectives_for and approved_pins return; a side without a
 * usable place leaves the canonical one standing. The remaining tests cover map names, zone
 * lookup, validation and the text of a diff. The fixture gives each test a new directory and
 * store, so no correction carries over.
 */
#include <gtest/gtest.h>

#include "helmdeck/corrections/correction_service.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

CanonicalEndpoint canonical(std::int64_t map, double x, double y, std::string entity, std::string name) {
    CanonicalEndpoint e;
    e.mapID = map;
    e.x = x;
    e.y = y;
    e.entity = std::move(entity);
    e.name = std::move(name);
    e.confidence = "A";
    e.families = {"wh"};
    return e;
}

// A small canonical world: quest 100 has both sides, 200 only a pickup,
// 300 none; zone names include a rename of 2521.
GameDataPtr world(bool rename_zephras = false) {
    auto snap = std::make_shared<GameDataSnapshot>();
    snap->zones.u2n.add_first(1411, "Durotar");
    snap->zones.u2n.add_first(1413, "The Barrens");
    if (rename_zephras) snap->zones.u2n.add_first(2521, "Isle of Zephras");
    snap->zones.u2n.add_first(5000, "Custom Deep");
    // Area 14 is the zoneId of quest 100, so this entry is what leads its zone lookup to map 1411.
    snap->zones.a2u[14] = 1411;
    // Runs after the names are added, since a name added later would have no entry. Keys are
    // case-folded, which lets "the barrens" find 1413.
    for (const auto& [id, name] : snap->zones.u2n.ordered()) snap->zone_to_map[fold_case(name)] = id;
    snap->endpoints[100] = {canonical(1411, 0.1, 0.2, "NPC:1", "Gornek"), canonical(1411, 0.3, 0.4, "NPC:2", "Rezlak")};
    snap->endpoints[200] = {canonical(1413, 0.5, 0.5, "OBJECT:9", "Chest"), std::nullopt};
    CatalogRecord q;
    q.id = 100;
    q.name = "Your Place in the World";
    q.zoneId = 14;
    q.fields = OrderedJson{{"name", q.name}};
    snap->catalog[100] = q;
    return snap;
}

// Leaves the status alone; the store operation that takes the record decides it.
QuestCorrection make_correction(QuestId qid, Json pickup, Json turnin, Json objectives = Json::array()) {
    QuestCorrection r = QuestCorrection::blank(qid);
    r.set_pickup(std::move(pickup));
    r.set_turnin(std::move(turnin));
    r.set_objectives(std::move(objectives));
    return r;
}

const Json full_pickup = make_endpoint("NPC", 7, "Thrall", 1413, 0.52, 0.31);
// Names an entity but no place, so even when approved it does not replace the canonical side.
const Json no_coords_turnin = make_endpoint("NPC", 8, "Named but unplaced", std::nullopt, std::nullopt, std::nullopt);

class CorrectionServiceTest : public ::testing::Test {
protected:
    // Declared before service, whose initializer uses it, and destroyed after it.
    ScratchDir dir;
    GameDataPtr gd = world();
    CorrectionService service{dir / "state/quest_corrections.json"};
};

}  // namespace

TEST_F(CorrectionServiceTest, OnlyApprovedCorrectionsReachTheResolver) {
    const auto resolve = service.resolver(gd);
    struct Case {
        const char* what;
        QuestId qid;
        std::string_view op;  // empty: no correction
        Json pickup, turnin;
        std::optional<std::string> pickup_entity;  // expected
        std::optional<std::string> turnin_entity;
        std::optional<std::size_t> objectives;
    };
    // Before approval the objectives are absent; after it they are an empty list, size 0, because
    // the correction speaks for them even when it lists none. Quest 200 has no canonical turn-in
    // to fall back on, so an unplaced one leaves that side empty.
    const Case cases[] = {
        {"no correction", 100, "", {}, {}, "NPC:1", "NPC:2", std::nullopt},
        {"draft with coordinates", 100, correction::OP_SAVE_DRAFT, full_pickup, full_pickup, "NPC:1", "NPC:2",
         std::nullopt},
        {"rejected", 100, correction::OP_REJECT, full_pickup, full_pickup, "NPC:1", "NPC:2", std::nullopt},
        {"needs evidence", 100, correction::OP_NEEDS_EVIDENCE, full_pickup, full_pickup, "NPC:1", "NPC:2",
         std::nullopt},
        {"approved pickup, unplaced turn-in", 100, correction::OP_APPROVE, full_pickup, no_coords_turnin, "NPC:7",
         "NPC:2", 0},
        {"approved where the canonical data has no turn-in", 200, correction::OP_APPROVE, full_pickup,
         no_coords_turnin, "NPC:7", std::nullopt, 0},
        {"approved for a quest without canonical endpoints", 300, correction::OP_APPROVE, full_pickup,
         empty_endpoint(), "NPC:7", std::nullopt, 0},
    };
    // The loop first takes back the previous case's change, so a case begins with no correction in
    // the store.
    for (const Case& c : cases) {
        while (service.store().can_undo()) service.store().undo();
        if (c.op == correction::OP_SAVE_DRAFT) service.store().save_draft(make_correction(c.qid, c.pickup, c.turnin));
        if (c.op == correction::OP_REJECT) service.store().reject(make_correction(c.qid, c.pickup, c.turnin), "u");
        if (c.op == correction::OP_NEEDS_EVIDENCE)
            service.store().needs_evidence(make_correction(c.qid, c.pickup, c.turnin), "u");
        if (c.op == correction::OP_APPROVE) service.store().approve(make_correction(c.qid, c.pickup, c.turnin), "u");

        const EffectiveEndpoints e = resolve(c.qid);  // made before the change: still sees it
        EXPECT_EQ(e.pickup ? std::optional(e.pickup->entity) : std::nullopt, c.pickup_entity) << c.what;
        EXPECT_EQ(e.turnin ? std::optional(e.turnin->entity) : std::nullopt, c.turnin_entity) << c.what;
        EXPECT_EQ(e.objectives ? std::optional(e.objectives->size()) : std::nullopt, c.objectives) << c.what;
        const EndpointPair sides = service.sides_for(c.qid, gd);
        EXPECT_EQ(sides.pickup, e.pickup) << c.what;
        EXPECT_EQ(sides.turnin, e.turnin) << c.what;
    }
    // The last approval, in canonical shape.
    const EffectiveEndpoints e = resolve(300);
    // The loop undoes at the start of a case, not at the end, so the approval for quest 300 is
    // still in the store.
    EXPECT_EQ(e.pickup->mapID, 1413);
    EXPECT_EQ(e.pickup->x, 0.52);
    EXPECT_EQ(e.pickup->y, 0.31);
    EXPECT_EQ(e.pickup->name, "Thrall");
    EXPECT_EQ(e.pickup->confidence, "USER_APPROVED");
    EXPECT_TRUE(e.pickup->families.empty());
}

TEST_F(CorrectionServiceTest, ApprovedObjectivesAndPins) {
    service.store().approve(make_correction(100, full_pickup, empty_endpoint(),
                                       Json::array({make_objective("boars", 1411, 0.2, 0.3),
                                                    make_objective("", std::nullopt, std::nullopt, std::nullopt)})),
                            "u");
    // Stays a draft, so quest 200 must show neither objectives nor a pin further down.
    service.store().save_draft(make_correction(200, full_pickup, full_pickup, Json::array({make_objective("x", 1, .1, .1)})));
    const auto objectives = service.objectives_for(100);
    ASSERT_TRUE(objectives);
    ASSERT_EQ(objectives->size(), 2u);
    EXPECT_EQ((*objectives)[0], (ObjectivePoint{1411, 0.2, 0.3, "boars", "USER_APPROVED"}));
    // An objective without coordinates stays in the list and keeps its place.
    EXPECT_FALSE((*objectives)[1].has_coords());
    EXPECT_FALSE(service.objectives_for(200));

    const auto pins = service.approved_pins(gd);
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins.at(100).pickup->entity, "NPC:7");
    EXPECT_EQ(pins.at(100).turnin->entity, "NPC:2");  // the canonical side is kept
}

TEST_F(CorrectionServiceTest, MapChoicesAndKnownMaps) {
    const auto choices = service.map_choices(gd);
    EXPECT_EQ(choices.size(), 19u + 51u + 1u + 1u);  // 1411 and 1413 are renamed, not added
    const auto label_of = [](const std::vector<MapChoice>& list, std::int64_t id) {
        for (const MapChoice& c : list)
            if (c.map_id == id) return c.label;
        return std::string();
    };
    EXPECT_EQ(label_of(choices, 1413), "The Barrens  (1413)");
    EXPECT_EQ(label_of(choices, 2521), "Zephras Isle  (2521)");
    // A name in the snapshot wins over the built-in one: the same map 2521 changes its label once
    // the snapshot names it.
    EXPECT_EQ(label_of(service.map_choices(world(true)), 2521), "Isle of Zephras  (2521)");
    EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end(), [](const MapChoice& a, const MapChoice& b) {
        return fold_case(a.label) < fold_case(b.label);
    }));
    EXPECT_EQ(choices.front().label, "Ahn'Qiraj  (947)");

    const std::set<long long> known = service.known_map_ids(gd);
    // 5000 comes from the snapshot, so the known maps are not a fixed list.
    for (const long long id : {35LL, 1411LL, 1461LL, 2521LL, 5000LL}) EXPECT_TRUE(known.count(id)) << id;
    EXPECT_FALSE(known.count(9999));
}

TEST_F(CorrectionServiceTest, QuestZoneAndValidation) {
    EXPECT_EQ(service.quest_map_id(100, std::nullopt, gd), 1411);  // area 14 -> Durotar
    EXPECT_EQ(service.quest_map_id(200, std::nullopt, gd), std::nullopt);  // no catalogue record
    CatalogRecord candidate;
    candidate.zone = "the barrens";
    // The candidate's zone takes precedence over the catalogue record, which would give 1411.
    EXPECT_EQ(service.quest_map_id(100, candidate, gd), 1413);
    EXPECT_EQ(service.quest_map_id(100, CatalogRecord{}, gd), std::nullopt);  // an empty record counts as given

    QuestCorrection r = make_correction(100, make_endpoint("NPC", 1, "x", 1413, 0.5, 0.5),
                                   make_endpoint("NPC", 1, "x", 9999, 0.5, 0.5));
    // With no candidate the catalogue supplies the zone, 1411. The pickup on 1413 is a known map
    // outside it, a warning; 9999 is not known at all, an error.
    const CorrectionValidation v = service.validate(r, std::nullopt, gd);
    EXPECT_EQ(v.errors, (std::vector<std::string>{"turnin:ERR_UNKNOWN_MAP:9999"}));
    EXPECT_EQ(v.warnings, (std::vector<std::string>{"pickup:WARN_ZONE_MISMATCH:1413"}));
    EXPECT_THROW(service.validate(r), ValueError);  // no snapshot and no game data to refresh
}

TEST_F(CorrectionServiceTest, DiffLines) {
    QuestCorrection r = make_correction(100, full_pickup, empty_endpoint(),
                                   Json::array({make_objective("boars", 1411, 0.2, 0.3),
                                                make_objective("", std::nullopt, std::nullopt, std::nullopt)}));
    // Coordinates are printed with four decimals, 0.52 as 0.5200, and the shipped side adds its
    // confidence in brackets. An empty turn-in shows as a dash, an objective without text as "?"
    // and one without a map as UNKNOWN. No source or note line appears, as both are unset.
    EXPECT_EQ(service.diff_lines(r, gd), (std::vector<std::string>{
        "pickup:    NPC:1 “Gornek” map 1411 @ 0.1000,0.2000  [A]  ->  NPC:7 “Thrall” map 1413 @ 0.5200,0.3100",
        "objective: (no objective pins in shipped data)  ->  2 node(s)",
        "           1. boars — map 1411 @ 0.2000,0.3000",
        "           2. ? — UNKNOWN",
        "turn-in:   NPC:2 “Rezlak” map 1411 @ 0.3000,0.4000  [A]  ->  —",
    }));
    r = make_correction(300, empty_endpoint(), empty_endpoint());
    r.set_source_url("https://example.org/q").set_note("seen in game");
    const auto lines = service.diff_lines(r, gd);
    // Three lines for pickup, objective and turn-in, plus one each for the source and the note.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "pickup:    —  ->  —");
    EXPECT_EQ(lines[3], "source:    https://example.org/q");
    EXPECT_EQ(lines[4], "note:      seen in game");
}
