/*
 * Converts the import store between its JSON document and memory, and applies changes to it.
 * Loading is lenient field by field, so a value of the wrong type becomes empty or a default
 * instead of costing the whole file, while saving rebuilds the complete document. apply_import
 * files a snapshot under the identity that snapshot_key derives, and progress_for_profile later
 * chooses among an entry's snapshots by snap_ts. Changes to a store touch memory only and last
 * once save_imports has run. Loading and saving judge the existing file through the same helper.
 */
#include "helmdeck/savedvars/character_imports.hpp"

#include <algorithm>

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/store/json_store_file.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// An absent value is written as null rather than left out, and text_of reads null back as absent.
template <class T>
OrderedJson opt(const std::optional<T>& v) {
    return v ? OrderedJson(*v) : OrderedJson(nullptr);
}

OrderedJson id_list(const QuestIdSet& ids) {
    // Starting as an array makes an empty set come out as [] and not as null.
    OrderedJson out = OrderedJson::array();
    for (auto id : ids) out.push_back(id);
    return out;
}

// A missing key, a null and a value of another type all give nothing, which leaves the choice of a
// default to the caller.
std::optional<std::string> text_of(const Json& obj, const char* name) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string text_or_empty(const Json& obj, const char* name) { return text_of(obj, name).value_or(""); }

// Asks for reals to be truncated, whereas ids_of insists on whole numbers: a level may lose its
// fraction, but 7.5 must not turn into quest 7.
std::optional<std::int64_t> int_of(const Json& obj, const char* name) {
    if (!obj.is_object()) return std::nullopt;
    auto it = obj.find(name);
    if (it == obj.end()) return std::nullopt;
    return int64_from_json(*it, JsonReals::truncated);
}

// Unusable elements are dropped one by one, so [12, 0, "x", 12] gives {12}.
QuestIdSet ids_of(const Json& obj, const char* name) {
    QuestIdSet out;
    if (!obj.is_object()) return out;
    auto it = obj.find(name);
    if (it == obj.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (auto id = int64_from_json(v, JsonReals::whole); id && *id > 0) out.insert(*id);
    return out;
}

CharacterScanRow scan_row_from_json(const Json& obj) {
    CharacterScanRow row;
    row.account = text_or_empty(obj, "account");
    row.realm_dir = text_or_empty(obj, "realmDir");
    row.char_dir = text_or_empty(obj, "charDir");
    row.flavor = text_or_empty(obj, "flavor");
    row.path = text_or_empty(obj, "path");
    if (obj.is_object()) {
        if (auto it = obj.find("mtime"); it != obj.end() && it->is_number()) row.mtime = it->get<double>();
        // The sign is tested before the cast, because -1 as an unsigned 64-bit value would become
        // 18446744073709551615.
        if (auto size = int_of(obj, "size"); size && *size >= 0) row.size = static_cast<std::uint64_t>(*size);
    }
    return row;
}

const std::string& or_from(const std::string& own, const std::string& fallback) {
    return own.empty() ? fallback : own;
}

}  // namespace

fs::path imports_path(const fs::path& state_dir) { return state_dir / "wow_progress.json"; }

// The pointer leads into the imports vector, so adding or erasing an entry can leave it dangling.
CharacterImportEntry* CharacterImports::find(const std::string& key) {
    for (auto& e : imports)
        if (e.key == key) return &e;
    return nullptr;
}

const CharacterImportEntry* CharacterImports::find(const std::string& key) const {
    // The other overload only reads, so casting const away changes nothing and keeps a single
    // search loop.
    return const_cast<CharacterImports*>(this)->find(key);
}

std::string snapshot_key(const CharacterSnapshot& snap) {
    // An empty guid counts as none; otherwise unrelated characters would all share the key
    // "guid:".
    if (snap.guid && !snap.guid->empty()) return "guid:" + *snap.guid;
    const CharacterScanRow& row = snap.source.path.empty() && snap.scan ? *snap.scan : snap.source;
    auto part = [](const std::string& own, const std::string& fallback) {
        const std::string& v = or_from(own, fallback);
        return v.empty() ? std::string("?") : v;
    };
    // With account "ACC", no realm folder and character folder "Bob" the key is "ACC|?|Bob"; the
    // question mark keeps the three positions apart.
    return part(snap.account, row.account) + "|" + part(snap.realm_dir, row.realm_dir) + "|" +
           part(snap.char_dir, row.char_dir);
}

