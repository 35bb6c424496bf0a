#include "commands.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "probe_args.hpp"

namespace probe {

// settings show --workspace W [--repo R]: loads the settings as the program
// does at start (takeover, migration), saves them and prints the saved file.
int cmd_settings(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() != 1 || pos[0] != "show") throw UsageError("settings show --workspace W [--repo R]");
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(args.required("workspace"));
    if (auto repo = args.option("repo")) paths = paths.with_repo_root(*repo);
    helmdeck::Settings settings(paths);
    settings.save();
    print_line(helmdeck::read_file(settings.path()));
    return 0;
}

}  // namespace probe
