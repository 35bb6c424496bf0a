/*
 * Names the current user from the passwd entry of the effective user id, with the environment as
 * second choice when that lookup gives no entry.
 */
#include "helmdeck/platform/identity.hpp"

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace helmdeck {

LoginLookup system_login_name() {
    return []() -> std::optional<std::string> {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r returns 0 with a null result when no entry matches, so both are tested.
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
        return std::string(found->pw_name ? found->pw_name : "");
    };
}

std::string user_id(const LoginLookup& login, const EnvLookup& env) {
    if (const auto name = login()) return name->empty() ? "user" : *name;
    const auto username = env("USERNAME");
    return username && !username->empty() ? *username : "user";
}

}  // namespace helmdeck
