// The Lua data reader on any text: a document or the reader's own refusal,
// and every document it gives converts to JSON.
#include "fuzz_support.hpp"
#include "helmdeck/gamedata/lua_data.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    helmdeck::lua::Limits limits;
    limits.max_nodes = 20000;
    limits.max_depth = 40;
    try {
        const helmdeck::lua::Document doc = helmdeck::lua::parse_document(text, limits);
        (void)helmdeck::lua::to_json(doc.globals);
    } catch (const helmdeck::HelmdeckError&) {
    }
    try {
        (void)helmdeck::lua::parse_value(text, limits);
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
