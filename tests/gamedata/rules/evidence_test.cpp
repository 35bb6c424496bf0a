/*
 * Checks how location pins from several source families are weighed against each other. Pairwise
 * tests cover agreement, conflict and entity compatibility, and cluster_consensus turns a list of
 * pins into a status, a representative pin and the group behind it. Agreement and conflict are not
 * opposites: pins can lie too far apart to agree and still be too close to conflict. A last test
 * fixes the JSON form in which a pin is stored.
 */
#include <gtest/gtest.h>

#include "helmdeck/gamedata/evidence.hpp"
#include "helmdeck/support/errors.hpp"

using namespace helmdeck;

namespace {

// The provider is made different from the family, so a mix-up of the two fields would show.
Pin at(const std::string& family, long long map, double x, double y, std::optional<std::string> entity = {}) {
    Pin p;
    p.provider = family + "-provider";
    p.family = family;
    p.entity = std::move(entity);
    p.mapID = map;
    p.x = x;
    p.y = y;
    return p;
}

// A pin that names an entity but has no map or coordinates, so it cannot take part in location
// checks.
Pin entity_only(const std::string& family, const std::string& entity) {
    Pin p;
    p.provider = family;
    p.family = family;
    p.entity = entity;
    return p;
}

// An empty pin_family means that no representative is expected, and all is the expected size of
// the returned group, not of the input.
struct ConsensusCase {
    const char* what;
    std::vector<Pin> pins;
    std::string status;
    std::vector<std::string> families;
    std::optional<std::string> pin_family;  // family of the representative pin
    std::size_t all;
};

TEST(ClusterConsensus, Verdicts) {
    // Distance is judged per axis: a shift of 0.03 on both axes still agrees, although the
    // diagonal is about 0.042, while 0.04 on one axis does not. At 0.04 the pins neither agree nor
    // conflict, which leaves SINGLE_REFERENCE; at 0.06 they conflict. The exact case starts at 0.0
    // because a difference such as 0.53 - 0.50 would be rounded. Families come back sorted, while
    // the representative follows input order, hence B in that case.
    const ConsensusCase cases[] = {
        {"one family twice", {at("A", 1, 0.5, 0.5), at("A", 1, 0.5, 0.5)}, "SINGLE_REFERENCE", {"A"}, "A", 2},
        {"0.02 apart", {at("A", 1, 0.50, 0.50), at("B", 1, 0.52, 0.50)}, "CONSENSUS", {"A", "B"}, "A", 2},
        {"exactly the tolerance", {at("B", 1, 0.0, 0.0), at("A", 1, 0.03, 0.03)}, "CONSENSUS", {"A", "B"}, "B", 2},
        {"0.04 apart", {at("A", 1, 0.50, 0.50), at("B", 1, 0.54, 0.50)}, "SINGLE_REFERENCE", {"A", "B"}, "A", 2},
        {"0.06 apart", {at("A", 1, 0.50, 0.50), at("B", 1, 0.50, 0.56)}, "CONFLICT", {"A", "B"}, std::nullopt, 2},
        {"different maps", {at("A", 1, 0.5, 0.5), at("B", 2, 0.5, 0.5)}, "CONFLICT", {"A", "B"}, std::nullopt, 2},
        {"same entity type", {at("A", 1, 0.5, 0.5, "NPC:1"), at("B", 1, 0.5, 0.5, "NPC:2")}, "CONSENSUS", {"A", "B"}, "A", 2},
        {"other entity type", {at("A", 1, 0.5, 0.5, "NPC:1"), at("B", 1, 0.5, 0.5, "OBJECT:2")}, "SINGLE_REFERENCE", {"A", "B"}, "A", 2},
        {"C far from agreeing A and B", {at("C", 1, 0.7, 0.5), at("A", 1, 0.5, 0.5), at("B", 1, 0.51, 0.5)},
         "CONSENSUS", {"A", "B"}, "A", 2},
        {"A agrees with B once, also far", {at("A", 1, 0.9, 0.9), at("A", 1, 0.5, 0.5), at("B", 1, 0.5, 0.51)},
         "CONSENSUS", {"A", "B"}, "A", 2},
        {"entity only", {entity_only("A", "NPC:1"), entity_only("B", "NPC:1")}, "NONE", {}, std::nullopt, 0},
        {"no pins", {}, "NONE", {}, std::nullopt, 0},
        {"entity-only ignored beside one located", {entity_only("A", "NPC:1"), at("B", 3, 0.1, 0.1)},
         "SINGLE_REFERENCE", {"B"}, "B", 1},
        {"larger later group wins", {at("A", 1, 0.1, 0.1), at("B", 1, 0.11, 0.1), at("C", 1, 0.8, 0.8),
                                     at("D", 1, 0.8, 0.81), at("E", 1, 0.81, 0.8)},
         "CONSENSUS", {"C", "D", "E"}, "C", 3},
    };
    for (const auto& c : cases) {
        const auto r = cluster_consensus(c.pins);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.families, c.families) << c.what;
        EXPECT_EQ(r.pin.has_value(), c.pin_family.has_value()) << c.what;
        // Both sides are tested first, so a mismatch already reported above does not dereference
        // an empty optional.
        if (r.pin && c.pin_family) EXPECT_EQ(r.pin->family, *c.pin_family) << c.what;
        EXPECT_EQ(r.all.size(), c.all) << c.what;
    }
}

