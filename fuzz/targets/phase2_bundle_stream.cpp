// The rebuild's streamed patch over any bytes as the frozen bundle, checked
// against the whole document's path: wherever the stream reads the text, the
// loader must read it too and the two must write the same bytes and counts.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/phase2/phase2_bundle.hpp"
#include "helmdeck/phase2/phase2_bundle_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::text_of(data, size);
    helmdeck::JsonFormat one_line;
    one_line.spaced = true;
    static const helmdeck::OrderedJson accepted = helmdeck::OrderedJson::parse(R"([{"qid": 5, "minLevel": 2}])");
    const std::string layer = helmdeck::write_json(helmdeck::phase2_patch_layer(accepted), one_line);
    std::string out;
    const auto streamed =
        helmdeck::stream_patched_bundle(text, layer, [&](std::string_view piece) { out.append(piece); }, 13);
    if (!streamed) return 0;
    helmdeck::OrderedJson bundle;
    try {
        bundle = helmdeck::OrderedJson::parse(text.begin(), text.end());
    } catch (const helmdeck::OrderedJson::exception&) {
        std::abort();  // the stream read what the loader refuses
    }
    if (!bundle.is_object()) std::abort();
    const auto before = helmdeck::count_sections(bundle);
    helmdeck::apply_phase2_patch(bundle, accepted);
    if (before != streamed->before || helmdeck::count_sections(bundle) != streamed->after) std::abort();
    if (helmdeck::write_json(bundle, one_line) != out) std::abort();
    return 0;
}
