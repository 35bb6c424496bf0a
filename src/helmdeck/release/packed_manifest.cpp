/*
 * Reads the manifest back out of a package and lets an approval be recorded only after the package
 * verifies against it. packed_manifest() turns malformed content into "none" but lets IoError
 * through; approve_package() folds both into one refusal.
 */
#include "helmdeck/release/packed_manifest.hpp"

#include "helmdeck/support/codec/zip_member.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace helmdeck {

namespace {

// The returned reference points into `object` and is valid only while that document lives. A
// missing field and one of another type are refused alike.
const std::string& text_field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) throw ValueError(std::string("manifest: no text ") + key);
    return it->get_ref<const std::string&>();
}

}  // namespace

ReleaseManifest manifest_from_json(const Json& doc) {
    if (!doc.is_object()) throw ValueError("manifest: not an object");
    ReleaseManifest manifest;
    manifest.kind = text_field(doc, "kind");
    // Checked before the other fields, so a document of another kind is refused by its kind.
    if (manifest.kind != RELEASE_MANIFEST_KIND) throw ValueError("manifest: kind " + manifest.kind);
    manifest.generatedUtc = text_field(doc, "generatedUtc");
    const auto files = doc.find("files");
    if (files == doc.end() || !files->is_array()) throw ValueError("manifest: no file list");
    for (const Json& f : *files) {
        if (!f.is_object()) throw ValueError("manifest: a file is not an object");
        ReleaseFile file;
        file.arcname = text_field(f, "arcname");
        file.path = text_field(f, "path");
        file.sha256 = text_field(f, "sha256");
        const auto size = f.find("size");
        // A missing size and one that does not convert both end as no value, refused below
        // together with negative ones; 0 is accepted.
        const std::optional<std::int64_t> bytes =
            size == f.end() ? std::nullopt : int64_from_json(*size, JsonReals::refused);
        if (!bytes || *bytes < 0) throw ValueError("manifest: bad size of " + file.arcname);
        file.size = *bytes;
        manifest.files.push_back(std::move(file));
    }
    return manifest;
}

std::optional<ReleaseManifest> packed_manifest(const std::filesystem::path& zip_path) {
    const std::optional<std::string> text = read_zip_member(zip_path, MANIFEST_MEMBER, PACKED_MANIFEST_MAX_BYTES);
    if (!text) return std::nullopt;
    const std::optional<Json> doc = read_json_bounded(*text);
    if (!doc) return std::nullopt;
    // Only the form errors of manifest_from_json() are caught here.
    try {
        return manifest_from_json(*doc);
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

ReleaseApproval approve_package(const std::filesystem::path& approval_file, const std::filesystem::path& zip_path,
                                const std::string& approver, stamps::TimePoint now) {
    // Declared outside the try block because the approval below needs the same manifest that was
    // verified.
    std::optional<ReleaseManifest> manifest;
    bool verified = false;
    try {
        manifest = packed_manifest(zip_path);
        // Without a manifest the right side is not evaluated, so the dereference is never reached
        // on an empty value.
        verified = manifest && verify_zip(zip_path, *manifest).ok;
    } catch (const IoError&) {
        verified = false;
    }
    // Past this line the manifest is known to be present, and nothing has been written before it.
    if (!verified) throw ReleaseError(RELEASE_NEED_ZIP);
    return record_approval(approval_file, zip_path.string(), sorted_by_arcname(*manifest), approver, now);
}

}  // namespace helmdeck
