#pragma once
// Packs the staging folder into one ZIP with a manifest of file hashes.

#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

// The files the export packs: every regular file below `folder`, links never
// followed (so nothing outside the folder enters), as "/"-separated paths
// relative to it, sorted; left out are the ZIP itself, its temporary
// siblings from an interrupted write and a "manifest.json" at the root
// (the archive carries its own).
std::vector<std::string> staged_files(const std::filesystem::path& folder, const std::filesystem::path& zip_path);

// Writes the ZIP: the staged files deflated under their relative paths,
// then "manifest.json" {generatedAt, sourceShas, files (path -> SHA-256
// hex)}, indent 2, keys sorted. The archive is written under a temporary
// name and renamed into place. Returns the SHA-256 hex of the ZIP. Throws
// IoError when a file cannot be read or the archive written.
std::string export_staged_zip(const std::filesystem::path& folder, const std::filesystem::path& zip_path,
                              const OrderedJson& source_shas, stamps::TimePoint generated);

}  // namespace helmdeck
