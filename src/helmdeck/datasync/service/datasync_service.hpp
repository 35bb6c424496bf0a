#pragma once
// The update service behind the Update Database page: the check fetches a
// release through the chosen transport, verifies its manifest, signature,
// files and records, stages it and keeps the result as the current plan; it
// never installs. Installing the plan, rolling back and installing the
// player's approved fixes each journal the user's consent (saved before
// anything in the game folder changes) and then swap the overlay pack.
// Every collaborator can be handed in; what is not comes from the
// workspace's paths and the defaults.
//
// The check, install, rollback and local pack run on the operation
// runner's worker; status() and last_plan() are asked on the window's
// thread meanwhile. The plan and the journal are guarded by the service's
// mutex and handed out as copies; the long steps (fetching, copying the
// pack) run without holding it.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datasync/feed/fetcher.hpp"
#include "helmdeck/datasync/feed/manifest_check.hpp"
#include "helmdeck/datasync/feed/signature_policy.hpp"
#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/datasync/install/pack_install.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/release_validation.hpp"
#include "helmdeck/datasync/pack/datasync_pack.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class CorrectionStore;
class Settings;

// Anything answering the stored value of a setting's key (the service reads
// it through the setting's constant); a missing key reads as null.
using SettingsLookup = std::function<Json(std::string_view key)>;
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
    // The installed release copy; none: the copy file below.
    std::function<std::optional<Json>()> installed_release;

    // The update journal and the two release copies; empty: their files in
    // the workspace's "state" folder.
    std::filesystem::path state_path;
    std::filesystem::path installed_copy;
    std::filesystem::path backup_copy;
    // The atomic writer's options of the journal (a seam for its failures).
    AtomicWriteOptions journal_writes;
    // The AddOns folder when none is given; none: the detection over the
    // settings `wow_addons_path` and `wow_dir`.
    std::function<std::optional<std::filesystem::path>()> detect_addons;
    // The renames, copies and file writes of install and rollback.
    PackFileOps file_ops;
    // The current time; none: the system clock.
    std::function<stamps::TimePoint()> clock;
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

// The current plan: after a check the verified release with what the
// check found; after a local export only the staged folder, the release
// and the local provenance.
struct UpdatePlan {
    std::string provenance{PROVENANCE_PUBLISHED};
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

// What export_local_pack gives: the local release, the folder its pack
// was written to and its number of records.
struct LocalPackExport {
    Json release;
    std::filesystem::path stage_dir;
    std::size_t records = 0;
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

    // The given detection, else detect_addons_dir with the settings.
    std::optional<std::filesystem::path> addons_dir() const;
    // The installed release copy, or none.
    std::optional<Json> installed_release() const;

    // For the page: installed, backup, lastCheckUtc, lastCheckResult, the
    // last 20 events as history (all from the journal), addonsDir,
    // wowRunning, manifestUrl, feedDir, updateSource, bridgeVersion.
    OrderedJson status() const;
    // A copy of the whole journal.
    OrderedJson journal() const;

    // Runs every step up to and including staging and validation; refusals
    // come back in the result. Progress: "manifest", "download", "validate",
    // "diff". Every end of a check is recorded in the journal. A failure
    // that is no UpdateError (a full disk) is raised and not recorded.
    // `should_stop` is asked before every fetch and polled during one; once
    // it says true the check ends with "ERR_CANCELLED".
    UpdateCheckResult check(const CheckProgress& progress = {}, std::function<bool()> should_stop = {});

    // A copy of the current plan.
    std::optional<UpdatePlan> last_plan() const;

    // The current plan's release record count and content hash, read in
    // place (a large release is not copied); none without a plan.
    struct PlanReleaseFacts {
        std::size_t records = 0;
        std::string content_sha256;
    };
    std::optional<PlanReleaseFacts> last_plan_release() const;

    // Installs the checked plan into the given (else the detected) AddOns
    // folder for the writer `by`. UpdateError "ERR_NO_PLAN",
    // "ERR_NO_ADDONS_DIR" and those of install_tree; a refused install
    // keeps the plan, a successful one clears it.
    PackInstallResult install(const std::optional<std::filesystem::path>& addons = std::nullopt,
                              const std::string& by = "user");
    // Restores the latest backup (or removes a pack without predecessor).
    // The plan stays as it is.
    PackRollbackResult rollback(const std::optional<std::filesystem::path>& addons = std::nullopt,
                                const std::string& by = "user");
    // Writes the pack of the store's approved corrections into the stage
    // root's folder "local-<dbVersion>" and makes it the plan.
    LocalPackExport export_local_pack(const CorrectionStore& store);
    // Installs the local plan; "ERR_NO_PLAN" for any other.
    PackInstallResult install_local_pack(const std::optional<std::filesystem::path>& addons = std::nullopt,
                                         const std::string& by = "user");

private:
    template <class T>
    T read(const Setting<T>& setting) const {
        const Json stored = options_.settings ? options_.settings(setting.key()) : Json();
        return setting.read(stored, setting.default_value(paths_));
    }
    // The text of the setting when it is a non-empty text.
    std::optional<std::string> nonempty_text(const TextOrNoneSetting& setting) const;
    std::optional<KnownMaps> known_maps() const;
    stamps::TimePoint now() const;
    UpdateCheckResult run_check(const CheckProgress& progress, std::function<bool()> should_stop);
    void record_check(const UpdateCheckResult& result);
    std::filesystem::path require_addons(const std::optional<std::filesystem::path>& addons) const;
    // Journals the consent and saves it before anything changes.
    void save_consent(std::string_view action, const std::optional<std::string>& version, const std::string& by);
    PackSwapOptions swap_options() const;
    // Runs an install or rollback on a copy of the journal, which then
    // replaces the service's journal whatever the outcome.
    template <class Operation>
    auto on_journal(Operation&& operation);

    Paths paths_;
    DataSyncOptions options_;
    mutable std::mutex mutex_;  // guards plan_ and state_
    std::optional<UpdatePlan> plan_;
    DataSyncState state_;
};

}  // namespace helmdeck
