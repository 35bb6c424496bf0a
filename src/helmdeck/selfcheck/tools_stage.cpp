// Stage tools_imports: the repository's endpoint codec and route-section
// builder are started from its "tools" folder and must describe themselves.

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"
#include "helmdeck/selfcheck/tool_description.hpp"

namespace helmdeck {

std::string stage_tools_imports(const SelftestContext& context) {
    SystemProcessRunner system;
    ProcessRunner& runner = context.runner ? *context.runner : system;
    const RepoTools tools(context.paths.repo_root, runner);
    for (const RepoToolCall& call : {repo_tool_calls::ENDPOINT_CODEC_DESCRIBE, repo_tool_calls::ROUTE_SECTIONS_DESCRIBE})
        read_tool_description(tools.call(call, Json::object()), call.module);
    return "endpoint_codec + build_v3_route_sections imported";
}

}  // namespace helmdeck
