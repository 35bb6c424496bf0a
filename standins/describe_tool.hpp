#pragma once
// The body of a stand-in that only says what it is: the function
// "describe" answers {"result": {"module", "version", "functions"}} on
// standard output; any other function is refused. The request on standard
// input is read and must be JSON.
//
// Failure modes, from HK_STANDIN_MODE or else the file "<program>.mode"
// beside it: "describe" (default, the answer above), "fail" (a crash-like
// failure: exit 3 with a traceback line on standard error), "garbage"
// (output that is no JSON).

#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin_mode.hpp"

namespace standin {

inline int describe_main(int argc, char** argv, const std::string& module, const std::vector<std::string>& functions) {
    if (argc < 2) {
        std::cerr << "usage: " << module << " FUNCTION < request.json\n";
        return 2;
    }
    const std::string function = argv[1];
    const std::string mode = read_mode(argv[0], "HK_STANDIN_MODE", "describe");
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (mode == "fail") {
        std::cerr << "Traceback (most recent call last):\nImportError: cannot import name '" << function
                  << "' from '" << module << "'\n";
        return 3;
    }
    if (mode == "garbage") {
        std::cout << "<<not json>> " << module << "\n";
        return 0;
    }
    if (!nlohmann::json::accept(input)) {
        std::cerr << function << ": the request is not JSON\n";
        return 1;
    }
    if (function != "describe") {
        std::cerr << "unknown function " << function << "\n";
        return 1;
    }
    const nlohmann::json answer = {{"module", module}, {"version", 1}, {"functions", functions}};
    std::cout << nlohmann::json{{"result", answer}}.dump() << "\n";
    return 0;
}

}  // namespace standin
