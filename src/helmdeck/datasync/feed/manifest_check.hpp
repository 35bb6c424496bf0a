#pragma once
// The shape and limit checks of a feed manifest. The codes come back as
// data; the checked entries carry their resolved addresses for staging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datasync/feed/feed_urls.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// 1 to 128 characters: a letter or digit, then letters, digits, ".", "_",
// "-"; not ending in a dot and not a Windows device name (CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with any extension), since such a name is not a
// file of its own there.
bool is_safe_file_name(std::string_view name);
// The part from the last dot is one of the executable or script
// extensions (".exe", ".lua", ...), in any case.
bool has_forbidden_extension(std::string_view name);
// Exactly 64 hex digits, either case.
bool is_digest(const Json& value);

struct ManifestFile {
    std::optional<std::string> name;      // none when the name was refused
    Json sha256;                          // as given
    Json size;                            // as given
    Json url;                             // as given
    std::optional<std::string> resolved;  // the absolute address; none when it could not be resolved
    std::string role;                     // "release", "extra" or the given role
};

struct ManifestCheck {
    std::vector<std::string> errors;
    std::vector<ManifestFile> files;  // the entries that are maps, in manifest order
    std::optional<std::size_t> release_entry;  // index into `files` of the release file
    Json db_version;  // as given (null when absent)
    Json min_bridge;  // as given

    const ManifestFile* release_file() const { return release_entry ? &files[*release_entry] : nullptr; }
};

// Every code that applies: "manifest:ERR_..." for the whole manifest,
// "files[i]:ERR_..." for an entry. The allowed hosts are the ones given,
// else the manifest address's host alone.
ManifestCheck validate_manifest(const Json& manifest, std::string_view manifest_url,
                                const std::optional<HostSet>& allowed_hosts = std::nullopt);

}  // namespace helmdeck