double snap_ts(const CharacterSnapshot& snap) {
    // savedAt and file times are compared with each other as plain numbers, so both have to be in
    // seconds, the unit discover_characters gives mtime.
    if (snap.saved_at) return static_cast<double>(*snap.saved_at);
    // A source row with a path or a time is taken as present. One with a path but a zero time
    // therefore yields 0 and does not fall through to the scan row.
    if (!snap.source.path.empty() || snap.source.mtime != 0) return snap.source.mtime;
    if (snap.scan) return snap.scan->mtime;
    return 0;
}

OrderedJson scan_row_json(const CharacterScanRow& row) {
    OrderedJson j;
    j["account"] = row.account;
    j["charDir"] = row.char_dir;
    j["flavor"] = row.flavor;
    j["mtime"] = row.mtime;
    j["path"] = row.path;
    j["realmDir"] = row.realm_dir;
    j["size"] = row.size;
    return j;
}

// These key names are the file format and must match those in snapshot_from_json; renaming one on
// a single side makes stored values read as absent.
OrderedJson snapshot_json(const CharacterSnapshot& s) {
    OrderedJson j;
    j["schemaVersion"] = s.schema_version;
    j["name"] = opt(s.name);
    j["realm"] = opt(s.realm);
    j["account"] = s.account;
    j["realmDir"] = s.realm_dir;
    j["charDir"] = s.char_dir;
    j["race"] = opt(s.race);
    j["raceRaw"] = opt(s.race_raw);
    j["class"] = opt(s.klass);
    j["faction"] = opt(s.faction);
    j["guid"] = opt(s.guid);
    j["level"] = opt(s.level);
    j["xp"] = opt(s.xp);
    j["xpMax"] = opt(s.xp_max);
    j["levelSource"] = opt(s.level_source);
    j["savedAt"] = opt(s.saved_at);
    j["build"] = opt(s.build);
    j["identity"] = s.identity;
    j["completedQuestIDs"] = id_list(s.completed_quest_ids);
    j["activeQuestIDs"] = id_list(s.active_quest_ids);
    j["readyQuestIDs"] = id_list(s.ready_quest_ids);
    j["completeHistory"] = s.complete_history;
    j["historySource"] = s.history_source;
    j["completeness"] = s.completeness;
    j["source"] = scan_row_json(s.source);
    j["errors"] = s.errors;
    j["ok"] = s.ok;
    // Unlike the optional fields above, a missing scan row writes no key at all.
    if (s.scan) j["_scan"] = scan_row_json(*s.scan);
    return j;
}

CharacterSnapshot snapshot_from_json(const Json& j) {
    CharacterSnapshot s;
    s.name = text_of(j, "name");
    s.realm = text_of(j, "realm");
    s.account = text_or_empty(j, "account");
    s.realm_dir = text_or_empty(j, "realmDir");
    s.char_dir = text_or_empty(j, "charDir");
    s.race = text_of(j, "race");
    s.race_raw = text_of(j, "raceRaw");
    s.klass = text_of(j, "class");
    s.faction = text_of(j, "faction");
    s.guid = text_of(j, "guid");
    s.level = int_of(j, "level");
    s.xp = int_of(j, "xp");
    s.xp_max = int_of(j, "xpMax");
    s.level_source = text_of(j, "levelSource");
    s.saved_at = int_of(j, "savedAt");
    s.build = text_of(j, "build");
    // The fallbacks for identity, history source and completeness are the weakest values, so a
    // record with gaps claims less than it might, not more.
    s.identity = text_of(j, "identity").value_or("name_only");
    s.completed_quest_ids = ids_of(j, "completedQuestIDs");
    s.active_quest_ids = ids_of(j, "activeQuestIDs");
    s.ready_quest_ids = ids_of(j, "readyQuestIDs");
    // Restores the rule that a completed quest is neither active nor ready, whatever the file
    // says: completed {5} with active {5, 6} leaves active {6}.
    for (auto id : s.completed_quest_ids) {
        s.active_quest_ids.erase(id);
        s.ready_quest_ids.erase(id);
    }
    if (j.is_object()) {
        if (auto it = j.find("completeHistory"); it != j.end() && it->is_boolean()) s.complete_history = it->get<bool>();
        if (auto it = j.find("source"); it != j.end() && it->is_object()) s.source = scan_row_from_json(*it);
        if (auto it = j.find("_scan"); it != j.end() && it->is_object()) s.scan = scan_row_from_json(*it);
        if (auto it = j.find("errors"); it != j.end() && it->is_array())
            for (const auto& e : *it)
                if (e.is_string()) s.errors.push_back(e.get<std::string>());
    }
    s.history_source = text_of(j, "historySource").value_or("none");
    s.completeness = text_of(j, "completeness").value_or("IDENTITY_ONLY");
    return s;
}

