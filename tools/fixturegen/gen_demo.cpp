// fixturegen demo OUT [--seed N]: the whole demo world under OUT, from one
// seed: the addon repository (OUT/repo), the game client folder (OUT/game)
// with its archive storage of synthetic map tiles, the provider seed a
// package carries (OUT/provider_seed, the demo providers' snapshots) and an
// empty workspace (OUT/workspace) for the program to start in.
// Each part is the output of its own generator with the same world options,
// so the repository's catalogue and the game's quest cache belong together.

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "demo_audit_inputs.hpp"
#include "generators.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "wdb_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen {
namespace {

// The demo workspace starts pointed at the demo game folder, so that what a
// newcomer exports lands in the demo AddOns folder and never in a real game.
// An existing settings file is left as the user changed it.
void prepare_demo_workspace(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    const fs::path workspace = root / "workspace";
    const fs::path game = root / "game";
    fs::create_directories(workspace / "state");
    fs::create_directories(game / "Interface" / "AddOns");
    const fs::path baseline = workspace / "DB" / "zozezod" / "quest.lua";
    if (!fs::exists(baseline)) {
        fs::create_directories(baseline.parent_path());
        fs::copy_file(root / "repo" / "DB" / "zozezod" / "quest.lua", baseline);
    }
    const fs::path settings = workspace / "state" / "helmdeck_settings.json";
    if (!fs::exists(settings)) {
        helmdeck::OrderedJson doc;
        doc[std::string(helmdeck::setting::wow_dir.key())] = game.string();
        doc[std::string(helmdeck::setting::wow_addons_path.key())] = (game / "Interface" / "AddOns").string();
        doc[std::string(helmdeck::setting::wow_cache_path.key())] = (game / "Cache" / "WDB" / "enUS" / "questcache.wdb").string();
        helmdeck::write_file_atomic(settings, helmdeck::pretty_json(doc) + "\n");
    }
}

}  // namespace

int gen_demo(const Command& cmd) {
    const std::filesystem::path root(cmd.get("OUT"));
    QuestWorldOptions world;
    world.seed = cmd.find<std::uint64_t>("--seed").value_or(world.seed);
    write_repo(root / "repo", world, default_standins());
    write_game(root / "game", world, wdb::kDefaultBuild);
    write_casc(root / "game", "wow_classic_beta", "1.15.0.60001");
    write_providers(root / "provider_seed", root / "repo", 40, "seed");
    prepare_demo_workspace(std::filesystem::absolute(root));
    write_demo_audit_inputs(build_quest_world(world), root / "repo", root / "workspace");
    helmdeck::write_file_atomic(root / "WAYLOFT_DEMO_DATA.txt",
                                "This folder is the Wayloft demo world written by fixturegen: an invented addon\n"
                                "repository (repo), game client folder (game) and workspace (workspace).\n"
                                "None of it is game data.\n");
    return 0;
}

}  // namespace fixturegen
