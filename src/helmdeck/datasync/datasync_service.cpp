/*
 * Runs the update check of the release feed: it picks the manifest address, fetches and validates
 * the manifest, judges its signature, stages the listed files, loads the staged release and
 * compares it with the installed one. Settings are asked through a lookup function on each read,
 * with defaults that may depend on the paths. check() records whatever run_check() returns,
 * refusals included. A run first clears plan_ and stores a new plan only after its last test has
 * passed, so a refused run leaves none of its own; run_check() touches plan_ and state_ under
 * mutex_.
 */
#include "helmdeck/datasync/datasync_service.hpp"

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/datasync/feed/feed_urls.hpp"
#include "helmdeck/datasync/feed/https_fetch.hpp"
#include "helmdeck/datasync/feed/local_feed.hpp"
#include "helmdeck/datasync/feed/release_staging.hpp"
#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

// The lookup holds a reference, so the Settings object must outlive it and its copies. Each call
// asks that object afresh.
SettingsLookup settings_lookup(const Settings& settings) {
    return [&settings](std::string_view key) { return settings.stored(key); };
}

// The values are moved into the lookup, which then depends on no outside object. A missing key and
// values that are no JSON object both answer with null.
SettingsLookup settings_map_lookup(Json values) {
    return [values = std::move(values)](std::string_view key) {
        if (!values.is_object()) return Json();
        const auto it = values.find(key);
        return it == values.end() ? Json() : *it;
    };
}

// Accepts one text with separators or a JSON array; a value of another type gives an empty list.
// With "a.example, b.example" the comma adds the first name, the blank after it adds an empty text
// that is dropped, and the end of the text adds the second name.
std::vector<std::string> extra_hosts_setting(const Json& value) {
    std::vector<std::string> hosts;
    const auto add = [&](std::string_view text) {
        const std::string_view trimmed = utf8::ascii_trim(text);
        if (!trimmed.empty()) hosts.emplace_back(trimmed);
    };
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        std::string current;
        for (char c : text) {
            if (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                add(current);
                current.clear();
            } else {
                current.push_back(c);
            }
        }
        // The last name has no separator behind it, so the loop alone would lose it.
        add(current);
    } else if (value.is_array()) {
        for (const Json& entry : value) {
            // An entry that is neither text nor null is kept as its JSON text, so the number 12
            // becomes "12".
            if (entry.is_string()) add(entry.get_ref<const std::string&>());
            else if (!entry.is_null()) add(entry.dump());
        }
    }
    return hosts;
}

// The first six keys are written in every result. The two plain flags appear only when true, while
// an optional value appears once it is set, even to false: an absent "alreadyInstalled" means the
// check ended before versions were compared.
OrderedJson UpdateCheckResult::to_json() const {
    OrderedJson out{{"ok", ok},
                    {"errors", errors},
                    {"warnings", warnings},
                    {"manifestUrl", manifest_url},
                    {"updateSource", update_source},
                    {"feedDir", optional_json(feed_dir)}};
    if (server_not_configured) out["serverNotConfigured"] = true;
    if (no_release) out["noRelease"] = true;
    if (signature) out["signature"] = signature->to_json();
    if (already_installed) out["alreadyInstalled"] = *already_installed;
    if (downgrade) out["downgrade"] = *downgrade;
    if (db_version) out["dbVersion"] = *db_version;
    if (diff) out["diff"] = diff->to_json();
    if (changelog) out["changelog"] = *changelog;
    return out;
}

namespace {

std::optional<KnownMaps> repository_known_maps(const Paths& paths) {
    try {
        // The correction service receives a pointer to this object, so it is declared first and
        // destroyed last.
        GameData game_data(paths.repo_root);
        CorrectionService corrections(CorrectionStore::default_path(paths.state_dir), &game_data);
        return corrections.known_map_ids();
    } catch (const std::exception&) {
        return std::nullopt;  // no zone tables: no map id is refused as unknown
    }
}

// A missing or malformed changelog gives an empty list, and entries that are not text are dropped;
// neither refuses the release.
std::vector<std::string> changelog_of(const Json& manifest) {
    std::vector<std::string> lines;
    const Json* list = present_member(manifest, "changelog");
    if (list && list->is_array())
        for (const Json& line : *list)
            if (line.is_string()) lines.push_back(line.get<std::string>());
    return lines;
}

}  // namespace

namespace {

fs::path journal_path(const Paths& paths, const DataSyncOptions& options) {
    return options.state_path.empty() ? DataSyncState::default_path(paths.state_dir) : options.state_path;
}

}  // namespace

