#pragma once
// The provider snapshot layout that every reader and writer shares:
//   online_cache/<provider id>/<snapshot id>/<file name>
// Snapshot ids: the first 12 hex digits of a commit (repository source) or
// of the SHA-256 over the files (address source), "local_" + 12 hex digits
// (an imported folder), or a packaged seed folder's name.
//
// A revision is downloaded into ".part-<snapshot id>" beside the snapshots
// and renamed to its id once complete, so no reader ever sees half a
// snapshot; names beginning with "." are never snapshots.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace helmdeck {

inline constexpr const char* PART_PREFIX = ".part-";

// online_cache/<provider id>
std::filesystem::path provider_cache_folder(const std::filesystem::path& online_cache, const std::string& provider_id);

// The newest snapshot: the subfolder whose name sorts last in plain byte
// order, names beginning with "." ignored, plain files ignored; none when
// the provider has no snapshot.
std::optional<std::string> newest_snapshot_id(const std::filesystem::path& provider_folder);
std::optional<std::filesystem::path> newest_snapshot(const std::filesystem::path& online_cache,
                                                     const std::string& provider_id);

// The stored name of a file: the last segment of a repository path, or of
// an address cut at the first "?" or "#" with trailing "/" removed; only
// letters, digits, ".", "_" and "-" are kept; when that leaves nothing, "."
// or "..", or a Windows device name (CON, NUL, COM1...), the file key
// followed by ".lua".
std::string repo_file_name(const std::string& key, std::string_view repo_path);
std::string url_file_name(const std::string& key, std::string_view url);

}  // namespace helmdeck
