#pragma once
// The page-building self-check behind "--selftest-gui": it builds the real
// window with its hub, shows every page of the registry, runs the
// scenarios the further "--selftest-" switches ask for (screenshots, zone
// maps with sample markers, the quest-site and location imports, the simple
// route wizard, the location sync, the field verification and the playable
// export), and writes its findings to "selftest_gui.log" in the workspace's
// "logs" folder, the screenshots beside it. The settings file is left as
// the run found it.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/environment.hpp"

namespace helmdeck {

struct SelftestGuiInputs {
    Paths paths;
    std::vector<std::string> args;  // the whole command line
    EnvLookup env;
    // The hub's options (default: the program's page registry and services).
    std::function<HubOptions()> hub_options;
    std::ostream* out = nullptr;  // also gets the log's lines, when given
};

// Runs the self-check; 0 when nothing failed, else 1 (the process's exit code).
int _selftest_gui(const SelftestGuiInputs& inputs);

}  // namespace helmdeck
