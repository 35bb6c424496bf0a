#pragma once
// The user's settings: one JSON object with 24 keys and fixed defaults, kept
// in "state/helmdeck_settings.json" of the workspace.
//
// Loading starts from the defaults, takes five keys over from the older
// "gui_settings.json" when the settings file lacks them, drops unknown keys
// and migrates a stale `wl_db_path`; a damaged file loads the defaults and
// is moved aside under a unique ".corrupt.json" name (the store-file rule)
// before anything writes over it.
// `set` changes memory only; `save` writes the whole map atomically.
//
// Threads: the window thread alone calls `set` and `save`; any thread may
// call `get`, `contains` and `snapshot` at any time (a reader-writer lock
// guards the map; `save` writes a snapshot taken under it).

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/store/json_store_file.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The 24 keys, in the order of the file.
inline constexpr std::array<std::string_view, 24> SETTINGS_KEYS = {
    "wow_cache_path",     "wl_db_path",           "snapshot_path",           "output_path",
    "last_online_update", "window_geometry",      "nav_selection",           "easy_mode",
    "font_scale",         "language",             "wow_addons_path",         "wow_dir",
    "active_profile_id",  "active_route_id",      "datasync_manifest_url",   "datasync_trusted_hosts",
    "datasync_allow_unsigned", "datasync_feed_dir", "datasync_allow_dev_key", "discovery_autoscan",
    "community_optin",    "last_remote_refresh",  "rev_filter_preset",       "wl_db_migrated_from",
};

// The keys taken over from the older settings file, in takeover order.
inline constexpr std::array<std::string_view, 5> V1_TAKEOVER_KEYS = {
    "wow_cache_path", "wl_db_path", "snapshot_path", "output_path", "last_online_update",
};

// The defaults of the 24 keys, in file order (paths from `paths`).
OrderedJson default_settings(const Paths& paths);

// The parsed JSON of a UTF-8 file, or an empty object on any failure.
Json read_json_or_empty(const std::filesystem::path& file);

// True when the path points into an earlier installation's packaged
// repository: its lower-cased components have "helmdeck" (or "_internal")
// before "repo", and the resolved path does not lie inside `pkg_dir`.
bool is_stale_install_db(const std::string& path_text, const std::filesystem::path& pkg_dir);

class Settings {
public:
    // Loads the settings file of the workspace (paths.settings_path).
    explicit Settings(const Paths& paths);
    // Loads another settings file; the older file is "gui_settings.json" beside it.
    Settings(const Paths& paths, std::filesystem::path file);

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The held value; `fallback` only for a key the map does not hold (never
    // one of the 24). A stored none reads as null whatever the fallback.
    Json get(const std::string& key, const Json& fallback = nullptr) const;

    // The value when it is a text; nothing for none or another type.
    std::optional<std::string> get_text(const std::string& key) const;

    bool contains(const std::string& key) const;

    // Changes the value in memory only; any key is accepted (a key outside the
    // 24 is written by the next save and dropped by the next load).
    void set(const std::string& key, Json value);

    // Writes the whole map, indented by two spaces, non-ASCII kept, the 24 keys
    // first in their order, then other keys in the order they were set; the
    // rename is retried while refused for lack of permission. Throws IoError.
    void save();

    // While held, save() writes nothing: the settings file is being replaced
    // on disk (a restore), and the reload that follows drops what memory holds.
    void hold_saves(bool held) { saves_held_ = held; }
    bool saves_held() const { return saves_held_; }

    // Reads the settings file again (as at construction); what was set in
    // memory and not saved is dropped. For after the file was replaced on disk.
    void reload(const Paths& paths) { load(paths); }

    // A copy of the whole map in file order.
    OrderedJson snapshot() const;

    const std::filesystem::path& path() const { return file_; }

    // Test seam: replaces the rename of save() (see AtomicWriteOptions).
    void set_rename_for_tests(RenameFunction rename) { rename_ = std::move(rename); }

private:
    void load(const Paths& paths);
    void migrate_stale_db_path(const Paths& paths);

    std::filesystem::path file_;
    std::filesystem::path v1_file_;
    JsonStoreFile store_file_;  // any JSON object; damaged files are moved aside
    RenameFunction rename_;
    bool saves_held_ = false;  // window thread only, as save()
    mutable std::shared_mutex mutex_;
    OrderedJson values_;  // always an object holding the 24 keys
};

}  // namespace helmdeck
