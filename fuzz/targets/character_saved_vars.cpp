// A character's saved variables on any text: a snapshot or a failure
// record, never an exception; a snapshot survives its store form unchanged.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/savedvars/character_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    helmdeck::CharacterScanRow meta;
    meta.char_dir = "Name-Realm";
    const auto reading = helmdeck::read_character_text(text, meta);
    if (!reading.ok()) return 0;
    const auto json = helmdeck::snapshot_json(*reading.snapshot);
    const auto back = helmdeck::snapshot_from_json(helmdeck::Json::parse(json.dump()));
    if (helmdeck::snapshot_json(back).dump() != json.dump()) std::abort();
    return 0;
}
