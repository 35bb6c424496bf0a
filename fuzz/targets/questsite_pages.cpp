// Quest-site import sources on any bytes: the player's input, saved pages
// (facts, map scripts, page facts and markers), pasted text and pasted
// coordinates, as the import reads them.
#include "fuzz_support.hpp"
#include "helmdeck/questsite/coord_text.hpp"
#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/marker_fields.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/pasted_text.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/questsite/source_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace helmdeck;
    const std::string_view bytes = fuzz::text_of(data, size);
    (void)parse_source_input(bytes, 5);
    (void)parse_html(bytes);
    (void)parse_text(bytes);
    (void)extract_mapper_blocks(bytes);
    (void)page_build(bytes);
    (void)parse_coord_text(bytes);
    const std::string text(bytes);
    StagedImport staged = gather(5, failing_fetcher("off"), text, text);
    promote_pins(staged, std::set<std::int64_t>{947, 1440});
    for (LocationMarker& m : quest_markers(bytes, 5, std::nullopt)) add_marker(staged, std::move(m));
    (void)markers_to_fields(staged);
    return 0;
}
