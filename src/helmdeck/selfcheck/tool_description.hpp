#pragma once
// What a repository tool says of itself when asked its function "describe":
// the module it serves, the version of its calls and the functions it has.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct ToolDescription {
    std::string module;
    std::int64_t version = 0;
    std::vector<std::string> functions;
};

// Reads the "result" of a "describe" call: {"module": text, "version":
// integer of at least 1, "functions": [texts]}; further members are ignored.
// The module must be `module` and its functions must name "describe".
// Anything else throws RepoToolFailed "<module>: describe answer ...".
ToolDescription read_tool_description(const Json& result, std::string_view module);

}  // namespace helmdeck
