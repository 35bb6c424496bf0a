// The field verification's QuestieDB reader on any text: the quest file
// reader and the entity reader with every field kind. Neither refuses
// anything; whatever they return is discarded.
#include "fuzz_support.hpp"
#include "helmdeck/verification/evidence/questie_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    (void)helmdeck::parse_questie_full(text);
    for (const char* declaration : {"npcKeys", "objectKeys", "itemKeys"})
        (void)helmdeck::parse_questie_spawns(text, declaration,
                                             {{"spawns", helmdeck::EntityFieldKind::spawns},
                                              {"npcDrops", helmdeck::EntityFieldKind::ints},
                                              {"zoneID", helmdeck::EntityFieldKind::integer}});
    return 0;
}
