/*
 * Wraps std::getenv as a lookup that reads the live environment at each call.
 */
#include "helmdeck/platform/environment.hpp"

#include <cstdlib>

namespace helmdeck {

EnvLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        // Copied because later environment changes may invalidate the pointer; a set-but-empty
        // variable gives "", not nullopt.
        return std::string(value);
    };
}

}  // namespace helmdeck
