#pragma once
// The update service behind the Update Database page: the check fetches a
// release through the chosen transport, verifies its manifest, signature,
// files and records, stages it and keeps the result as the current plan; it
// never installs. Every collaborator can be handed in; what is not comes
// from the workspace's paths and the defaults.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datasync/feed/fetcher.hpp"
#include "helmdeck/datasync/feed/manifest_check.hpp"
#include "helmdeck/datasync/feed/signature_policy.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class Settings;

// Anything answering `get` by key; a missing key reads as null.
using SettingsLookup = std::function<Json(const std::string& key)>;
// The application's settings (they must outlive the lookup).
SettingsLookup settings_lookup(const Settings& settings);
// A plain map of settings (a value that is no object reads as empty).
SettingsLookup settings_map_lookup(Json values);

// The extra download hosts of `datasync_trusted_hosts`: a text split at runs
// of commas and white space, a list taken entry by entry; entries trimmed,
// empty ones dropped; any other value gives none.
std::vector<std::string> extra_hosts_setting(const Json& value);

struct DataSyncOptions {
    SettingsLookup settings;            // none reads as empty
    Fetcher fetch;                      // a transport that replaces the choice below
    Fetcher network_fetch;              // none: the HTTPS fetch of the feed
    std::function<bool()> wow_running;  // none: the game-running check of the process list
    std::filesystem::path stage_root;   // empty: "datasync" in the workspace's staging folder
    std::filesystem::path channel_marker;  // empty: the packaged "assets/feed_channel.json"
    std::optional<KeyTable> trusted_keys;  // none: TRUSTED_KEYS
    std::optional<KeyTable> dev_keys;      // none: DEV_KEYS
    std::optional<KnownMaps> known_maps;   // a fixed set replacing the lookup
    // The known uiMap ids when no fixed set is given; none from it (or a
    // failure) means no map id is refused as unknown. None: the zone
    // tables of the addon repository, through the correction service.
    std::function<std::optional<KnownMaps>()> known_maps_lookup;
    // The installed release copy; none: nothing is installed.
    std::function<std::optional<Json>()> installed_release;
};

struct UpdateCheckResult {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::string manifest_url;
    std::string update_source;
    std::optional<std::string> feed_dir;
    bool server_not_configured = false;
    bool no_release = false;
    std::optional<SignatureCheck> signature;  // once the signature was checked
    std::optional<bool> already_installed;    // once the signature passed
    std::optional<bool> downgrade;
    // On success.
    std::optional<std::string> db_version;
    std::optional<ReleaseDiff> diff;
    std::optional<std::vector<std::string>> changelog;
    // Where the files went, once every file was staged.
    std::optional<std::filesystem::path> stage_dir;

    // The result map: ok, errors, warnings, manifestUrl, updateSource,
    // feedDir, then the members that are present.
    OrderedJson to_json() const;
};

struct UpdatePlan {
    Json manifest;
    ManifestCheck check;
    std::filesystem::path stage_dir;
    Json release;
    ReleaseDiff diff;
    SignatureCheck signature;
    std::vector<std::string> changelog;
    bool downgrade = false;
    bool already_installed = false;
};

using CheckProgress = std::function<void(const std::string& step)>;

class DataSyncService {
public:
    DataSyncService(Paths paths, DataSyncOptions options = {});

    // The setting `datasync_manifest_url` when non-empty; the local feed's
    // address when a feed folder is set; the channel marker's; the placeholder.
    std::string manifest_url() const;
    // "local-feed", "https", "https-official" or "not-configured".
    std::string update_source() const;
    // The setting `datasync_feed_dir` when non-empty.
    std::optional<std::filesystem::path> feed_dir() const;

    // Runs every step up to and including staging and validation; refusals
    // come back in the result. Progress: "manifest", "download", "validate",
    // "diff". A failure that is no UpdateError (a full disk) is raised.
    UpdateCheckResult check(const CheckProgress& progress = {});

    const std::optional<UpdatePlan>& last_plan() const { return plan_; }

private:
    Json setting(const std::string& key) const;
    std::optional<std::string> text_setting(const std::string& key) const;
    std::optional<KnownMaps> known_maps() const;

    Paths paths_;
    DataSyncOptions options_;
    std::optional<UpdatePlan> plan_;
};

}  // namespace helmdeck
