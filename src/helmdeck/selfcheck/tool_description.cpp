/*
 * Checks the JSON answer of a repository tool member by member while copying it into a
 * ToolDescription. The first member that does not fit ends the reading with an exception from
 * refuse, so a caller gets a complete description or none.
 */
#include "helmdeck/selfcheck/tool_description.hpp"

#include <algorithm>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

[[noreturn]] void refuse(std::string_view module, const std::string& what) {
    throw RepoToolFailed(std::string(module) + ": describe answer " + what);
}

}  // namespace

ToolDescription read_tool_description(const Json& result, std::string_view module) {
    if (!result.is_object()) refuse(module, "is not an object");
    ToolDescription description;
    const auto name = result.find("module");
    if (name == result.end() || !name->is_string()) refuse(module, "names no module");
    description.module = name->get<std::string>();
    if (description.module != module) refuse(module, "names the module " + description.module);
    const auto version = result.find("version");
    // A missing version and one that yields no integer both end as nullopt, so the next test
    // refuses them together with 0 and negative numbers.
    const std::optional<std::int64_t> number =
        version == result.end() ? std::nullopt : int64_from_json(*version, JsonReals::refused);
    if (!number || *number < 1) refuse(module, "has no version");
    description.version = *number;
    const auto functions = result.find("functions");
    if (functions == result.end() || !functions->is_array()) refuse(module, "lists no functions");
    for (const Json& function : *functions) {
        if (!function.is_string()) refuse(module, "lists a function that is not a name");
        description.functions.push_back(function.get<std::string>());
    }
    // An empty array passes the loop above without complaint and is refused here.
    if (std::find(description.functions.begin(), description.functions.end(), "describe") ==
        description.functions.end())
        refuse(module, "does not list describe");
    return description;
}

}  // namespace helmdeck
