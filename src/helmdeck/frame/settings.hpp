#pragma once
// The user's settings: one JSON object with 24 keys and fixed defaults, kept
// in "state/helmdeck_settings.json" of the workspace. Each key is a typed
// constant of frame/known_settings.hpp, through which code reads and writes it.
//
// Loading starts from the defaults, takes five keys over from the older
// "gui_settings.json" when the settings file lacks them, drops unknown keys
// and migrates a stale `wl_db_path`; a damaged file loads the defaults and
// is moved aside under a unique ".corrupt.json" name (the store-file rule)
// before anything writes over it.
// `set` changes memory only; `save` writes the whole map atomically;
// `save_soon` hands the whole map's text to a writer thread of its own and
// returns at once (frame/settings_writer.hpp), and `flush` waits for that
// write. The text is taken when `save_soon` is called, so the file always
// holds one whole state of the map.
//
// Threads: the window thread alone calls `set`, `store`, `save`, `save_soon`
// and `flush`; any
// thread may call `get`, `stored`, `holds` and `snapshot` at any time (a reader-writer lock
// guards the map; `save` writes a snapshot taken under it).

#include <filesystem>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/setting.hpp"
#include "helmdeck/frame/settings_writer.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/store/json_store_file.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The defaults of the 24 settings, in file order (paths from `paths`).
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

    // The setting as the program reads it (frame/setting.hpp says how a
    // value of another type reads).
    template <class T>
    T get(const Setting<T>& setting) const {
        Json stored;
        Json fallback;
        {
            std::shared_lock lock(mutex_);
            stored = find_locked(values_, setting.key());
            fallback = find_locked(defaults_, setting.key());
        }
        return setting.read(stored, setting.read(fallback, T{}));
    }

    // Changes the setting in memory only.
    template <class T>
    void set(const Setting<T>& setting, std::type_identity_t<T> value) {
        store(setting.key(), Setting<T>::to_json(value));
    }

    // By key, as the file holds it: for the file's own handling, a key named
    // at run time (a command-line option) and the tests of the file. Code
    // names a setting by its constant. `stored` gives `fallback` only for a
    // key the map does not hold (never one of the 24); a stored none reads
    // as null whatever the fallback.
    Json stored(std::string_view key, const Json& fallback = nullptr) const;
    bool holds(std::string_view key) const;
    // Any key is accepted (a key outside the 24 is written by the next save
    // and dropped by the next load).
    void store(std::string_view key, Json value);

    // Writes the whole map, indented by two spaces, non-ASCII kept, the 24 keys
    // first in their order, then other keys in the order they were set; the
    // rename is retried while refused for lack of permission. Throws IoError.
    // A write handed to the writer thread and not yet made is dropped (this
    // one is newer).
    void save();
    // As save(), on the writer thread: returns at once. Rethrows the IoError
    // of an earlier background write that no flush has reported yet (this
    // save is handed over all the same).
    void save_soon();
    // Waits until what save_soon handed over is on disk; rethrows the IoError
    // of a background write that failed since the last flush. For before a
    // reader of the file (another process, a backup) and before exit.
    void flush();

    // While held, save() and save_soon() write nothing: the settings file is
    // being replaced on disk (a restore), and the reload that follows drops
    // what memory holds. Holding drops a background write not yet made and
    // waits for one under way.
    void hold_saves(bool held);
    bool saves_held() const { return saves_held_; }

    // Reads the settings file again (as at construction); what was set in
    // memory and not saved is dropped. For after the file was replaced on disk.
    void reload(const Paths& paths) {
        writer_.drop_pending();
        load(paths);
    }

    // A copy of the whole map in file order.
    OrderedJson snapshot() const;

    const std::filesystem::path& path() const { return file_; }

    // Test seam: replaces the rename of save() (see AtomicWriteOptions).
    void set_rename_for_tests(RenameFunction rename) {
        writer_.idle();
        rename_ = std::move(rename);
    }

private:
    static Json find_locked(const OrderedJson& map, std::string_view key);
    void load(const Paths& paths);
    void migrate_stale_db_path(const Paths& paths);
    void write_text(const std::string& text);

    std::filesystem::path file_;
    std::filesystem::path v1_file_;
    JsonStoreFile store_file_;  // any JSON object; damaged files are moved aside
    RenameFunction rename_;
    bool saves_held_ = false;  // window thread only, as save()
    mutable std::shared_mutex mutex_;
    OrderedJson values_;    // always an object holding the 24 keys
    OrderedJson defaults_;  // the 24 defaults of the workspace loaded
    SettingsWriter writer_{[this](const std::string& text) { write_text(text); }};  // last: it ends first
};

}  // namespace helmdeck
