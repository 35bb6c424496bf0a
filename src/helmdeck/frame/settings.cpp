/*
 * Keeps the settings as one ordered map in memory, built from three layers: the defaults, then
 * values taken over from the older file, then what the settings file holds. `load` builds the
 * layers in local maps, swaps them in under the lock and only then looks for a stale database
 * path. Changes reach memory through `store`; `save` and `save_soon` turn a snapshot into text,
 * which `write_text` puts on disk from the window thread or the writer thread. The two never write
 * at once, because `save` first waits for the writer to fall idle.
 */
#include "helmdeck/frame/settings.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// The resolved form of a path (links followed as far as they exist); nothing on failure.
std::optional<fs::path> resolved(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    if (ec) return std::nullopt;
    fs::path out = fs::weakly_canonical(abs, ec);
    if (ec) return std::nullopt;
    return out;
}

// Compares whole components, not characters: "/opt/app2" does not lie inside "/opt/app", though
// its text starts with it. A path lies inside itself.
bool lies_inside(const fs::path& child, const fs::path& parent) {
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (p->empty() && std::next(p) == parent.end()) break;  // trailing separator
        if (c == child.end() || *c != *p) return false;
    }
    return true;
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// The order of the visit becomes the order of the keys in the file.
OrderedJson default_settings(const Paths& paths) {
    OrderedJson d = OrderedJson::object();
    visit_settings([&](const auto& setting) {
        d[std::string(setting.key())] = OrderedJson(setting.to_json(setting.default_value(paths)));
    });
    return d;
}

// Valid JSON of another type, such as a list, is returned as it is, so a caller that needs an
// object must check for one.
Json read_json_or_empty(const fs::path& file) {
    const auto text = try_read_file(file);
    if (!text) return Json::object();
    Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Json::object();
    return doc;
}

bool is_stale_install_db(const std::string& path_text, const fs::path& pkg_dir) {
    const fs::path path(path_text);
    std::vector<std::string> parts;
    for (const auto& part : path) parts.push_back(utf8::ascii_lower(part.string()));
    const auto first = [&](const char* name) {
        return std::find(parts.begin(), parts.end(), name) - parts.begin();
    };
    // `first` gives n for a name that is absent, so an index below n means found. In
    // "/old/helmdeck/_internal/repo/a.db" the root is component 0, "helmdeck" 2, "_internal" 3 and
    // "repo" 4, which fits the signature.
    const auto n = static_cast<std::ptrdiff_t>(parts.size());
    const auto repo = first("repo");
    const auto helmdeck = first("helmdeck");
    const auto internal = first("_internal");
    const bool signature = repo < n && ((helmdeck < n && helmdeck < repo) || (internal < n && internal < repo));
    if (!signature) return false;
    const auto resolved_path = resolved(path);
    const auto resolved_pkg = resolved(pkg_dir);
    // A path that cannot be resolved does not count as stale here.
    if (!resolved_path || !resolved_pkg) return false;
    return !lies_inside(*resolved_path, *resolved_pkg);
}

Settings::Settings(const Paths& paths) : Settings(paths, paths.settings_path) {}

// `file_` is declared first and so is initialised first; the other two are built from it, as the
// parameter has been moved from by then.
Settings::Settings(const Paths& paths, fs::path file)
    : file_(std::move(file)), v1_file_(file_.parent_path() / "gui_settings.json"), store_file_(file_, "") {
    load(paths);
}

void Settings::load(const Paths& paths) {
    OrderedJson defaults = default_settings(paths);
    OrderedJson values = defaults;
    const std::optional<OrderedJson> loaded = store_file_.load();
    // Without a loaded object every key counts as lacking, so the older file may supply the
    // taken-over ones.
    Json stored = loaded ? Json(*loaded) : Json::object();
    Json older = read_json_or_empty(v1_file_);
    if (!older.is_object()) older = Json::object();

    visit_taken_over_settings([&](const auto& setting) {
        const std::string key(setting.key());
        if (stored.contains(key)) return;  // a stored none counts as holding it
        const auto it = older.find(key);
        // Only a truthy older value is taken over; an empty text or false leaves the default in
        // place.
        if (it != older.end() && json_truthy(*it)) stored[key] = *it;
    });
    // `values` already holds each default key in order, so assigning here replaces values without
    // moving keys.
    for (const auto& [key, value] : stored.items())
        if (defaults.contains(key)) values[key] = OrderedJson(value);

    {
        // Readers see either the whole old map or the whole new one. The lock must be released
        // before the migration, whose `get` and `set` take the same non-recursive mutex and would
        // deadlock.
        std::unique_lock lock(mutex_);
        values_ = std::move(values);
        defaults_ = std::move(defaults);
    }
    migrate_stale_db_path(paths);
}

void Settings::migrate_stale_db_path(const Paths& paths) {
    const auto current = get(setting::wl_db_path);
    // Nothing changes unless the default database exists, so a path is never swapped for one that
    // leads nowhere.
    if (!current || current->empty() || !is_file(paths.default_wl_db)) return;
    bool stale = false;
    if (!is_file(*current)) {
        stale = true;
    } else if (is_stale_install_db(*current, paths.pkg_dir)) {
        const auto a = resolved(*current);
        const auto b = resolved(paths.default_wl_db);
        // An old-looking path that resolves to the default database itself, for instance through a
        // link, is kept.
        stale = !a || !b || *a != *b;
    }
    const std::string default_text = paths.default_wl_db.string();
    if (!stale || *current == default_text) return;
    set(setting::wl_db_migrated_from, *current);
    set(setting::wl_db_path, default_text);
    try {
        save();
    } catch (const std::exception&) {
        // The values stay changed in memory; the next save writes them.
    }
}

// The caller must hold `mutex_`. The result is a copy, usable after the lock is gone; a missing
// key gives null.
Json Settings::find_locked(const OrderedJson& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? Json() : Json(*it);
}

Json Settings::stored(std::string_view key, const Json& fallback) const {
    std::shared_lock lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    return Json(*it);
}

bool Settings::holds(std::string_view key) const {
    std::shared_lock lock(mutex_);
    return values_.contains(key);
}

void Settings::store(std::string_view key, Json value) {
    std::unique_lock lock(mutex_);
    values_[std::string(key)] = OrderedJson(std::move(value));
}

OrderedJson Settings::snapshot() const {
    std::shared_lock lock(mutex_);
    return values_;
}

void Settings::write_text(const std::string& text) {
    AtomicWriteOptions options;
    options.retry_on_permission = true;
    options.rename = rename_;
    store_file_.save_text(text, options);
}

void Settings::save() {
    if (saves_held_) return;
    const std::string text = pretty_json(snapshot(), 2, false);
    // Must come before the write: a pending older text could otherwise be written after this one
    // and replace it.
    writer_.drop_pending();
    write_text(text);
}

void Settings::save_soon() {
    if (saves_held_) return;
    writer_.write_later(pretty_json(snapshot(), 2, false));
    // Comes after the hand-over, so that reporting an earlier failure does not lose the present
    // text.
    writer_.rethrow_failure();
}

void Settings::flush() { writer_.flush(); }

// Releasing the hold writes nothing by itself; changes set meanwhile wait for the next save.
void Settings::hold_saves(bool held) {
    if (held) writer_.drop_pending();
    saves_held_ = held;
}

}  // namespace helmdeck
