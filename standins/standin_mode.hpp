#pragma once
// What every stand-in reads the same way: its failure mode (from an
// environment variable, else the file "<program>.mode" beside it, else the
// default) and the value of a command-line option.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace standin {

inline std::string read_mode(const char* argv0, const char* env_name, const std::string& fallback) {
    if (const char* env = std::getenv(env_name); env && *env) return env;
    std::ifstream file(std::string(argv0) + ".mode");
    std::string mode;
    if (file >> mode) return mode;
    return fallback;
}

inline std::string option(const std::vector<std::string>& args, const std::string& name) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name) return args[i + 1];
    return "";
}

}  // namespace standin
