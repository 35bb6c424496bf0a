/*
 * Follows location evidence through its stages: ev_points checks raw points, cluster_pts joins
 * near ones, rank_clusters orders the groups and waypoint turns one group into an exported place.
 * Each stage is tested alone on points made with at(), whose defaults give one provider, family
 * and map, so a test names just what differs. The last test covers where the correction records
 * are loaded from.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "helmdeck/playable/waypoint_cluster.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck::playable {
namespace {

ExportPoint at(double x, double y = 0.4, std::int64_t map = 1440, std::string provider = "questiedb",
               std::string family = "questie") {
    ExportPoint p;
    p.provider = std::move(provider);
    p.family = std::move(family);
    p.uiMapID = map;
    p.x = x;
    p.y = y;
    return p;
}

std::vector<std::size_t> sizes(const std::vector<Cluster>& clusters) {
    std::vector<std::size_t> out;
    for (const auto& c : clusters) out.push_back(c.size());
    return out;
}

TEST(Clustering, DistanceAloneDecides) {
    // The tolerance lies between 0.0149 and 0.0151. In the chain the ends are 0.02 apart, too far
    // to join directly, and meet through the point in the middle. The pair around 0.03 is 0.001
    // apart and must join even if a grid puts the points in different cells. Clusters follow their
    // first member, so 0.905 joins the one opened by 0.9.
    const struct {
        const char* name;
        std::vector<ExportPoint> points;
        std::vector<std::size_t> expected;
    } cases[] = {
        {"within tolerance", {at(0.5), at(0.5149)}, {2}},
        {"just beyond", {at(0.5), at(0.5151)}, {1, 1}},
        {"either side of a cell boundary", {at(0.0295), at(0.0305)}, {2}},
        {"a chain joins its far ends", {at(0.50), at(0.51), at(0.52)}, {3}},
        {"two maps never join", {at(0.5, 0.4, 1440), at(0.5, 0.4, 1411)}, {1, 1}},
        {"order of first points", {at(0.9), at(0.1), at(0.905)}, {2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizes(cluster_pts(c.points)), c.expected);
    }
}

TEST(Clustering, EvidencePointsOutsideTheMapLoseTheirPlace) {
    std::vector<verification::EvidencePoint> ev(4);
    for (auto& e : ev) {
        e.provider = "questiedb";
        e.family = "questie";
        e.mapID = 1440;
    }
    ev[0].x = 0.0, ev[0].y = 0.4;  // 0 is a legal coordinate
    ev[1].x = 1.2, ev[1].y = 0.4;
    // Without a map the coordinates mean nothing, so this point cannot be clustered either.
    ev[2].x = 0.3, ev[2].y = 0.4, ev[2].mapID.reset();
    // Comparisons with NaN are false, so a check for values below 0 or above 1 would let this one
    // through.
    ev[3].x = std::nan(""), ev[3].y = 0.2;
    const auto points = ev_points(ev);
    // Rejected points stay in the list without a place; clustering then passes them over, which
    // leaves one cluster holding the first point.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_FALSE(points[1].uiMapID);
    EXPECT_FALSE(points[1].x);
    EXPECT_FALSE(points[3].uiMapID);
    EXPECT_EQ(sizes(cluster_pts(points)), std::vector<std::size_t>{1});
}

TEST(Waypoint, ConfidenceSubtypeAndSources) {
    auto client_named = at(0.5, 0.4, 1440, "owner_client", "client");
    client_named.entityId = 42;
    client_named.entityKind = "NPC";
    auto client_bare = at(0.5, 0.4, 1440, "owner_client", "client");
    // A client point confirms the place only when it names an entity. Without a name it counts as
    // one more family, which gives corroboration.
    EXPECT_EQ(waypoint(1, "START", {at(0.5), client_named}, 0, std::nullopt).confidence, "CLIENT_CONFIRMED");
    EXPECT_EQ(waypoint(1, "START", {at(0.5), client_bare}, 0, std::nullopt).confidence, "CROSS_FAMILY_CORROBORATED");
    // Three providers of the same family are still one voice, since families are counted and not
    // providers.
    EXPECT_EQ(waypoint(1, "START", {at(0.5), at(0.5, 0.4, 1440, "markers"), at(0.5, 0.4, 1440, "everythingquests")}, 0,
                       std::nullopt)
                  .confidence,
              "SOURCE_REFERENCE");

    auto item = at(0.51);
    item.entityId = 7;
    item.entityKind = "ITEM";
    const auto w = waypoint(9, "START", {at(0.5), item}, 2, std::nullopt);
    EXPECT_EQ(w.subtype, "ITEM");
    EXPECT_EQ(w.positionKind, "START_ITEM");
    EXPECT_EQ(w.x, 0.51);  // the named point's own place, not an average
    EXPECT_EQ(waypoint(9, "END", {at(0.5)}, 0, std::nullopt).positionKind, "END_AREA");
    // The cluster holds eight copies of one point, while the list of sources stops at six.
    const auto area = waypoint(9, "OBJECTIVE_AREA", Cluster(8, at(0.5)), 0, 3);
    EXPECT_EQ(area.positionKind, "OBJECTIVE_AREA");
    EXPECT_TRUE(area.soft);
    EXPECT_EQ(area.sources.size(), 6u);
    EXPECT_EQ(area.sources[0].license, "MIT (Questie/QuestieDB upstream)");
}

TEST(Ranking, ClientFamiliesNamesThenSize) {
    // A single client point has to beat three agreeing families.
    const Cluster one_family_client = {at(0.1, 0.1, 1440, "owner_client", "client")};
    const Cluster three_families = {at(0.2), at(0.2, 0.4, 1440, "everythingquests", "att"),
                                    at(0.2, 0.4, 1440, "wowforever_builds", "builds")};
    auto named = at(0.3, 0.4, 1440, "everythingquests", "att");
    named.entityId = 5;
    const Cluster two_named = {at(0.3), named};
    const Cluster two_plain = {at(0.4), at(0.4, 0.4, 1440, "everythingquests", "att")};
    const Cluster two_plain_again = {at(0.6), at(0.6, 0.4, 1440, "everythingquests", "att")};
    // The input order differs from the expected one, so the leading three have to move. The x
    // value tells the clusters apart afterwards. The two plain ones are equal in all that is
    // ranked, so the sort has to be stable.
    const auto ranked = rank_clusters({two_plain, two_named, three_families, one_family_client, two_plain_again});
    EXPECT_EQ(ranked[0][0].x, 0.1);
    EXPECT_EQ(ranked[1][0].x, 0.2);
    EXPECT_EQ(ranked[2][0].x, 0.3);
    EXPECT_EQ(ranked[3][0].x, 0.4);  // full ties keep their order
    EXPECT_EQ(ranked[4][0].x, 0.6);
}

TEST(FallbackRecords, OffMeansNoneEvenWithAFile) {
    ScratchDir dir;
    dir.write("coord_fallback.json", R"({"formatVersion":"hk31-coord-fallback-v1","records":{"5":{"roles":{}}}})");
    // The first argument selects the source: false switches corrections off, an empty choice takes
    // the usual file from the folder, a path names the file itself and makes the folder
    // irrelevant, and a JSON value is used as it is.
    EXPECT_TRUE(load_fallback_records(false, dir.path()).empty());
    EXPECT_TRUE(load_fallback_records(std::monostate{}, dir.path()).contains("5"));
    EXPECT_TRUE(load_fallback_records(dir.path() / "coord_fallback.json", "/nonexistent").contains("5"));
    const OrderedJson given{{"9", OrderedJson::object()}};
    // Records handed over directly need no format version, unlike the content of the file above,
    // which carries one.
    EXPECT_EQ(load_fallback_records(given, dir.path()), given);
}

}  // namespace
}  // namespace helmdeck::playable