// The initialiser of state_ reads paths_ and options_, so both must be declared before it in the
// class. The body then fills each location left empty with its default below the given paths.
DataSyncService::DataSyncService(Paths paths, DataSyncOptions options)
    : paths_(std::move(paths)),
      options_(std::move(options)),
      state_(journal_path(paths_, options_), {}, options_.journal_writes) {
    if (options_.installed_copy.empty()) options_.installed_copy = paths_.state_dir / INSTALLED_RELEASE_FILE_NAME;
    if (options_.backup_copy.empty()) options_.backup_copy = paths_.state_dir / BACKUP_RELEASE_FILE_NAME;
    if (options_.stage_root.empty()) options_.stage_root = paths_.staging_dir / "datasync";
    if (options_.channel_marker.empty()) options_.channel_marker = paths_.pkg_dir / "assets" / FEED_CHANNEL_PATH;
    // The HTTPS client is created only when the caller supplied no network fetch; the fetcher
    // shares ownership of it.
    if (!options_.network_fetch)
        options_.network_fetch = https_fetcher(std::make_shared<HttpsClient>(), feed_user_agent(paths_.app_version));
}

// Without a lookup the stored value is null, and the setting decides between that and the default
// derived from the paths.
template <class T>
T DataSyncService::read(const Setting<T>& setting) const {
    const Json stored = options_.settings ? options_.settings(setting.key()) : Json();
    return setting.read(stored, setting.default_value(paths_));
}
// The install part of the service reads text settings from its own file.
template std::optional<std::string> DataSyncService::read(const Setting<std::optional<std::string>>&) const;

// Empty text counts as unset, so a cleared setting falls through to the next source instead of
// naming an empty folder or address.
std::optional<std::string> DataSyncService::nonempty_text(const TextOrNoneSetting& setting) const {
    std::optional<std::string> text = read(setting);
    if (text && text->empty()) text.reset();
    return text;
}

std::optional<fs::path> DataSyncService::feed_dir() const {
    if (auto dir = nonempty_text(setting::datasync_feed_dir)) return fs::path(*dir);
    return std::nullopt;
}

// The first source present wins: the address setting, the local feed folder, the channel marker,
// then the placeholder that run_check() refuses as not configured.
std::string DataSyncService::manifest_url() const {
    if (auto url = nonempty_text(setting::datasync_manifest_url)) return *url;
    if (feed_dir()) return std::string(LOCAL_FEED_MANIFEST_URL);
    if (auto channel = channel_manifest_url(options_.channel_marker)) return *channel;
    return std::string(DEFAULT_MANIFEST_URL);
}

// The folder is asked first here, unlike in manifest_url(), because it decides the transport even
// when an address is set as well. With both set, the result shows the configured address and
// "local-feed".
std::string DataSyncService::update_source() const {
    if (feed_dir()) return "local-feed";
    if (nonempty_text(setting::datasync_manifest_url)) return "https";
    if (channel_manifest_url(options_.channel_marker)) return "https-official";
    return "not-configured";
}