namespace {

// The store's document under the store-file rule: a file that is no JSON is
// moved aside here; one of another kind, or whose imports are no object,
// stays in place and is marked to be moved aside before a save writes over it.
std::optional<Json> load_store_document(JsonStoreFile& file) {
    const auto loaded = file.load();
    if (!loaded) return std::nullopt;
    Json doc(*loaded);
    const auto imports = doc.find("imports");
    if (imports == doc.end() || !imports->is_object()) {
        file.reject_loaded();
        return std::nullopt;
    }
    return doc;
}

}  // namespace

CharacterImports load_imports(const fs::path& path) {
    CharacterImports store;
    JsonStoreFile file(path, IMPORT_KIND);
    const auto doc = load_store_document(file);
    if (!doc) return store;
    // load_store_document has already established that "imports" exists and is an object, so the
    // iterator needs no check.
    const auto imports = doc->find("imports");
    // nlohmann's object keeps its keys sorted: the file's entries in key order.
    for (const auto& [key, value] : imports->items()) {
        // A malformed entry is skipped alone and the others still load.
        if (!value.is_object()) continue;
        CharacterImportEntry e;
        // The member name decides the identity; the "key" field that save_imports writes inside
        // the entry is not consulted.
        e.key = key;
        e.account = text_or_empty(value, "account");
        e.realm = text_of(value, "realm");
        e.name = text_of(value, "name");
        e.realm_dir = text_or_empty(value, "realmDir");
        e.char_dir = text_or_empty(value, "charDir");
        e.guid = text_of(value, "guid");
        e.linked_profile_id = text_of(value, "linkedProfileId");
        if (auto snaps = value.find("snapshots"); snaps != value.end() && snaps->is_array())
            for (const auto& snap : *snaps)
                if (snap.is_object()) e.snapshots.push_back(snapshot_from_json(snap));
        // The surplus sits at the front because the oldest come first: of 10 snapshots the first 2
        // go. The size test is needed, since end() - SNAPSHOT_KEEP would point before the start of
        // a shorter vector.
        if (e.snapshots.size() > SNAPSHOT_KEEP)
            e.snapshots.erase(e.snapshots.begin(), e.snapshots.end() - SNAPSHOT_KEEP);
        store.imports.push_back(std::move(e));
    }
    return store;
}

void save_imports(const CharacterImports& store, const fs::path& path) {
    // An empty store has to be written as {}: a null here would be rejected as malformed by
    // load_store_document on the next read.
    OrderedJson imports = OrderedJson::object();
    for (const auto& e : store.imports) {
        OrderedJson j;
        j["key"] = e.key;
        j["account"] = e.account;
        j["realm"] = opt(e.realm);
        j["name"] = opt(e.name);
        j["realmDir"] = e.realm_dir;
        j["charDir"] = e.char_dir;
        j["guid"] = opt(e.guid);
        j["linkedProfileId"] = opt(e.linked_profile_id);
        OrderedJson snaps = OrderedJson::array();
        for (const auto& s : e.snapshots) snaps.push_back(snapshot_json(s));
        j["snapshots"] = std::move(snaps);
        // Assigning by key relies on the keys being unique, which apply_import ensures by
        // searching before it adds; a second entry with the same key would replace the first.
        imports[e.key] = std::move(j);
    }
    OrderedJson doc;
    doc["kind"] = IMPORT_KIND;
    doc["schemaVersion"] = 1;
    doc["imports"] = std::move(imports);
    JsonFormat format;
    format.indent = 2;
    format.sort_keys = true;
    // What is there now decides whether it must be moved aside first.
    JsonStoreFile file(path, IMPORT_KIND);
    (void)load_store_document(file);
    // The save must go through the same JsonStoreFile object that was just checked, because a
    // rejection is marked on that object.
    file.save_text(write_json(doc, format));
}

