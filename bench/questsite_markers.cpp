// The quest-site import over a generated saved quest page of 4 MiB with
// 5,000 map pins in its data block (and a literal copy of the first 500):
// extracting and merging the pin blocks, the quest-page markers with their
// roles, and the whole saved-page parse.

#include <benchmark/benchmark.h>

#include <string>

#include "helmdeck/questsite/page/mapper_blocks.hpp"
#include "helmdeck/questsite/page/quest_page.hpp"
#include "helmdeck/questsite/page_markers.hpp"

namespace {

// Builds one synthetic quest page in memory and times three ways of reading it. The page is made
// on the first call and then shared unchanged, so the benchmarks parse identical text. It holds a
// table with a start and an end NPC, then a script with a literal Mapper call and a g_mapperData
// assignment, then blank padding.
const std::string& big_page() {
    static const std::string page = [] {
        std::string doc = "<html><head><title>Big Quest - Quest - Zozezod</title></head><body><table>"
                          R"(<tr><th>Start</th><td><a href="/zozezod/npc=3412">Ruga</a></td></tr>)"
                          R"(<tr><th>End</th><td><a href="/zozezod/npc=3413">Sorek</a></td></tr></table><script>)";
        std::string literal = "new Mapper({zone: 1440, coords: [";
        std::string data = "var g_mapperData = {\"1440\": [";
        for (int i = 0; i < 5000; ++i) {
            // Appended piece by piece (a chained "+" of made texts trips a
            // false -Wrestrict of GCC 12 at -O3).
            std::string x = std::to_string(1 + i % 98);
            x += '.';
            x += std::to_string(i % 10);
            // y moves on after 98 pins, so no two pins share a position: i = 97 gives 98.7, 1.5
            // and i = 100 gives 3.0, 2.5.
            std::string y = std::to_string(1 + (i / 98) % 98);
            y += ".5";
            // These pins repeat the coordinates of the data block but carry no url or name, which
            // gives the merge real duplicates.
            if (i < 500) {
                literal += i ? ",[" : "[";
                literal += x;
                literal += ',';
                literal += y;
                literal += ']';
            }
            if (i) data += ',';
            data += "{\"coords\": [[";
            data += x;
            data += ", ";
            data += y;
            data += "]], \"url\": \"/zozezod/npc=";
            // Ids cycle through 3400 to 3439, so the start NPC 3412 and the end NPC 3413 each
            // appear on 125 pins.
            data += std::to_string(3400 + i % 40);
            data += "\", \"name\": \"Pin ";
            data += std::to_string(i);
            data += "\"}";
        }
        doc += literal;
        doc += "]});\n";
        doc += data;
        doc += "]};</script>";
        // Pads with spaces to 16 bytes short of 4 MiB; the 14 closing bytes then fit. A script
        // longer than this would be cut off by the resize.
        doc.resize(4 * 1024 * 1024 - 16, ' ');
        doc += "</body></html>";
        return doc;
    }();
    return page;
}

void BM_ExtractMapperBlocks(benchmark::State& state) {
    std::size_t pins = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter reports the pins of one extraction and not a running
        // sum.
        pins = 0;
        for (const helmdeck::PinBlock& block : helmdeck::extract_mapper_blocks(big_page())) pins += block.pins.size();
        benchmark::DoNotOptimize(pins);
    }
    state.counters["pins"] = static_cast<double>(pins);
    // The rate counts the whole page, padding included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_page().size()));
}
BENCHMARK(BM_ExtractMapperBlocks)->Unit(benchmark::kMillisecond);

void BM_QuestMarkers(benchmark::State& state) {
    std::size_t markers = 0;
    for (auto _ : state) {
        markers = helmdeck::quest_markers(big_page(), 5, std::nullopt).size();
        benchmark::DoNotOptimize(markers);
    }
    state.counters["markers"] = static_cast<double>(markers);
}
BENCHMARK(BM_QuestMarkers)->Unit(benchmark::kMillisecond);

void BM_ParseHtml(benchmark::State& state) {
    std::size_t blocks = 0;
    for (auto _ : state) {
        // The parsed fields are destroyed inside the loop, so freeing them is part of the measured
        // time.
        const helmdeck::ParsedFields fields = helmdeck::parse_html(big_page());
        blocks = fields.pin_blocks.size();
        benchmark::DoNotOptimize(blocks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_page().size()));
}
BENCHMARK(BM_ParseHtml)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
