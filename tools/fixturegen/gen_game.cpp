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

int gen_game(const Command& cmd) {
    write_game(cmd.get("OUT"), world_options(cmd), cmd.find<std::uint32_t>("--build").value_or(wdb::kDefaultBuild));
    return 0;
}

void write_game(const std::filesystem::path& root, const QuestWorldOptions& options, std::uint32_t build) {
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
}

}  // namespace fixturegen
