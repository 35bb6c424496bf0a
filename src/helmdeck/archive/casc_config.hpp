#pragma once
// The text files of the archive storage: ".build.info" in the client folder
// (a "|"-separated table with one row per installed product) and the build
// configuration under "Data/config" ("key = value value ..." lines).

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck {

using BuildInfoRow = std::map<std::string, std::string>;
using BuildConfig = std::map<std::string, std::vector<std::string>>;

// The first row of the ".build.info" text whose `Product` is `product`.
// Empty lines and lines beginning with "#" are skipped; the first remaining
// line names the columns (each name being the part before "!").
std::optional<BuildInfoRow> parse_build_info(std::string_view text, const std::string& product);

// Lines holding " = ", split at the first one; the key trimmed, the value
// split at white space.
BuildConfig parse_build_config(std::string_view text);

// "Data/config/" + the first two hex digits + "/" + the next two + "/" + the key.
std::filesystem::path build_config_path(const std::filesystem::path& data_dir, const std::string& build_key);

// Text files are read as bytes; anything not valid UTF-8 becomes U+FFFD.
std::string read_text_replacing(const std::filesystem::path& file);

}  // namespace helmdeck
