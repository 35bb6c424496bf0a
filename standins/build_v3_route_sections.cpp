// Our stand-in for the addon repository's route-section builder, for tests
// and the demo repository. It speaks the repository tool protocol (the
// function name as the first argument, one JSON request on standard input,
// one JSON answer {"result": ...} on standard output) and knows one
// function, "describe", which the self-check calls to prove that the
// repository's tools can be loaded. Its failure modes: see describe_tool.hpp.

#include "describe_tool.hpp"

int main(int argc, char** argv) {
    return standin::describe_main(argc, argv, "build_v3_route_sections", {"describe"});
}
