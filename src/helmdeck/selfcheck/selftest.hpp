#pragma once
// The headless self-check behind the switch "--selftest": it checks an
// installed build without a window, a display or a network and reports on
// standard output, one line per stage as it ends. The program's start runs
// it before any part of the window toolkit exists.

#include <functional>
#include <ostream>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/environment.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"

namespace helmdeck {

struct SelftestSeams {
    // The configuration; none: Paths::from_environment with the environment.
    std::function<Paths()> load_paths;
    // The rest of the stages' context (its paths are the loaded ones).
    SelftestContext context;
};

// "workspace=", "repo= exists=True|False", then the seven stages in order,
// each run whatever the others did, then "PASS" or "FAIL: <stages>". 0 when
// every stage passed, else 1; a configuration that cannot be loaded gives
// "CONFIG FAIL: <message>" and 1 at once.
int run_selftest(const SelftestSeams& seams, std::ostream& out);

// The program's self-check over its environment, the process exit code.
int _selftest(const EnvLookup& env, std::ostream& out);

}  // namespace helmdeck
