#pragma once
// The writer identity recorded with every correction, approval, install and
// rollback: the login name the system reports ("user" when it is empty);
// when that lookup fails, the USERNAME environment variable, else "user".

#include <functional>
#include <optional>
#include <string>

#include "helmdeck/platform/environment.hpp"

namespace helmdeck {

// The login name of the process's user; nothing when the lookup fails.
using LoginLookup = std::function<std::optional<std::string>()>;
LoginLookup system_login_name();

std::string user_id(const LoginLookup& login = system_login_name(), const EnvLookup& env = process_environment());

}  // namespace helmdeck
