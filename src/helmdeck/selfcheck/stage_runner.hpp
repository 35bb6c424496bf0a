#pragma once
// The report of the headless self-check: each stage runs inside its own
// guard, whatever the stages before it did, and writes one line as soon as
// it ends; the last line says PASS or names every stage that failed.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// A stage's own finding that its input is broken; the message says what.
HELMDECK_ERROR_TYPE(SelfCheckFailed, HelmdeckError);

inline constexpr const char* SELFTEST_PREFIX = "[selftest] ";

struct SelftestStage {
    std::string name;
    // The stage's result text; a failure is thrown. A text beginning
    // "SKIP (" says the stage's input is not part of the build.
    std::function<std::string()> run;
};

// "<stage>: OK <text>" or "<stage>: FAIL <TypeName>: <message>" per stage
// ("UnknownError" for a thrown value that is no standard exception), each
// flushed at once; returns the names of the stages that failed, in order.
std::vector<std::string> run_stages(const std::vector<SelftestStage>& stages, std::ostream& out);

// "PASS", or "FAIL: " and the names joined by ", ".
std::string verdict_line(const std::vector<std::string>& failed);

}  // namespace helmdeck
