#pragma once
// Downloading a checked manifest's files into the stage folder with their
// size and digest checked, loading the staged release with its full
// validation, and the packaged channel marker.

#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/datasync/feed/fetcher.hpp"
#include "helmdeck/datasync/feed/manifest_check.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Fetches every entry in manifest order (64 MiB limit, the allowed hosts
// passed to the fetcher) into `staging_root`/<dbVersion>/ and returns that
// folder. A body is written to "<name>.part" and moved over "<name>" only
// after its size and SHA-256 matched, so a file of that name is always
// complete and verified. The first failure raises UpdateError
// "<name>:ERR_NOT_RESOLVED", "<name>:ERR_SIZE_MISMATCH",
// "<name>:ERR_SHA_MISMATCH" or the fetcher's code; files staged before stay.
std::filesystem::path stage_files(const ManifestCheck& check, const Fetcher& fetch,
                                  const std::filesystem::path& staging_root,
                                  const std::optional<HostSet>& allowed_hosts = std::nullopt);

// The staged release file, parsed and validated in full. UpdateError
// "release:ERR_MISSING" when the file is not there, "release:ERR_JSON" when
// it is not UTF-8 JSON within the reader's limits, "release:ERR_VALIDATION:"
// followed by {"release": [...], "records": {qid: [...]}} (", " and ": ",
// non-ASCII escaped) when any release or record code applies.
Json load_staged_release(const std::filesystem::path& stage_dir, const KnownMaps* known_maps = nullptr,
                         const std::string& file_name = "release.json");

// The `manifestUrl` of the channel marker file, without surrounding blanks;
// none when the file is missing or unreadable or the value is empty.
std::optional<std::string> channel_manifest_url(const std::filesystem::path& marker_file);

}  // namespace helmdeck