TEST(ClusterConsensus, RepresentativeIsTheGroupsFirstPinAndAllIsTheGroup) {
    const std::vector<Pin> pins = {at("A", 1, 0.9, 0.9), at("A", 1, 0.5, 0.5), at("B", 1, 0.5, 0.51),
                                   at("C", 1, 0.2, 0.2)};
    const auto r = cluster_consensus(pins);
    ASSERT_EQ(r.status, "CONSENSUS");
    // The first pin is also of family A but agrees with no other family, so it is neither the
    // representative nor part of the group.
    EXPECT_EQ(*r.pin, pins[1]);
    EXPECT_EQ(r.all, (std::vector<Pin>{pins[1], pins[2]}));
}

TEST(Pins, AgreementConflictAndEntities) {
    // A missing or empty entity is compatible with anything; otherwise the part before the colon
    // must match and the number is ignored.
    EXPECT_TRUE(entity_compat(std::nullopt, "NPC:1"));
    EXPECT_TRUE(entity_compat(std::string(""), "OBJECT:1"));
    EXPECT_TRUE(entity_compat("ITEM:4", "ITEM:9"));
    EXPECT_FALSE(entity_compat("ITEM:4", "NPC:4"));
    // Incompatible entities alone are no conflict.
    EXPECT_FALSE(pins_conflict(at("A", 1, 0.5, 0.5, "NPC:1"), at("B", 1, 0.5, 0.5, "OBJECT:1")));
    // Without coordinates there is nothing to compare, so such pins neither agree nor conflict,
    // even when they name the same entity.
    EXPECT_FALSE(pins_agree(entity_only("A", "NPC:1"), entity_only("B", "NPC:1")));
    EXPECT_FALSE(pins_conflict(entity_only("A", "NPC:1"), at("B", 9, 0.5, 0.5)));
    EXPECT_EQ(entity_only("A", "NPC:12").entity_type(), "NPC");
    EXPECT_EQ(Pin{}.entity_type(), std::nullopt);
}

TEST(Pins, StoredObjectRoundTrip) {
    Pin p = at("questie", 1429, 0.4123, 0.6, "NPC:197");
    p.entityName = "Marshal McBride";
    const auto json = pin_to_json(p);
    // Comparing the dumped text fixes the order of the fields as well as their values.
    EXPECT_EQ(json.dump(),
              R"({"provider":"questie-provider","family":"questie","entity":"NPC:197","mapID":1429,"x":0.4123,)"
              R"("y":0.6,"detail":"","entityName":"Marshal McBride"})");
    EXPECT_EQ(pin_from_json(Json::parse(json.dump())), p);
    EXPECT_EQ(pin_to_json(entity_only("a", "NPC:1"))["mapID"], nullptr);
    // A map id stored as text is refused, not converted, and so is a value that is not an object.
    EXPECT_THROW(pin_from_json(Json::parse(R"({"mapID":"12"})")), ValueError);
    EXPECT_THROW(pin_from_json(Json::array()), ValueError);
}

}  // namespace
