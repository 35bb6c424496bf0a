/*
 * Reads an edit request from JSON and writes previews and commit results back out. Reading is
 * strict about types: a missing or null member keeps the default of EditSpec, and a wrong type
 * throws with the member's name. Whether a mode word or a band index makes sense is left to the
 * later shape check. Writing leaves out or empties what a row never reached, so a reader can tell
 * "not checked" from "checked, nothing found".
 */
#include "helmdeck/overrides/edit_spec.hpp"

#include "helmdeck/support/json/json_number.hpp"

namespace helmdeck {

namespace {

// A null member counts as absent, so the readers below leave the default in place for it.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

[[noreturn]] void refuse(const char* key) { throw ValueError(std::string("edit spec: bad ") + key); }

void read_text(const Json& object, const char* key, std::string& out) {
    if (const Json* v = member(object, key)) {
        if (!v->is_string()) refuse(key);
        out = v->get<std::string>();
    }
}

// A given array replaces the default, even when it is empty. One wrong item refuses the whole
// spec.
void read_texts(const Json& object, const char* key, std::vector<std::string>& out) {
    if (const Json* v = member(object, key)) {
        if (!v->is_array()) refuse(key);
        out.clear();
        for (const Json& item : *v) {
            if (!item.is_string()) refuse(key);
            out.push_back(item.get<std::string>());
        }
    }
}

// Text goes through the digit parser and anything else through the number parser, so "123" and 123
// give the same id; when either gives nothing, the member is refused.
std::int64_t integer(const Json& v, const char* key) {
    std::optional<std::int64_t> n;
    if (v.is_string()) n = int64_from_digits(v.get<std::string>());
    else n = int64_from_json(v, JsonReals::whole);
    if (!n) refuse(key);
    return *n;
}

void read_int(const Json& object, const char* key, std::optional<std::int64_t>& out) {
    if (const Json* v = member(object, key)) out = integer(*v, key);
}

void read_ints(const Json& object, const char* key, std::vector<std::int64_t>& out) {
    if (const Json* v = member(object, key)) {
        if (!v->is_array()) refuse(key);
        out.clear();
        for (const Json& item : *v) out.push_back(integer(item, key));
    }
}

// A repeated key would keep only its last reason; the lists passed here are built from sets of
// profile keys, so theirs are unique.
OrderedJson pairs_json(const std::vector<std::pair<std::string, std::string>>& pairs) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [key, reason] : pairs) out[key] = reason;
    return out;
}

}  // namespace

// Copies all of the request except the quest list, which is replaced by the one id. Preview and
// commit both build their edits through this, so a new EditSpec member must be added here to reach
// either.
NewEditFields edit_fields(const EditSpec& s, std::int64_t qid) {
    NewEditFields f;
    f.questId = qid;
    f.inclusion = s.inclusion;
    f.profileMode = s.profileMode;
    f.races = s.races;
    f.classes = s.classes;
    f.factions = s.factions;
    f.profileKeys = s.profileKeys;
    f.bandMode = s.bandMode;
    f.bandIndexes = s.bandIndexes;
    f.placement = s.placement;
    f.anchorQuestId = s.anchorQuestId;
    f.anchorNpcId = s.anchorNpcId;
    f.anchorStepIndex = s.anchorStepIndex;
    f.bandIndex = s.bandIndex;
    f.note = s.note;
    return f;
}

// Unknown words pass: an inclusion of "FOO" is read as it stands and later blocks each known quest
// with BAD_INCLUSION.
EditSpec edit_spec_from_json(const Json& value) {
    if (!value.is_object()) throw ValueError("edit spec: not a JSON object");
    EditSpec s;
    read_ints(value, "qids", s.qids);
    read_text(value, "inclusion", s.inclusion);
    read_text(value, "profileMode", s.profileMode);
    read_texts(value, "races", s.races);
    read_texts(value, "classes", s.classes);
    read_texts(value, "factions", s.factions);
    read_texts(value, "profileKeys", s.profileKeys);
    read_text(value, "bandMode", s.bandMode);
    read_ints(value, "bandIndexes", s.bandIndexes);
    read_text(value, "placement", s.placement);
    read_int(value, "anchorQuestId", s.anchorQuestId);
    read_int(value, "anchorNpcId", s.anchorNpcId);
    read_int(value, "anchorStepIndex", s.anchorStepIndex);
    read_int(value, "bandIndex", s.bandIndex);
    read_text(value, "note", s.note);
    return s;
}

OrderedJson to_json(const PreviewRow& row) {
    OrderedJson out = OrderedJson::object();
    out["qid"] = row.qid;
    if (row.name) out["name"] = *row.name;
    out["verdict"] = row.verdict;
    out["reasons"] = row.reasons;
    out["profiles"] = OrderedJson::object();
    // Before the profile step the "profiles" object stays empty and "selectorExcluded" is absent,
    // instead of showing empty lists that would look like a result.
    if (row.profiles_resolved) {
        out["profiles"]["included"] = row.included;
        out["profiles"]["excluded"] = pairs_json(row.excluded);
        out["selectorExcluded"] = pairs_json(row.selectorExcluded);
    }
    out["bands"] = row.bands;
    if (!row.patchProtected.empty()) out["patchProtected"] = row.patchProtected;
    out["endpoint"] = OrderedJson::object();
    if (row.endpoint) out["endpoint"] = {{"status", row.endpoint->status}, {"resolved", row.endpoint->resolved}};
    // Absent means the row ended before the prerequisite step; an empty array means the quest has
    // none.
    if (row.prereqs) out["prereqs"] = *row.prereqs;
    return out;
}

OrderedJson to_json(const EditPreview& preview) {
    OrderedJson rows = OrderedJson::array();
    for (const PreviewRow& row : preview.rows) rows.push_back(to_json(row));
    OrderedJson out = OrderedJson::object();
    out["rows"] = std::move(rows);
    out["ok"] = preview.ok;
    out["review"] = preview.review;
    out["blocked"] = preview.blocked;
    out["total"] = preview.total;
    return out;
}

OrderedJson to_json(const CommitResult& r) {
    OrderedJson out = OrderedJson::object();
    out["applied"] = r.applied;
    // An aborted commit has no "editIds" at all, while one that ran but accepted nothing shows an
    // empty array.
    if (!r.aborted) out["editIds"] = r.editIds;
    out["aborted"] = r.aborted;
    out["preview"] = to_json(r.preview);
    if (r.error) out["error"] = *r.error;
    return out;
}

}  // namespace helmdeck
