/*
 * Reads the program's version from a JSON stamp file and substitutes a fixed text when there is
 * none to read. pkg_version chains the other functions and keeps the result for the life of the
 * process, so a stamp changed later shows only after a restart.
 */
#include "helmdeck/frame/version.hpp"

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

std::filesystem::path build_stamp_path(const std::filesystem::path& pkg_dir) {
    return pkg_dir / "assets" / "build_version.json";
}

std::string read_stamp_version(const std::filesystem::path& stamp_file) {
    const auto text = try_read_file(stamp_file);
    if (!text) return {};
    // Malformed JSON gives a discarded value instead of an exception, and is_object is false for
    // that too.
    const Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return {};
    const auto it = doc.find("version");
    if (it == doc.end() || !json_truthy(*it)) return {};
    return std::string(utf8::ascii_trim(value_text(*it)));
}

std::string version_from_stamp(const std::filesystem::path& stamp_file) {
    std::string version = read_stamp_version(stamp_file);
    return version.empty() ? std::string(FALLBACK_VERSION) : version;
}

const std::string& pkg_version() {
    // A constant of the running program, computed once (thread-safe static init).
    static const std::string version = version_from_stamp(build_stamp_path(running_package_dir()));
    return version;
}

}  // namespace helmdeck
