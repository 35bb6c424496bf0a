// acceptance_run: the offline acceptance run of the route maintenance road
// over the workspace and the addon repository that the environment names.
// Prints the planner's and the validator's lines as they come, the summary
// line, then one line per step; exits 0 when no step is blocked, else 1. An
// error that ends the run leaves no report and exits 1 with
// "TypeName: message" on standard error.

#include <iostream>

#include "helmdeck/acceptance/acceptance_run.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/errors.hpp"

int main() {
    try {
        const helmdeck::Paths paths = helmdeck::Paths::from_environment();
        const helmdeck::AcceptanceReport report =
            helmdeck::run_acceptance(paths, [](const std::string& line) { std::cout << line << "\n"; });
        for (const helmdeck::AcceptanceStep& step : report.steps) std::cout << helmdeck::step_line(step) << "\n";
        std::cout.flush();
        return report.blocked == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << helmdeck::describe_exception(e) << "\n";
        return 1;
    }
}
