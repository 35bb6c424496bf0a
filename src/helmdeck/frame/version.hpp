#pragma once
// The program's name and version. The version comes from the build stamp
// "assets/build_version.json" of the package folder, which the packaging
// writes and the program only reads.

#include <filesystem>
#include <string>

namespace helmdeck {

inline constexpr const char* APP_NAME = "Wayloft Helmdeck";
inline constexpr const char* FALLBACK_VERSION = "2.0.0-dev";

// PKG_DIR/assets/build_version.json
std::filesystem::path build_stamp_path(const std::filesystem::path& pkg_dir);

// The stamp's `version` as trimmed text; empty when the file is missing or
// unreadable, the JSON is malformed or not an object, or the value is absent,
// empty or only white space.
std::string read_stamp_version(const std::filesystem::path& stamp_file);

// read_stamp_version, or FALLBACK_VERSION when that is empty.
std::string version_from_stamp(const std::filesystem::path& stamp_file);

// The running program's version, read once from its own package folder on
// first use (before any Paths exist); the same text as Paths::app_version.
const std::string& pkg_version();

}  // namespace helmdeck
