// Hostile saved pages, pasted text and coordinates through every decoder of
// the quest-site import, under AddressSanitizer and UndefinedBehaviorSanitizer:
// no crash, no exception, and the bounded readers still answer.
#include <gtest/gtest.h>

#include "helmdeck/questsite/coord_text.hpp"
#include "helmdeck/questsite/import_build.hpp"
#include "helmdeck/questsite/page/page_facts.hpp"
#include "helmdeck/questsite/page/pasted_text.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/questsite/page_markers.hpp"
#include "helmdeck/questsite/source_input.hpp"

using namespace helmdeck;

namespace {

// Results are thrown away, since surviving the call is the check. The same input goes to readers
// of pages, pasted text and coordinates alike, whatever it was made for.
void run_all(const std::string& doc) {
    (void)parse_source_input(doc, 5);
    (void)parse_html(doc);
    (void)parse_text(doc);
    (void)extract_mapper_blocks(doc);
    (void)page_entity(doc);
    (void)page_map_state(doc);
    (void)page_build(doc);
    (void)parse_coord_text(doc);
    // The fetcher fails by design, so no network is touched; the input serves as both page and
    // pasted text.
    StagedImport staged = gather(5, failing_fetcher("off"), doc, doc);
    promote_pins(staged, std::set<std::int64_t>{1440});
    (void)quest_markers(doc, 5, std::nullopt);
}

}  // namespace

TEST(HostileInput, EveryDecoderSurvives) {
    // A parser that recursed once per bracket without a limit could exhaust the stack at this
    // depth.
    const std::string deep = "g_mapperData = " + std::string(100000, '[') + std::string(100000, ']');
    const std::string deep_object = "g_mapperData = {\"1\": " + std::string(50000, '{') + std::string(50000, '}') + "}";
    // The string with NUL bytes is built with an explicit length, because a plain literal would
    // end at the first one.
    const std::vector<std::string> inputs{
        deep,
        deep_object,
        "new Mapper({zone: 1, coords: [[1,2]]" + std::string(10000, '{'),
        "g_mapperData = {\"1440\": [{\"name\": \"a\\",
        std::string("<title>a\0b - Quest</title>\0<th>Level</th><td>\0</td>", 44),
        "\xff\xfe<title>\xc3 - Quest</title><th>Start</th><td><a href=\"/zozezod/npc=1\">\xe2\x80</a></td>",
        "1e400, 1e400",
        "new Mapper({zone: 99999999999999999999999, coords: [[1e400, 1e-400]]})",
        std::string(4 * 1024 * 1024, 'x'),
        std::string(200000, '<'),
        "<a class=\"selected\"" + std::string(100000, ' '),
    };
    // The message shows at most 60 bytes, as some inputs run to megabytes.
    for (const std::string& doc : inputs) EXPECT_NO_THROW(run_all(doc)) << doc.substr(0, 60);
}

TEST(HostileInput, AFourMebibytePageOfPinsIsReadWhole) {
    std::string page = "<title>Big - Quest</title><script>var g_mapperData = {\"1440\": [";
    // The whole parts of x and y come from i % 99 and i / 99, so the 5000 points differ and none
    // are merged. The last, i = 4999, gives 50.999, 51.5.
    for (int i = 0; i < 5000; ++i) {
        if (i) page += ",";
        page += "{\"coords\": [[" + std::to_string(1 + i % 99) + "." + std::to_string(i % 1000) + ", " +
                std::to_string(1 + (i / 99) % 99) + ".5]], \"url\": \"/zozezod/npc=" + std::to_string(i) + "\"}";
    }
    page += "]};</script>";
    // Padding to 20 bytes under 4 MiB leaves room for the 14 closing bytes, so the page ends 6
    // bytes below that size.
    page.resize(4 * 1024 * 1024 - 20, ' ');
    page += "</body></html>";
    const std::vector<PinBlock> blocks = extract_mapper_blocks(page);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pins.size(), 5000u);
}
