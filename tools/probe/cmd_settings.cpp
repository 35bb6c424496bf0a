#include "commands.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"
#include "probe_args.hpp"

namespace probe {

// settings show --workspace W [--repo R]: loads the settings as the program
// does at start (takeover, migration), saves them and prints the saved file.
int cmd_settings(const Command& cmd) {
    helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    if (auto repo = cmd.find("--repo")) paths = paths.with_repo_root(*repo);
    helmdeck::Settings settings(paths);
    settings.save();
    print_line(helmdeck::read_file(settings.path()));
    return 0;
}

}  // namespace probe
