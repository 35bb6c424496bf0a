/*
 * Moves a release from a checked manifest to a parsed document in two steps. stage_files downloads
 * and verifies the files into a folder named after the version, and load_staged_release takes that
 * folder and returns the validated JSON. Both stop at the first failing step by throwing
 * UpdateError. channel_manifest_url stands apart and answers with none instead of throwing when
 * the marker gives no address.
 */
#include "helmdeck/datasync/feed/release_staging.hpp"

#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/json_members.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

// `check.errors` is not consulted here: the caller must have refused a manifest with codes
// beforehand, since the version and names become path parts.
fs::path stage_files(const ManifestCheck& check, const Fetcher& fetch, const fs::path& staging_root,
                     const std::optional<HostSet>& allowed_hosts) {
    if (!check.db_version.is_string()) throw UpdateError("manifest:ERR_DBVERSION");
    const fs::path stage_dir = staging_root / check.db_version.get<std::string>();
    fs::create_directories(stage_dir);
    for (const ManifestFile& file : check.files) {
        const std::string name = file.name.value_or("");
        if (!file.resolved) throw UpdateError(name + ":ERR_NOT_RESOLVED");
        FetchOptions options;
        options.max_bytes = FILE_MAX_BYTES;
        options.allowed_hosts = allowed_hosts;
        const std::string body = fetch(*file.resolved, options);
        // The integer test matters because JSON numbers compare by value: a declared 5.0 would
        // otherwise equal a body of 5 bytes.
        if (!file.size.is_number_integer() || Json(body.size()) != file.size) throw UpdateError(name + ":ERR_SIZE_MISMATCH");
        // Manifests may give the digest in upper case, so it is lowered before comparing. A digest
        // that is not text becomes "", which no SHA-256 equals.
        const std::string declared = file.sha256.is_string() ? utf8::ascii_lower(file.sha256.get<std::string>()) : "";
        if (sha256_hex(body) != declared) throw UpdateError(name + ":ERR_SHA_MISMATCH");
        AtomicWriteOptions write;
        write.temp_suffix = ".part";
        write_file_atomic(stage_dir / name, body, write);
    }
    return stage_dir;
}

Json load_staged_release(const fs::path& stage_dir, const KnownMaps* known_maps, const std::string& file_name) {
    const fs::path file = stage_dir / file_name;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw UpdateError("release:ERR_MISSING");
    const auto bytes = try_read_file(file);
    // The file can vanish or be unreadable after the test above, so a failed read gets the same
    // code.
    if (!bytes) throw UpdateError("release:ERR_MISSING");
    auto release = read_json_bounded(*bytes);
    if (!release) throw UpdateError("release:ERR_JSON");
    const ReleaseValidation validation = validate_release(*release, known_maps);
    if (!validation.clean()) {
        OrderedJson records = OrderedJson::object();
        // Record codes are grouped under their record's key, so the message shows which records
        // failed as well as why.
        for (const auto& [key, codes] : validation.record_errors) append_member(records, key, OrderedJson(codes));
        const OrderedJson detail{{"release", validation.errors}, {"records", records}};
        JsonFormat format;
        format.spaced = true;
        format.ensure_ascii = true;
        throw UpdateError("release:ERR_VALIDATION:" + write_json(detail, format));
    }
    // The explicit move is needed because `*release` is not a local variable by name; a plain
    // return would copy the whole document.
    return std::move(*release);
}

std::optional<std::string> channel_manifest_url(const fs::path& marker_file) {
    const auto bytes = try_read_file(marker_file);
    if (!bytes) return std::nullopt;
    const auto marker = read_json_bounded(*bytes);
    if (!marker || !marker->is_object()) return std::nullopt;
    const auto it = marker->find("manifestUrl");
    if (it == marker->end() || !it->is_string()) return std::nullopt;
    std::string url(utf8::ascii_trim(it->get_ref<const std::string&>()));
    if (url.empty()) return std::nullopt;
    return url;
}

}  // namespace helmdeck
