// The candidate pass's provider readers on any text: the EverythingQuests
// tables and pin values, marker rows (their only refusal is a ValueError
// for a number that is none), QuestieDB NPC rows, the area table and entity
// groups; every result converts to JSON.
#include "fuzz_support.hpp"
#include "helmdeck/discovery/eq_decode.hpp"
#include "helmdeck/discovery/provider_files.hpp"
#include "helmdeck/support/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    helmdeck::EqSnapshot snapshot;
    const helmdeck::EqAvailable available = helmdeck::parse_eq_available(text);
    for (const auto& [qid, maps] : available.starts)
        for (const auto& [map, values] : maps)
            for (std::uint64_t v : values) (void)helmdeck::decode_pin(v, false);
    snapshot.turnins = helmdeck::parse_eq_turnin(text);
    const helmdeck::EqSources sources = helmdeck::parse_eq_sources(text);
    snapshot.npcNames = sources.npc;
    snapshot.names = available.names;
    snapshot.gates = available.gates;
    (void)helmdeck::to_json(snapshot);
    try {
        for (const auto& [qid, row] : helmdeck::parse_markers(text, "fuzz")) (void)helmdeck::to_json(row);
    } catch (const helmdeck::ValueError&) {
    }
    for (const auto& [id, npc] : helmdeck::parse_questie_npc(text)) (void)helmdeck::to_json(npc);
    (void)helmdeck::parse_area_uimap(text);
    (void)helmdeck::read_entity_groups(std::string(text));
    return 0;
}
