// wow import, locations sync, bugs collect: the game's saved variables read
// as the program's character scan, location sync and bug collection read them.

#include "commands.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/evidence/evidence_operations.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// The search of a game folder given as the `wow_dir` setting, without the
// fixed install folders of a Windows machine.
helmdeck::FlavorSearch game_search(const Command& cmd) {
    helmdeck::FlavorSearch search;
    search.wow_dir = cmd.get("--game");
    search.install_folders.clear();
    return search;
}

helmdeck::Paths probe_paths(const Command& cmd) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    if (auto repo = cmd.find("--repo")) paths = paths.with_repo_root(*repo);
    return paths;
}

std::optional<std::filesystem::path> chosen_sv(const Command& cmd) {
    if (auto sv = cmd.find("--sv")) return std::filesystem::path(*sv);
    return std::nullopt;
}

}  // namespace

// wow import --game DIR [--flavor DIR]: one snapshot or failure record per
// character file, in discovery order.
int cmd_wow(const Command& cmd) {
    const helmdeck::FlavorSearch search = game_search(cmd);
    std::optional<std::filesystem::path> flavor;
    if (auto f = cmd.find("--flavor")) flavor = *f;
    print_line(helmdeck::character_scan_json(helmdeck::scan_characters(search, flavor)).dump());
    return 0;
}

// locations sync --game DIR --workspace W [--repo R] [--sv FILE]: the sync
// result, the staged file written into the workspace's staging folder.
int cmd_locations(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    helmdeck::SyncOptions options;
    options.search = game_search(cmd);
    options.sv_path = chosen_sv(cmd);
    options.staging = paths.staging_dir;
    options.known_maps = helmdeck::known_maps_of(std::make_shared<helmdeck::GameData>(paths.repo_root))();
    print_line(helmdeck::location_sync_json(helmdeck::sync(options)).dump());
    return 0;
}

// bugs collect --game DIR --workspace W [--repo R] [--sv FILE]: the import
// result of the newest account file with evidence (or FILE), the report
// written into the workspace's review folder.
int cmd_bugs(const Command& cmd) {
    const helmdeck::Paths paths = probe_paths(cmd);
    helmdeck::BugImportInputs inputs;
    inputs.sv_path = chosen_sv(cmd).value_or(helmdeck::default_bug_sv(game_search(cmd)));
    inputs.review_dir = helmdeck::review_dir_of(paths);
    const helmdeck::QuestIndexSources sources = helmdeck::QuestIndexSources::from_paths(paths);
    inputs.index = [sources] { return std::make_shared<const helmdeck::QuestIndex>(sources); };
    const helmdeck::BugImportResult result = helmdeck::run_import(inputs);
    print_line(helmdeck::bug_import_json(result).dump());
    return result.error ? 1 : 0;
}

}  // namespace probe
