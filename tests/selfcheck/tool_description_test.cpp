// What a repository tool's "describe" answer must hold before the program
// takes the tool as loaded.

#include <gtest/gtest.h>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/selfcheck/tool_description.hpp"

namespace helmdeck {
namespace {

// The unknown key "extra" is tolerated, and the function names keep the order of the answer.
TEST(ToolDescription, ReadsAGoodAnswer) {
    const ToolDescription d = read_tool_description(
        Json::parse(R"({"module": "endpoint_codec", "version": 3, "functions": ["encode", "describe"], "extra": 1})"),
        "endpoint_codec");
    EXPECT_EQ(d.module, "endpoint_codec");
    EXPECT_EQ(d.version, 3);
    EXPECT_EQ(d.functions, (std::vector<std::string>{"encode", "describe"}));
}

// Each answer breaks one requirement, in the order module, version, functions. A version must be a
// whole number of at least 1: 1.5 and 0 are refused, true does not pass as 1, and
// 18446744073709551615, which is 2^64 - 1 and exceeds a signed 64-bit integer, counts as no
// version either.
TEST(ToolDescription, RefusesAnswersThatDoNotDescribeTheModule) {
    const struct {
        const char* answer;
        const char* why;
    } cases[] = {
        {R"([1, 2])", "is not an object"},
        {R"({"version": 1, "functions": ["describe"]})", "names no module"},
        {R"({"module": "build_v3_route_sections", "version": 1, "functions": ["describe"]})",
         "names the module build_v3_route_sections"},
        {R"({"module": "endpoint_codec", "functions": ["describe"]})", "has no version"},
        {R"({"module": "endpoint_codec", "version": 1.5, "functions": ["describe"]})", "has no version"},
        {R"({"module": "endpoint_codec", "version": 0, "functions": ["describe"]})", "has no version"},
        {R"({"module": "endpoint_codec", "version": 18446744073709551615, "functions": ["describe"]})",
         "has no version"},
        {R"({"module": "endpoint_codec", "version": true, "functions": ["describe"]})", "has no version"},
        {R"({"module": "endpoint_codec", "version": 1, "functions": "describe"})", "lists no functions"},
        {R"({"module": "endpoint_codec", "version": 1, "functions": ["describe", 7]})",
         "lists a function that is not a name"},
        {R"({"module": "endpoint_codec", "version": 1, "functions": ["encode"]})", "does not list describe"},
    };
    for (const auto& c : cases) {
        // Reaching ADD_FAILURE means that nothing was thrown. An exception of another type is not
        // caught here and fails the test by itself.
        try {
            read_tool_description(Json::parse(c.answer), "endpoint_codec");
            ADD_FAILURE() << "accepted " << c.answer;
        } catch (const RepoToolFailed& e) {
            // The whole message is compared, for example "endpoint_codec: describe answer names no
            // module". It begins with the tool that was asked for, even where the answer names
            // another one.
            EXPECT_EQ(std::string(e.what()), std::string("endpoint_codec: describe answer ") + c.why) << c.answer;
        }
    }
}

}  // namespace
}  // namespace helmdeck
