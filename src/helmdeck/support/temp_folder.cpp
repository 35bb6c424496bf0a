/*
 * Creates a uniquely named folder and deletes it with its contents on destruction.
 */
#include "helmdeck/support/temp_folder.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <stdlib.h>

#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

TempFolder::TempFolder(const std::string& prefix, const fs::path& parent) {
    std::error_code ec;
    const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
    if (ec) throw IoError("no temporary folder: " + ec.message());
    // An error here is not tested, because mkdtemp then fails and its reason is thrown.
    fs::create_directories(base, ec);
    std::string pattern = (base / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw IoError("cannot create a temporary folder in " + base.string() + ": " + std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace helmdeck
