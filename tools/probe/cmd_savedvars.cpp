// wow import: the game's saved variables read as the program's character
// scan reads them.

#include "commands.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// The search of a game folder given as the `wow_dir` setting, without the
// fixed install folders of a Windows machine.
helmdeck::FlavorSearch game_search(const ProbeArgs& args) {
    helmdeck::FlavorSearch search;
    search.wow_dir = args.required("game");
    search.install_folders.clear();
    return search;
}

}  // namespace

// wow import --game DIR [--flavor DIR]: one snapshot or failure record per
// character file, in discovery order.
int cmd_wow(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() != 1 || pos[0] != "import") throw UsageError("wow import --game DIR [--flavor DIR]");
    const helmdeck::FlavorSearch search = game_search(args);
    std::optional<std::filesystem::path> flavor;
    if (auto f = args.option("flavor")) flavor = *f;
    print_line(helmdeck::character_scan_json(helmdeck::scan_characters(search, flavor)).dump());
    return 0;
}

}  // namespace probe
