#pragma once
// A review package checked from outside the run that built it: its
// "MANIFEST.json" member read back, the package verified against it, and
// the approval recorded only for a package that verifies.

#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(ReleaseError, HelmdeckError);

// The refusal of an approval without a verified package.
inline constexpr const char* RELEASE_NEED_ZIP = "Build and verify the candidate ZIP first.";
// The largest manifest member that is read.
inline constexpr std::uint64_t PACKED_MANIFEST_MAX_BYTES = 64ull * 1024 * 1024;

// The manifest of a "MANIFEST.json" document; throws ValueError when the
// document does not have the manifest's form.
ReleaseManifest manifest_from_json(const Json& doc);

// The package's own manifest; none when the member is missing, too large,
// unreadable or not a manifest. Throws IoError when the archive cannot be opened.
std::optional<ReleaseManifest> packed_manifest(const std::filesystem::path& zip_path);

// Verifies the package against its own manifest and records the approval
// in `approval_file`; a package that cannot be read, has no manifest or
// does not verify is refused with ReleaseError(RELEASE_NEED_ZIP) and
// nothing is written.
ReleaseApproval approve_package(const std::filesystem::path& approval_file, const std::filesystem::path& zip_path,
                                const std::string& approver = "user", stamps::TimePoint now = stamps::now());

}  // namespace helmdeck
