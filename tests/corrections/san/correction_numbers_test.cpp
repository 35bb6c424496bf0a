// Correction records whose numbers no 64-bit integer holds, read from the
// store file into the effective endpoints by the sanitized core: the map id
// reads as absent, with no cast of the out-of-range value.

#include <gtest/gtest.h>

#include <filesystem>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

TEST(CorrectionNumbers, AStoredMapIdBeyondSixtyFourBitsReadsAsNoMap) {
    const ScratchDir scratch;
    const auto file = CorrectionStore::default_path(scratch.path() / "state");
    for (const char* map : {"1e300", "-1e300", "9223372036854775808.0", "18446744073709551615", "1.5"}) {
        scratch.write("state/quest_corrections.json",
                      std::string(R"({"kind":"WAYLOFT_QUEST_CORRECTIONS","schemaVersion":1,"revisions":[],)") +
                          R"("records":{"1413":{"qid":1413,"status":"APPROVED","rev":1,)" +
                          R"("pickup":{"mapID":)" + map + R"(,"x":0.5,"y":0.25,"entityType":"NPC","entityId":3},)" +
                          R"("objectives":[{"desc":"here","mapID":)" + map + R"(,"x":0.1,"y":0.2}]}}})");
        CorrectionStore store(file);
        const auto record = store.record(1413);
        ASSERT_TRUE(record) << map << ": the record did not load";

        CanonicalEndpoint shipped;
        shipped.mapID = 1411;
        shipped.x = 0.4;
        shipped.y = 0.4;
        // The record's side has no usable map, so the shipped side stays.
        EXPECT_EQ(endpoint_shape(record->pickup()).mapID, std::nullopt) << map;
        EXPECT_EQ(endpoint_shape(record->pickup()).entity, "NPC:3") << map;
        const EndpointPair sides = effective_sides(EndpointPair{shipped, shipped}, record);
        ASSERT_TRUE(sides.pickup) << map;
        EXPECT_EQ(*sides.pickup, shipped) << map;

        const auto objectives = approved_objectives(record);
        ASSERT_TRUE(objectives && objectives->size() == 1) << map;
        EXPECT_EQ((*objectives)[0].mapID, std::nullopt) << map;
        EXPECT_FALSE((*objectives)[0].has_coords()) << map;

        const OrderedJson shown = objective_point_to_json((*objectives)[0]);
        EXPECT_TRUE(shown["mapID"].is_null()) << map << ": " << shown.dump();
    }
}
