/*
 * Checks a feed manifest and gathers its faults as codes instead of stopping at the first one.
 * validate_manifest looks at the top-level members, then walks the file entries, using the name,
 * extension and digest predicates and resolving each address against the allowed hosts. Limits on
 * count and total size apply to the manifest as a whole. Entries are returned even when they have
 * faults, so a caller must look at `errors` before using them.
 */
#include "helmdeck/datasync/feed/manifest_check.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// Explicit ASCII ranges keep the answer independent of the locale, unlike std::isalnum.
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only the part before the first dot counts: "nul.tar.gz" becomes "NUL" and matches, as does
// "com1.json". "COM0" fails the digit range and "COM10" the length of four, so both are ordinary
// names.
bool is_device_name(std::string_view name) {
    const std::string base = utf8::ascii_upper(std::string(name.substr(0, name.find('.'))));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}


}  // namespace

// Requiring a letter or digit first also rules out "..", hidden names such as ".x" and names that
// start like an option.
bool is_safe_file_name(std::string_view name) {
    if (name.empty() || name.size() > 128 || !is_alnum(name[0])) return false;
    for (char c : name)
        if (!(is_alnum(c) || c == '.' || c == '_' || c == '-')) return false;
    // Windows drops a trailing dot ("release.json." is "release.json").
    if (name.back() == '.') return false;
    return !is_device_name(name);
}

// The last extension is compared whole: "data.json.exe" is forbidden, while "data.json" passes
// although ".js" is on the list. A name without a dot has no extension to forbid.
bool has_forbidden_extension(std::string_view name) {
    static constexpr std::array<std::string_view, 11> forbidden{
        ".bat", ".cmd", ".com", ".dll", ".exe", ".js", ".lua", ".msi", ".ps1", ".scr", ".vbs"};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = utf8::ascii_lower(std::string(name.substr(dot)));
    return std::find(forbidden.begin(), forbidden.end(), ext) != forbidden.end();
}

bool is_digest(const Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

ManifestCheck validate_manifest(const Json& manifest, std::string_view manifest_url,
                                const std::optional<HostSet>& allowed_hosts) {
    ManifestCheck check;
    if (!manifest.is_object()) {
        // Without an object there are no members to check, so this is the sole code.
        check.errors.push_back("manifest:ERR_TYPE");
        return check;
    }
    auto& errors = check.errors;
    const Json& kind = member_or_null(manifest, "kind");
    if (!kind.is_string() || kind.get_ref<const std::string&>() != MANIFEST_KIND) errors.push_back("manifest:ERR_KIND");
    const Json& schema = member_or_null(manifest, "schemaVersion");
    if (!is_integer(schema) || schema != SCHEMA_VERSION) errors.push_back("manifest:ERR_SCHEMA");
    check.db_version = member_or_null(manifest, "dbVersion");
    if (!db_version_key(check.db_version)) errors.push_back("manifest:ERR_DBVERSION");
    check.min_bridge = member_or_null(manifest, "minAddonBridgeVersion");
    if (const auto bridge = positive_integer(check.min_bridge); !bridge) {
        errors.push_back("manifest:ERR_MINBRIDGE");
    } else if (*bridge > static_cast<std::uint64_t>(BRIDGE_VERSION)) {
        errors.push_back("manifest:ERR_BRIDGE_TOO_NEW");
    }

    // A given set replaces the manifest's own host; it does not add to it.
    const HostSet hosts = allowed_hosts ? *allowed_hosts : trusted_hosts(manifest_url);
    const Json& files = member_or_null(manifest, "files");
    if (!files.is_array() || files.empty()) {
        errors.push_back("manifest:ERR_FILES");
        // No entries also means no release file, so both codes are reported before the early
        // return.
        errors.push_back("manifest:ERR_NO_RELEASE_FILE");
        return check;
    }
    // Too many files does not end the check; the entries below still get their own codes.
    if (files.size() > MAX_FILES) errors.push_back("manifest:ERR_FILES_COUNT");

    std::unordered_set<std::string> seen_names;  // ASCII lower case: one file on Windows
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json& entry = files[i];
        const std::string scope = "files[" + std::to_string(i) + "]:";
        if (!entry.is_object()) {
            errors.push_back(scope + "ERR_TYPE");
            continue;
        }
        ManifestFile file;
        const Json& name = member_or_null(entry, "name");
        if (!name.is_string() || !is_safe_file_name(name.get_ref<const std::string&>())) {
            errors.push_back(scope + "ERR_NAME");
        } else {
            const auto& text = name.get_ref<const std::string&>();
            file.name = text;
            // A forbidden name is not recorded in `seen_names`, so a repeat of it gets
            // ERR_NAME_FORBIDDEN again, not ERR_DUP_NAME. Among the others, "A.json" after
            // "a.json" is a duplicate.
            if (has_forbidden_extension(text)) errors.push_back(scope + "ERR_NAME_FORBIDDEN");
            else if (!seen_names.insert(utf8::ascii_lower(text)).second) errors.push_back(scope + "ERR_DUP_NAME");
        }

        file.sha256 = member_or_null(entry, "sha256");
        if (!is_digest(file.sha256)) errors.push_back(scope + "ERR_SHA256");

        file.size = member_or_null(entry, "size");
        const auto size = positive_integer(file.size);
        // Only sizes within the per-file limit enter the total, so one absurd value cannot
        // overflow the sum or add a misleading ERR_TOTAL_SIZE.
        if (!size || *size > FILE_MAX_BYTES) errors.push_back(scope + "ERR_SIZE");
        else total += *size;

        file.url = member_or_null(entry, "url");
        if (!file.url.is_string() || utf8::ascii_trim(file.url.get_ref<const std::string&>()).empty()) {
            errors.push_back(scope + "ERR_URL");
        } else {
            // A refused address becomes a code of this entry, so the remaining entries are still
            // checked. `resolved` then stays empty.
            try {
                file.resolved = resolve_file_url(manifest_url, file.url.get_ref<const std::string&>(), hosts);
            } catch (const UpdateError& refusal) {
                errors.push_back(scope + refusal.what());
            }
        }

        const Json& role = member_or_null(entry, "role");
        // A non-empty text role is taken as given, whatever the file is called. With an absent,
        // null or empty role the name decides, in exact case: "release.json" is the release,
        // "Release.json" an extra.
        if (role.is_string() && !role.get_ref<const std::string&>().empty()) file.role = role.get<std::string>();
        else if (role.is_null() || role.is_string()) file.role = file.name && *file.name == "release.json" ? "release" : "extra";
        else file.role = "extra";  // a role that is no text names no known role
        if (file.role == "release") {
            // The first release entry wins. The index counts kept entries, not manifest positions:
            // in [42, {release}] the release is "files[1]" in codes but index 0 here, because the
            // 42 was skipped.
            if (check.release_entry) errors.push_back(scope + "ERR_DUP_RELEASE");
            else check.release_entry = check.files.size();
        }
        check.files.push_back(std::move(file));
    }
    if (total > TOTAL_MAX_BYTES) errors.push_back("manifest:ERR_TOTAL_SIZE");
    if (!check.release_entry) errors.push_back("manifest:ERR_NO_RELEASE_FILE");
    return check;
}

}  // namespace helmdeck
