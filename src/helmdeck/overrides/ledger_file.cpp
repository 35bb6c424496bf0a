/*
 * Converts the override ledger between its records and JSON, and loads and saves it as a file.
 * Loading is strict about the outer frame, where a wrong kind or container type throws, but
 * lenient inside it: a field of the wrong type takes a default and a list item of the wrong type
 * is skipped. The writer and the reader name each member separately, so a new field has to be
 * added to both to survive a save and a load.
 */
#include "helmdeck/overrides/ledger_file.hpp"

#include <system_error>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

Json strings_json(const std::vector<std::string>& list) { return Json(list); }

Json optional_int(const std::optional<std::int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

// Null when the parent is not an object or lacks the key. A member holding JSON null is still
// returned, so callers test the type themselves.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A member that is missing or not a text gives the fallback, which is empty unless the caller
// names one.
std::string text_of(const Json& object, const char* key, std::string fallback = {}) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

std::optional<std::string> optional_text(const Json& object, const char* key) {
    const Json* v = member(object, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// Reals are refused here, unlike in the edit spec reader, which passes a different rule for them.
std::optional<std::int64_t> int_of(const Json& object, const char* key) {
    const Json* v = member(object, key);
    return v ? int64_from_json(*v, JsonReals::refused) : std::nullopt;
}

// Skips items of another type and keeps the rest in order: ["a", 5, "b"] gives "a" and "b".
std::vector<std::string> strings_of(const Json& object, const char* key) {
    std::vector<std::string> out;
    if (const Json* v = member(object, key); v && v->is_array())
        for (const Json& item : *v)
            if (item.is_string()) out.push_back(item.get<std::string>());
    return out;
}

std::vector<std::int64_t> ints_of(const Json& object, const char* key) {
    std::vector<std::int64_t> out;
    if (const Json* v = member(object, key); v && v->is_array())
        for (const Json& item : *v)
            if (std::optional<std::int64_t> n = int64_from_json(item, JsonReals::refused)) out.push_back(*n);
    return out;
}

// Lets nested reads go on without null checks, since each field below then takes its default.
// EMPTY is static because the returned reference must outlive the call.
const Json& object_or_empty(const Json& object, const char* key) {
    static const Json EMPTY = Json::object();
    const Json* v = member(object, key);
    return v && v->is_object() ? *v : EMPTY;
}

// An empty mode is left out and read back as empty, so it survives a round trip;
// resolve_target_profiles treats an empty profile mode as ALL_ELIGIBLE.
void put_mode(Json& out, const std::string& mode) {
    if (!mode.empty()) out["mode"] = mode;
}

}  // namespace

fs::path ledger_path(const Paths& paths) { return paths.hk_dir / LEDGER_PATH; }

// Empty lists and unset anchors are written out, as [] and null, so only an empty mode leaves a
// member out.
Json to_json(const OverrideEdit& e) {
    Json profiles = Json::object();
    put_mode(profiles, e.profiles.mode);
    profiles["races"] = strings_json(e.profiles.races);
    profiles["classes"] = strings_json(e.profiles.classes);
    profiles["factions"] = strings_json(e.profiles.factions);
    profiles["profileKeys"] = strings_json(e.profiles.profileKeys);
    Json bands = Json::object();
    put_mode(bands, e.bands.mode);
    bands["bandIndexes"] = e.bands.bandIndexes;
    Json placement = Json::object();
    put_mode(placement, e.placement.mode);
    placement["anchorQuestId"] = optional_int(e.placement.anchorQuestId);
    placement["anchorNpcId"] = optional_int(e.placement.anchorNpcId);
    placement["anchorStepIndex"] = optional_int(e.placement.anchorStepIndex);
    placement["bandIndex"] = optional_int(e.placement.bandIndex);
    Json history = Json::array();
    for (const EditHistoryEntry& h : e.history) history.push_back({{"at", h.at}, {"op", h.op}, {"by", h.by}});

    Json out = Json::object();
    out["editId"] = e.editId;
    out["createdUtc"] = e.createdUtc;
    out["questId"] = e.questId;
    // Profiles and bands sit together under "target", while placement is a member of the edit
    // itself; edit_from_json follows the same nesting.
    out["target"] = {{"profiles", std::move(profiles)}, {"bands", std::move(bands)}};
    out["placement"] = std::move(placement);
    out["inclusion"] = e.inclusion;
    // Null keeps an unset value apart from an empty text: optional_text reads only a text back as
    // set.
    out["sourceSha"] = e.sourceSha ? Json(*e.sourceSha) : Json(nullptr);
    out["confidence"] = e.confidence;
    out["note"] = e.note;
    out["status"] = e.status;
    out["history"] = std::move(history);
    return out;
}

Json to_json(const LedgerRevision& r) {
    Json out = {{"rev", r.rev}, {"at", r.at}, {"op", r.op}, {"by", r.by}, {"editId", r.editId}};
    // The member is absent, not null, for a revision without a snapshot.
    if (r.editSnapshot) out["editSnapshot"] = to_json(*r.editSnapshot);
    return out;
}

Json to_json(const OverrideLedger& ledger) {
    Json edits = Json::object();
    // The list becomes an object keyed by edit id, so ids must be unique: of two edits with the
    // same id only the later one would be written.
    for (const OverrideEdit& e : ledger.edits) edits[e.editId] = to_json(e);
    Json revisions = Json::array();
    for (const LedgerRevision& r : ledger.revisions) revisions.push_back(to_json(r));
    return {{"schemaVersion", ledger.schemaVersion},
            {"kind", ledger.kind},
            {"edits", std::move(edits)},
            {"revisions", std::move(revisions)}};
}

// A given edit_id wins over the record's own "editId" member, which is used only when the argument
// is empty, as it is for revision snapshots.
OverrideEdit edit_from_json(const Json& v, std::string_view edit_id) {
    OverrideEdit e;
    e.editId = edit_id.empty() ? text_of(v, "editId") : std::string(edit_id);
    e.createdUtc = text_of(v, "createdUtc");
    // An unreadable quest id becomes 0, which validate_edit_shape reports as BAD_QUEST_ID.
    e.questId = int_of(v, "questId").value_or(0);
    const Json& target = object_or_empty(v, "target");
    const Json& profiles = object_or_empty(target, "profiles");
    e.profiles.mode = text_of(profiles, "mode");
    e.profiles.races = strings_of(profiles, "races");
    e.profiles.classes = strings_of(profiles, "classes");
    e.profiles.factions = strings_of(profiles, "factions");
    e.profiles.profileKeys = strings_of(profiles, "profileKeys");
    const Json& bands = object_or_empty(target, "bands");
    e.bands.mode = text_of(bands, "mode");
    e.bands.bandIndexes = ints_of(bands, "bandIndexes");
    const Json& placement = object_or_empty(v, "placement");
    e.placement.mode = text_of(placement, "mode");
    e.placement.anchorQuestId = int_of(placement, "anchorQuestId");
    e.placement.anchorNpcId = int_of(placement, "anchorNpcId");
    e.placement.anchorStepIndex = int_of(placement, "anchorStepIndex");
    e.placement.bandIndex = int_of(placement, "bandIndex");
    e.inclusion = text_of(v, "inclusion");
    e.sourceSha = optional_text(v, "sourceSha");
    // The one text here whose default is not empty.
    e.confidence = text_of(v, "confidence", ledger::DEFAULT_CONFIDENCE);
    e.note = text_of(v, "note");
    e.status = text_of(v, "status");
    // Only the entries from the file may remain, whatever history a new OverrideEdit starts with.
    e.history.clear();
    if (const Json* history = member(v, "history"); history && history->is_array())
        for (const Json& h : *history)
            if (h.is_object()) e.history.push_back({text_of(h, "at"), text_of(h, "op"), text_of(h, "by")});
    return e;
}

// Needs an object of the right kind. "edits" and "revisions" may each be absent or null, so an
// object holding only the right "kind" loads as a ledger without edits.
OverrideLedger ledger_from_json(const Json& value, const std::string& where) {
    // Builds the exception without throwing it, so both checks below report the same text with the
    // place it came from.
    const auto foreign = [&] { return LedgerError("not a manual-overrides ledger: " + where); };
    if (!value.is_object() || text_of(value, "kind") != ledger::LEDGER_KIND) throw foreign();
    const Json* edits = member(value, "edits");
    const Json* revisions = member(value, "revisions");
    if ((edits && !edits->is_null() && !edits->is_object()) || (revisions && !revisions->is_null() && !revisions->is_array()))
        throw foreign();

    OverrideLedger ledger;
    // The number is kept as it was read, so a later save writes the same version back.
    ledger.schemaVersion = int_of(value, "schemaVersion").value_or(ledger::SCHEMA_VERSION);
    ledger.kind = ledger::LEDGER_KIND;
    // The object's key becomes the edit's id, even if the record holds a different "editId".
    if (edits && edits->is_object())
        for (const auto& [id, record] : edits->items())
            if (record.is_object()) ledger.edits.push_back(edit_from_json(record, id));
    if (revisions && revisions->is_array())
        for (const Json& r : *revisions) {
            // One odd entry is passed over and the remaining revisions still load; a missing
            // number inside an entry becomes 0.
            if (!r.is_object()) continue;
            LedgerRevision rev;
            rev.rev = int_of(r, "rev").value_or(0);
            rev.at = text_of(r, "at");
            rev.op = text_of(r, "op");
            rev.by = text_of(r, "by");
            rev.editId = text_of(r, "editId");
            if (const Json* snapshot = member(r, "editSnapshot"); snapshot && snapshot->is_object())
                rev.editSnapshot = edit_from_json(*snapshot);
            ledger.revisions.push_back(std::move(rev));
        }
    return ledger;
}

// The exact text that save_ledger writes, indented by 2.
std::string ledger_text(const OverrideLedger& ledger) { return pretty_json(to_json(ledger), 2); }

// A file that does not exist is the normal first start and gives an empty ledger.
OverrideLedger load_ledger(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return empty_ledger();
    const std::string text = read_file(path, LEDGER_MAX_BYTES);
    const std::optional<Json> document = read_json_bounded(text);
    // A file that is there but cannot be parsed must throw: treated as empty, it would be replaced
    // by the next save and its edits lost.
    if (!document) throw ValueError("the override ledger is not valid JSON: " + path.string());
    return ledger_from_json(*document, path.string());
}

// The whole text is built before the write begins, so a failure while building it leaves the file
// untouched.
void save_ledger(const OverrideLedger& ledger, const fs::path& path) { write_file_atomic(path, ledger_text(ledger)); }

}  // namespace helmdeck
