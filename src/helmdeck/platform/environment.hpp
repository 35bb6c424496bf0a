#pragma once
// The process environment as a lookup function, so that whoever reads a
// variable can be handed a made-up environment in tests.

#include <functional>
#include <optional>
#include <string>

namespace helmdeck {

// Looks up one environment variable; nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The real process environment.
EnvLookup process_environment();

}  // namespace helmdeck
