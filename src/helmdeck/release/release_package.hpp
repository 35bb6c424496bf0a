#pragma once
// The review package of the workspace's accepted artefacts: the candidate
// files that exist, their manifest (sizes and SHA-256), a deterministic ZIP
// of manifest, changelog and candidates that is read back and checked
// against the manifest, and the recorded approval of a checked package.
// Everything lands in the staging folder's "release" folder; nothing is
// installed or published.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

struct Paths;

inline constexpr const char* RELEASE_MANIFEST_KIND = "WAYLOFT_RELEASE_MANIFEST";
inline constexpr const char* RELEASE_APPROVAL_KIND = "WAYLOFT_RELEASE_APPROVAL";
inline constexpr const char* RELEASE_ZIP_FILE = "Wayloft_review_candidate.zip";
inline constexpr const char* RELEASE_APPROVAL_FILE = "approval.json";
inline constexpr const char* MANIFEST_MEMBER = "MANIFEST.json";
inline constexpr const char* CHANGELOG_MEMBER = "CHANGELOG.md";
inline constexpr const char* APPROVAL_NOTE =
    "Review approval only. Install/publish remain blocked pending separate explicit action.";
inline constexpr std::size_t MANIFEST_HASH_CHUNK = 1048576;

// The staging folder's "release" folder, its approval file and its default package.
std::filesystem::path release_dir(const Paths& paths);
std::filesystem::path approval_path(const Paths& paths);
std::filesystem::path default_zip_path(const Paths& paths);

struct CandidateFile {
    std::string arcname;
    std::filesystem::path path;
};

// The candidate files that exist as files, in the package's fixed order.
std::vector<CandidateFile> candidate_files(const Paths& paths);

struct ReleaseFile {
    std::string arcname;
    std::string path;
    std::int64_t size = 0;
    std::string sha256;
    bool operator==(const ReleaseFile&) const = default;
};

struct ReleaseManifest {
    std::string kind = RELEASE_MANIFEST_KIND;
    std::string generatedUtc;
    std::vector<ReleaseFile> files;
    bool operator==(const ReleaseManifest&) const = default;
};

OrderedJson to_json(const ReleaseManifest& manifest);
// The manifest member's text: sorted keys, two blanks, non-ASCII kept.
std::string manifest_text(const ReleaseManifest& manifest);
// The manifest with its files sorted by archive name.
ReleaseManifest sorted_by_arcname(ReleaseManifest manifest);

// Size and SHA-256 of one file, read in 1 MiB chunks. Throws IoError.
ReleaseFile hash_candidate(const CandidateFile& candidate);
// The manifest of the candidate files that exist now, stamped `now`.
ReleaseManifest build_manifest(const Paths& paths, stamps::TimePoint now = stamps::now());

struct ZipVerify {
    bool ok = false;
    std::vector<std::string> mismatched;  // archive names whose bytes differ from the manifest
    std::vector<std::string> missing;     // expected member names not found, sorted
    bool operator==(const ZipVerify&) const = default;
};
OrderedJson to_json(const ZipVerify& verify);

struct ReviewZip {
    std::string zipPath;
    std::int64_t size = 0;
    std::int64_t members = 0;
    ZipVerify verify;
    ReleaseManifest manifest;  // sorted by archive name, as packed
};
OrderedJson to_json(const ReviewZip& zip);

// Reads the package back: its member names against the manifest's and each
// candidate member's bytes against its manifest hash. Throws IoError when
// the archive cannot be opened.
ZipVerify verify_zip(const std::filesystem::path& zip_path, const ReleaseManifest& manifest);

// Packs manifest, changelog and the candidates (their bytes of this moment,
// streamed from their files) into `out` through a temporary sibling, then
// reads it back. The same manifest and changelog give the same bytes. A
// candidate that vanished, or a failed write, throws IoError and leaves an
// earlier package at `out` whole.
ReviewZip stage_zip(const ReleaseManifest& manifest, const std::string& changelog_text,
                    const std::filesystem::path& out);

struct ReleaseApproval {
    std::string kind = RELEASE_APPROVAL_KIND;
    std::string approvedUtc;
    std::string approvedBy = "user";
    std::string zipPath;
    std::string manifestSha256;
    std::string note = APPROVAL_NOTE;
};
OrderedJson to_json(const ReleaseApproval& approval);

// SHA-256 hex of the file list as one line of JSON: sorted keys, ", " and
// ": ", non-ASCII escaped. The list carries full paths, so moving the
// workspace changes it.
std::string manifest_sha256(const std::vector<ReleaseFile>& files);

// Writes the approval of the package at `zip_path` with the files of
// `manifest` (its list as given) to `approval_file` through a temporary
// sibling, replacing an earlier one. Throws IoError.
ReleaseApproval record_approval(const std::filesystem::path& approval_file, const std::string& zip_path,
                                const ReleaseManifest& manifest, const std::string& approver = "user",
                                stamps::TimePoint now = stamps::now());

}  // namespace helmdeck