// A fixed set wins over the lookup, and the lookup over the repository. A lookup that throws gives
// no set at all; it does not fall back to the repository.
std::optional<KnownMaps> DataSyncService::known_maps() const {
    if (options_.known_maps) return options_.known_maps;
    if (options_.known_maps_lookup) {
        try {
            return options_.known_maps_lookup();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return repository_known_maps(paths_);
}

UpdateCheckResult DataSyncService::check(const CheckProgress& progress) {
    UpdateCheckResult result = run_check(progress);
    record_check(result);
    return result;
}

// Expected refusals come back as a result with error codes, and ok becomes true only at the end.
// Progress names arrive in the order "manifest", "download", "validate", "diff", stopping where
// the check is refused.
UpdateCheckResult DataSyncService::run_check(const CheckProgress& progress) {
    const auto step = [&](const char* name) {
        if (progress) progress(name);
    };
    UpdateCheckResult result;
    {
        const std::lock_guard lock(mutex_);
        plan_.reset();
    }
    const std::string configured = manifest_url();
    result.manifest_url = configured;
    result.update_source = update_source();
    const auto folder = feed_dir();
    if (folder) result.feed_dir = folder->string();
    const auto refuse = [&](std::string code) -> UpdateCheckResult& {
        result.errors.push_back(std::move(code));
        return result;
    };

    std::string address;
    try {
        address = validate_manifest_url(configured);
    } catch (const UpdateError& refusal) {
        return refuse(refusal.what());
    }
    // The comparison uses the trimmed address, so the placeholder is recognised with blanks around
    // it too, and no transfer is started for it.
    if (address == DEFAULT_MANIFEST_URL) {
        result.server_not_configured = true;
        return refuse("ERR_SERVER_NOT_CONFIGURED");
    }

    // This one set is handed to the manifest transfer, the manifest validation and the staging of
    // files, so all three work with the same hosts.
    const HostSet allowed = trusted_hosts(address, extra_hosts_setting(read(setting::datasync_trusted_hosts)));
    // A fetcher supplied in the options replaces both the folder and the network; otherwise a
    // configured folder keeps the check off the network fetch.
    Fetcher transport;
    if (options_.fetch) transport = options_.fetch;
    else if (folder) transport = LocalFeedFetch(*folder);
    else transport = options_.network_fetch;

    step("manifest");
    Json manifest;
    try {
        FetchOptions fetch_options;
        fetch_options.max_bytes = MANIFEST_MAX_BYTES;
        fetch_options.allowed_hosts = allowed;
        auto parsed = read_json_bounded(transport(address, fetch_options));
        if (!parsed) return refuse("manifest:ERR_JSON");
        manifest = std::move(*parsed);
    } catch (const UpdateError& refusal) {
        const std::string code = refusal.what();
        // The HTTPS transport reports a missing manifest as "ERR_FETCH:HTTP_404". That is shown as
        // a feed without a release; other codes pass through unchanged.
        if (code.find("HTTP_404") != std::string::npos) {
            result.no_release = true;
            return refuse("ERR_NO_RELEASE");
        }
        return refuse(code);
    } catch (const std::exception&) {
        return refuse("manifest:ERR_JSON");
    }

    ManifestCheck manifest_check = validate_manifest(manifest, address, allowed);
    if (!manifest_check.errors.empty()) {
        result.errors = manifest_check.errors;
        return result;
    }

    // The key tables are borrowed from options_, not copied, so the policy must not outlive this
    // service.
    SignaturePolicy policy;
    if (options_.trusted_keys) policy.trusted_keys = &*options_.trusted_keys;
    if (options_.dev_keys) policy.dev_keys = &*options_.dev_keys;
    // The permissions count only when they hold JSON true.
    policy.allow_dev_key = read(setting::datasync_allow_dev_key);
    policy.allow_unsigned = read(setting::datasync_allow_unsigned);
    SignatureCheck signature = check_signature(manifest, policy);
    // Stored before the error is looked at, so a refused signature still reaches the caller with
    // its details. Nothing has been downloaded besides the manifest at this point.
    result.signature = signature;
    if (signature.error) return refuse(*signature.error);
    if (signature.warning) result.warnings.push_back(*signature.warning);

    // The version the journal records as installed (the installed copy's
    // when the journal has none) against the manifest's.
    const std::optional<Json> installed = installed_release();
    const auto new_key = db_version_key(manifest_check.db_version);
    std::optional<std::string> journal_version;
    {
        const std::lock_guard lock(mutex_);
        journal_version = state_.installed_version();
    }
    const Json* copy_version = installed ? present_member(*installed, "dbVersion") : nullptr;
    // A journal version takes precedence even when it yields no key; the installed copy is asked
    // only when the journal has no version.
    const auto old_key = journal_version ? db_version_key(*journal_version)
                         : copy_version  ? db_version_key(*copy_version)
                                         : std::nullopt;
    // Both flags are false when either version yields no comparable key. Neither refuses the
    // check; they travel with the result and the plan.
    result.already_installed = old_key && new_key && *old_key == *new_key;
    result.downgrade = old_key && new_key && *new_key < *old_key;

    step("download");
    Json release;
    try {
        result.stage_dir = stage_files(manifest_check, transport, options_.stage_root, allowed);
        step("validate");
        // Kept in a local because the loader gets a pointer into it; a null pointer stands for no
        // known set.
        const auto maps = known_maps();
        release = load_staged_release(*result.stage_dir, maps ? &*maps : nullptr, *manifest_check.release_file()->name);
    } catch (const UpdateError& refusal) {
        return refuse(refusal.what());
    }
    // The user consents to the version the manifest names; a release file
    // of another version would install something else.
    if (release.value("dbVersion", Json()) != manifest_check.db_version)
        return refuse("release:ERR_DBVERSION_MISMATCH");

    // Runs while the release is still in its local variable, since it is moved into the plan
    // below. Without an installed release the old side is null.
    ReleaseDiff diff = diff_releases(installed ? &*installed : nullptr, &release);
    step("diff");

    UpdatePlan plan;
    // Must be read before the manifest is moved into the plan.
    plan.changelog = changelog_of(manifest);
    plan.signature = signature;
    plan.diff = diff;
    plan.stage_dir = *result.stage_dir;
    plan.downgrade = *result.downgrade;
    plan.already_installed = *result.already_installed;
    plan.check = std::move(manifest_check);
    plan.manifest = std::move(manifest);
    plan.release = std::move(release);

    result.ok = true;
    // Read from the plan because manifest_check has been moved from.
    result.db_version = plan.check.db_version.get<std::string>();
    result.diff = std::move(diff);
    result.changelog = plan.changelog;
    {
        // The plan is built without the lock and moved in as a whole, so a reader holding the
        // mutex sees either no plan or a complete one.
        const std::lock_guard lock(mutex_);
        plan_ = std::move(plan);
    }
    return result;
}

}  // namespace helmdeck
