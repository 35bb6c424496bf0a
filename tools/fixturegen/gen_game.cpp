// fixturegen game OUT [--seed N] [--catalog N] [--new N] [--build N]: a demo
// game client folder. It holds the client's quest cache in
// "Cache/WDB/enUS", matching the catalogue that the same world options
// write (fixturegen cache --lua, or the demo repository) plus the quests
// only the client knows, so a scan of it has something real to find; and
// the saved variables of two client flavours below it ("_classic_beta_" and
// "_classic_era_", each with its "WTF" tree).

#include <cstdio>
#include <stdexcept>

#include "generators.hpp"
#include "option_numbers.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "quest_world.hpp"
#include "saved_variables.hpp"
#include "wdb_writer.hpp"

namespace fixturegen {

int gen_game(const Words& words) {
    QuestWorldOptions options;
    std::uint32_t build = wdb::kDefaultBuild;
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= words.size()) throw std::invalid_argument("missing value after " + w);
            return words[++i];
        };
        if (w == "--seed") options.seed = number_option<std::uint64_t>(w, value());
        else if (w == "--catalog") options.catalog_quests = number_option<int>(w, value());
        else if (w == "--new") options.new_quests = number_option<int>(w, value());
        else if (w == "--build") build = number_option<std::uint32_t>(w, value());
        else if (!w.empty() && w[0] == '-') throw std::invalid_argument("unknown option " + w);
        else if (out.empty()) out = w;
        else throw std::invalid_argument("unexpected argument " + w);
    }
    if (out.empty()) {
        std::fputs("usage: fixturegen game OUT [--seed N] [--catalog N] [--new N] [--build N]\n", stderr);
        return 2;
    }
    const std::filesystem::path root(out);
    const QuestWorld world = build_quest_world(options);
    const wdb::CacheFiles files = wdb::cache_from_world(world, build);
    const auto cache = root / "Cache" / "WDB" / "enUS";
    wdb::write_cache(files, cache);
    const helmdeck::OrderedJson saved = write_saved_variables(world, root);
    helmdeck::write_file_atomic(root / "WAYLOFT_DEMO_DATA.txt",
                                "This folder is Wayloft demo data written by fixturegen: an invented game client\n"
                                "folder with a generated quest cache and saved variables. It is not a game installation.\n");
    helmdeck::OrderedJson summary;
    summary["gameFolder"] = root.string();
    summary["questCache"] = (cache / "questcache.wdb").string();
    summary["questRecords"] = files.quests.records.size();
    summary["catalogQuests"] = world.catalog_count();
    summary["savedVariables"] = saved;
    std::printf("%s\n", helmdeck::pretty_json(summary).c_str());
    return 0;
}

}  // namespace fixturegen
