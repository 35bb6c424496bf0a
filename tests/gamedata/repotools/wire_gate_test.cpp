#include <gtest/gtest.h>

#include "helpers/scratch_dir.hpp"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "helmdeck/compilation/route_validation.hpp"
#include "compilation/route_test_world.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

// Validation through our stand-in normalizer in each of its modes.
TEST(WireGate, EachNormalizerModeAndAMissingTool) {
    const ScratchDir scratch;
    const fs::path repo = scratch.path();
    fs::create_directories(repo / "tools");
    fs::copy_file(fs::path(HELMDECK_BIN_DIR) / "standins" / "runtime_contract_v3", repo / "tools" / "runtime_contract_v3");
    SystemProcessRunner runner;
    RepoTools tools(repo, runner);
    const auto world = route_test::small_world();
    const PersonalProfile profile = route_test::priest();
    // The gate is built on tools, which in turn is built on runner, so both are declared earlier
    // and outlive it.
    const ValidationOptions options{nullptr, normalizer_wire_gate(tools)};

    struct Case {
        const char* mode;
        std::vector<std::string> refusals;
    };
    // The tool's own message is passed on for a refused row and for a failure, while an answer
    // without usable content becomes SAFE_REFUSAL.
    const Case cases[] = {
        {"accept", {}},
        {"refuse", {"runtime_contract_v3: section \"1-20 Westfall loop\" row 1: refused by contract"}},
        {"empty", {"SAFE_REFUSAL"}},
        {"zero", {"SAFE_REFUSAL"}},
        {"fail", {"runtime_contract_v3: Traceback: internal error in normalize_section"}},
    };
    for (const auto& c : cases) {
        std::ofstream(repo / "tools" / "runtime_contract_v3.mode") << c.mode;
        const auto r = validate_route(route_test::route_of({101, 102}), &profile, world, options);
        std::vector<std::string> refusals;
        for (const auto& i : r.issues)
            if (i.code == "val.WIRE") refusals.push_back(i.params["err"]);
        EXPECT_EQ(refusals, c.refusals) << c.mode;
        // Issues with other codes are filtered out above, but one that invalidates the route would
        // still show up here in accept mode.
        EXPECT_EQ(r.ok, c.refusals.empty()) << c.mode;
    }

    fs::remove(repo / "tools" / "runtime_contract_v3");
    const auto missing = validate_route(route_test::route_of({101}), &profile, world, options);
    // Must stop the test on failure, because back() on an empty issue list is undefined.
    ASSERT_FALSE(missing.ok);
    const std::string err = missing.issues.back().params["err"];
    // rfind with position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(err.rfind("contract mirror unavailable: ", 0), 0u) << err;
}
