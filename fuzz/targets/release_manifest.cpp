// A release manifest as the update check takes it from the feed, on any
// bytes: the bounded reader, the manifest checks, the signature check over
// its canonical bytes (the dev key allowed and unsigned manifests too, so
// every branch is reached), then the whole check of the update service with
// the input as the feed's manifest and its release file served from the
// manifest's first entry name. Codes, never a crash.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/feed/manifest_check.hpp"
#include "helmdeck/datasync/feed/signature_policy.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace {

constexpr const char* MANIFEST_URL = "https://feed.example.invalid/db/stable/manifest.json";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::text_of(data, size);
    const auto doc = helmdeck::read_json_bounded(bytes);
    if (!doc) return 0;
    (void)helmdeck::validate_manifest(*doc, MANIFEST_URL);
    if (doc->is_object()) {
        helmdeck::SignaturePolicy policy;
        policy.allow_dev_key = true;
        policy.allow_unsigned = true;
        (void)helmdeck::check_signature(*doc, policy).to_json();
        (void)helmdeck::canonical_bytes(*doc);
    }

    const fuzz::ScratchFolder folder;
    helmdeck::PathRoots roots;
    roots.workspace = folder.path() / "ws";
    roots.pkg_dir = folder.path() / "pkg";
    roots.repo_root = folder.path() / "repo";
    roots.install_root = roots.workspace;
    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(helmdeck::Json{
        {"datasync_manifest_url", MANIFEST_URL}, {"datasync_allow_unsigned", true}, {"datasync_allow_dev_key", true}});
    options.known_maps = helmdeck::KnownMaps{1412, 1413};
    options.stage_root = folder.path() / "stage";
    options.installed_release = [] { return std::optional<helmdeck::Json>(); };
    // The manifest is the input; any file it names is a small release.
    options.fetch = [bytes](const std::string& address, const helmdeck::FetchOptions&) -> std::string {
        if (address == MANIFEST_URL) return std::string(bytes);
        return R"({"kind":"WAYLOFT_DB_RELEASE","schemaVersion":1,"dbVersion":"1","records":[]})";
    };
    helmdeck::DataSyncService service(helmdeck::Paths::from_roots(roots), std::move(options));
    try {
        (void)service.check().to_json();
    } catch (const helmdeck::IoError&) {
        // a staging write the scratch folder refused
    }
    return 0;
}
