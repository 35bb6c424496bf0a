// What the author hands the edit session, on any bytes: an edit spec as
// JSON, pasted quest ids, and the repository's mandatory class-chain file.
// The first byte picks the decoder.
#include "fuzz_support.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/overrides/mandatory_chains.hpp"
#include "helmdeck/overrides/pasted_qids.hpp"
#include "helmdeck/support/json/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzz::text_of(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                if (const auto value = helmdeck::read_json_bounded(text)) {
                    const helmdeck::EditSpec spec = helmdeck::edit_spec_from_json(*value);
                    for (std::int64_t qid : spec.qids) (void)helmdeck::edit_fields(spec, qid);
                }
                break;
            case 1: {
                const helmdeck::PastedQids pasted = helmdeck::parse_pasted_qids(text);
                for (const std::string& token : pasted.badTokens)
                    if (token.empty()) __builtin_trap();
                break;
            }
            default: {
                const fuzz::ScratchFolder scratch;
                scratch.write(helmdeck::MANDATORY_PROGRESSION_FILE, text);
                (void)helmdeck::load_mandatory_qids(scratch.path());
                break;
            }
        }
    } catch (const helmdeck::HelmdeckError&) {
    }
    return 0;
}