// The returned reference points into store.imports, so use it before another entry is added or
// erased.
CharacterImportEntry& apply_import(CharacterImports& store, const CharacterSnapshot& snap,
                                   const std::optional<std::string>& profile_id) {
    const std::string key = snapshot_key(snap);
    CharacterImportEntry* entry = store.find(key);
    if (!entry) {
        CharacterImportEntry fresh;
        fresh.key = key;
        fresh.account = snap.account;
        fresh.realm = snap.realm;
        fresh.name = snap.name;
        fresh.realm_dir = snap.realm_dir;
        fresh.char_dir = snap.char_dir;
        fresh.guid = snap.guid;
        store.imports.push_back(std::move(fresh));
        entry = &store.imports.back();
    }
    // Guid, name and realm are refreshed only when the snapshot has them, so a sparse snapshot
    // does not wipe what an earlier one supplied. The account and folders keep the values from the
    // entry's creation, and a call without a profile leaves an existing link alone.
    if (snap.guid) entry->guid = snap.guid;
    if (snap.name) entry->name = snap.name;
    if (snap.realm) entry->realm = snap.realm;
    if (profile_id) entry->linked_profile_id = profile_id;
    // Snapshots are kept in the order of the calls, not sorted by time, so importing an older file
    // late puts it last. That is why progress_for_profile compares times instead of taking the
    // back.
    entry->snapshots.push_back(snap);
    if (entry->snapshots.size() > SNAPSHOT_KEEP)
        entry->snapshots.erase(entry->snapshots.begin(), entry->snapshots.end() - SNAPSHOT_KEEP);
    return *entry;
}

// Without remove_snapshots the entry and its history remain, and progress_for_profile merely stops
// matching it.
bool unlink_import(CharacterImports& store, const std::string& key, bool remove_snapshots) {
    auto it = std::find_if(store.imports.begin(), store.imports.end(),
                           [&](const CharacterImportEntry& e) { return e.key == key; });
    if (it == store.imports.end()) return false;
    if (remove_snapshots) store.imports.erase(it);
    else it->linked_profile_id.reset();
    return true;
}

std::optional<LinkedProgress> progress_for_profile(const CharacterImports& store, const std::string& profile_id) {
    for (const auto& e : store.imports) {
        // An empty optional never equals a string, so an unlinked entry cannot match, not even for
        // an empty profile id. A linked entry without snapshots is passed over and the search goes
        // on.
        if (e.linked_profile_id != profile_id || e.snapshots.empty()) continue;
        // Beginning at the front and replacing only on a strictly later time settles ties: times
        // 100, 300, 300 select the second snapshot.
        const CharacterSnapshot* best = &e.snapshots.front();
        for (const auto& s : e.snapshots)
            if (snap_ts(s) > snap_ts(*best)) best = &s;
        LinkedProgress p;
        p.completed = best->completed_quest_ids;
        p.active = best->active_quest_ids;
        // Ready quests are handed on as active ones: active {3} and ready {4} give active {3, 4}.
        p.active.insert(best->ready_quest_ids.begin(), best->ready_quest_ids.end());
        p.completeness = best->completeness;
        p.complete_history = best->complete_history;
        p.level = best->level;
        p.xp = best->xp;
        p.xp_max = best->xp_max;
        p.name = best->name;
        p.realm = best->realm;
        p.saved_at = best->saved_at;
        p.history_source = best->history_source;
        return p;
    }
    return std::nullopt;
}

}  // namespace helmdeck
