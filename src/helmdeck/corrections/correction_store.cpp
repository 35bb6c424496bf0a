/*
 * Keeps the quest corrections as one JSON document in memory and rewrites its file after each
 * operation. The free functions work on a document passed to them and do no locking, while
 * CorrectionStore calls them with its mutex held. An operation replaces the quest's record and
 * appends a revision holding the record before and after; undo takes the last revision off and
 * puts its "before" back. Readers get copies, so what they hold does not change under them. Public
 * methods that call another locking method must not hold the mutex themselves, since it is not
 * recursive.
 */
#include "helmdeck/corrections/correction_store.hpp"

#include <algorithm>

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {
namespace {

// apply_op calls this before it touches the document, so an unknown operation throws with nothing
// changed.
std::string status_after(std::string_view op) {
    if (op == correction::OP_SAVE_DRAFT) return std::string(correction::DRAFT);
    if (op == correction::OP_APPROVE) return std::string(correction::APPROVED);
    if (op == correction::OP_REJECT) return std::string(correction::REJECTED);
    if (op == correction::OP_NEEDS_EVIDENCE) return std::string(correction::NEEDS_EVIDENCE);
    throw ValueError("unknown correction operation: " + std::string(op));
}

// The records object and revision list of a store document; a document
// without them gains them, one with values of another shape is refused.
std::pair<Json*, Json*> store_parts(Json& store) {
    if (!store.is_object()) throw ValueError("a correction store document must be an object");
    // Indexing adds a null member for a missing key, and the lines below turn null into an empty
    // container; a null already in the document is therefore treated like a missing key. The
    // pointers returned lead into `store` itself, so edits through them change the document.
    Json& records = store["records"];
    Json& revisions = store["revisions"];
    if (records.is_null()) records = Json::object();
    if (revisions.is_null()) revisions = Json::array();
    if (!records.is_object() || !revisions.is_array())
        throw ValueError("a correction store needs a records object and a revisions list");
    return {&records, &revisions};
}

}  // namespace

Json empty_store() {
    return Json{{"kind", std::string(correction::KIND)},
                {"schemaVersion", correction::SCHEMA_VERSION},
                {"records", Json::object()},
                {"revisions", Json::array()}};
}

Json load_store(JsonStoreFile& file) {
    const std::optional<OrderedJson> loaded = file.load();
    if (!loaded) return empty_store();
    // Sorted keys in memory: the file is written that way.
    Json doc = Json::parse(loaded->dump());
    // Both members must exist from here on, because the const readers of CorrectionStore index
    // them without checking. A member that is present but null is not filled in: it fails the
    // shape test below and the document reads as empty.
    if (!doc.contains("records")) doc["records"] = Json::object();
    if (!doc.contains("revisions")) doc["revisions"] = Json::array();
    if (!doc["records"].is_object() || !doc["revisions"].is_array()) {
        file.reject_loaded();
        return empty_store();
    }
    return doc;
}

void save_store(const Json& store, JsonStoreFile& file) { file.save_text(pretty_json(store, 2, false) + "\n"); }

// The status, quest id and document shape are checked before a record or revision changes, so a
// ValueError leaves both as they were. The caller's record replaces the stored one as a whole;
// fields are not merged.
QuestCorrection apply_op(Json& store, std::string_view op, const QuestCorrection& record, const std::string& by) {
    const std::string status = status_after(op);
    const std::optional<long long> qid = record.qid();
    if (!qid) throw ValueError("a correction record needs an integer quest id");
    const std::string key = std::to_string(*qid);
    auto [records_ptr, revisions_ptr] = store_parts(store);
    Json& records = *records_ptr;
    Json& revisions = *revisions_ptr;

    const auto stored = records.find(key);
    // A copy, because the entry is overwritten below. It stays null for a quest without a record,
    // which undo_last reads as "remove the record again".
    const Json before = stored == records.end() ? Json() : *stored;
    // The history comes from the stored record, not from the one passed in, so a caller holding an
    // older copy cannot drop entries from it.
    const Json stored_history =
        before.is_object() && before.contains("history") && before["history"].is_array() ? before["history"]
                                                                                         : Json::array();

    // Taken once, so the record, its history entry and the revision carry the same time.
    const std::string now = now_utc();
    Json after = record.json();
    after["status"] = status;
    // Counts on from the record passed in, not from the stored one: passing a record at rev 3
    // stores rev 4.
    after["rev"] = record.rev() + 1;
    after["by"] = by;
    after["updatedUtc"] = now;
    // Other operations leave an `approvedUtc` that the record already carries, so its presence
    // does not mean the record is approved now; the status decides that.
    if (op == correction::OP_APPROVE) after["approvedUtc"] = now;
    if (!after.contains("createdUtc")) after["createdUtc"] = now;
    Json history = stored_history;
    history.push_back(Json{{"at", now}, {"op", std::string(op)}, {"by", by}});
    after["history"] = std::move(history);

    records[key] = after;
    // Numbered by position in the list: with 4 revisions stored the new one gets 5, and after an
    // undo that number is given out again.
    revisions.push_back(Json{{"rev", revisions.size() + 1},
                             {"at", now},
                             {"op", std::string(op)},
                             {"qid", *qid},
                             {"by", by},
                             {"before", before},
                             {"after", after}});
    return QuestCorrection(std::move(after));
}

// Restoring `before` also brings back the old rev, status and history, so the undone operation
// leaves no trace in the record. There is no redo list; the returned revision is what remains of
// it.
std::optional<Json> undo_last(Json& store) {
    auto [records_ptr, revisions_ptr] = store_parts(store);
    Json& records = *records_ptr;
    Json& revisions = *revisions_ptr;
    if (revisions.empty()) return std::nullopt;
    Json revision = revisions.back();
    revisions.erase(revisions.size() - 1);
    if (!revision.is_object()) return revision;  // a damaged entry restores nothing
    const Json& qid = revision["qid"];
    const auto whole = int64_from_json(qid, JsonReals::refused);
    // An integer is written in digits just as apply_op writes its keys, so 1234 finds "1234"; a
    // text id is used as it stands.
    const std::string key = whole ? std::to_string(*whole) : (qid.is_string() ? qid.get<std::string>() : std::string());
    const Json& before = revision["before"];
    if (before.is_null())
        records.erase(key);
    else
        records[key] = before;
    return revision;
}

std::map<long long, ApprovedCorrection> approved_overlay(const Json& store) {
    std::map<long long, ApprovedCorrection> out;
    // Looks the member up instead of indexing, so a const document without records gives an empty
    // overlay rather than an error.
    const auto records = store.find("records");
    if (records == store.end() || !records->is_object()) return out;
    for (const auto& [key, value] : records->items()) {
        if (!value.is_object()) continue;
        const QuestCorrection record(value);
        if (record.status() != correction::APPROVED) continue;
        // Records are keyed by the quest id in digits; any other key is no quest.
        const auto qid = int64_from_digits(key);
        if (!qid) continue;
        ApprovedCorrection a;
        a.pickup = record.pickup();
        a.turnin = record.turnin();
        a.objectives = Json::array();
        for (const Json& objective : record.objectives()) a.objectives.push_back(objective);
        a.source_url = json_text(value, "sourceUrl");
        a.note = json_text(value, "note");
        out.emplace(*qid, std::move(a));
    }
    return out;
}

CorrectionStore::CorrectionStore(std::filesystem::path file, JsonStoreFile::MoveFunction move)
    : file_(std::move(file), std::string(correction::KIND), std::move(move)) {
    // Runs after file_ is built, and needs no lock because no other thread can reach the object
    // during construction.
    data_ = load_store(file_);
}

std::filesystem::path CorrectionStore::default_path(const std::filesystem::path& state_dir) {
    return state_dir / std::string(correction::STORE_FILE_NAME);
}

// Replaces the whole document, so a change left only in memory by a failed save is dropped.
void CorrectionStore::load() {
    std::lock_guard lock(mutex_);
    data_ = load_store(file_);
}

void CorrectionStore::save() {
    std::lock_guard lock(mutex_);
    save_store(data_, file_);
}

std::optional<QuestCorrection> CorrectionStore::record(long long qid) const {
    std::lock_guard lock(mutex_);
    const Json& records = data_["records"];
    const auto it = records.find(std::to_string(qid));
    if (it == records.end() || !it->is_object()) return std::nullopt;
    return QuestCorrection(*it);
}

// Takes no lock of its own because record() does; the status is then read from the copy.
std::optional<std::string> CorrectionStore::status_for(long long qid) const {
    const std::optional<QuestCorrection> r = record(qid);
    if (!r) return std::nullopt;
    return json_optional_text(r->json(), "status");
}

std::vector<QuestCorrection> CorrectionStore::records() const {
    std::vector<QuestCorrection> out;
    {
        std::lock_guard lock(mutex_);
        for (const Json& value : data_["records"])
            if (value.is_object()) out.emplace_back(value);
    }
    // Sorting happens on the copies after the lock is released. Ties keep the document's key
    // order, which is by text, so quest "10" comes before quest "9".
    std::stable_sort(out.begin(), out.end(), [](const QuestCorrection& a, const QuestCorrection& b) {
        return a.updated_utc() > b.updated_utc();
    });
    return out;
}

std::map<long long, ApprovedCorrection> CorrectionStore::overlay() const {
    std::lock_guard lock(mutex_);
    return approved_overlay(data_);
}

std::set<long long> CorrectionStore::approved_ids() const {
    std::set<long long> ids;
    // overlay() takes the mutex, so locking here as well would deadlock.
    for (const auto& [qid, _] : overlay()) ids.insert(qid);
    return ids;
}

bool CorrectionStore::can_undo() const {
    std::lock_guard lock(mutex_);
    return !data_["revisions"].empty();
}

// The lock covers both the change and the save, so the file is written in the order the changes
// were made. If the save throws, the next successful save writes the kept change too.
QuestCorrection CorrectionStore::apply(std::string_view op, const QuestCorrection& record, const std::string& by) {
    std::lock_guard lock(mutex_);
    QuestCorrection stored = apply_op(data_, op, record, by);
    save_store(data_, file_);
    return stored;
}

QuestCorrection CorrectionStore::save_draft(const QuestCorrection& record, const std::string& by) {
    return apply(correction::OP_SAVE_DRAFT, record, by);
}
QuestCorrection CorrectionStore::approve(const QuestCorrection& record, const std::string& by) {
    return apply(correction::OP_APPROVE, record, by);
}
QuestCorrection CorrectionStore::reject(const QuestCorrection& record, const std::string& by) {
    return apply(correction::OP_REJECT, record, by);
}
QuestCorrection CorrectionStore::needs_evidence(const QuestCorrection& record, const std::string& by) {
    return apply(correction::OP_NEEDS_EVIDENCE, record, by);
}

std::optional<Json> CorrectionStore::undo() {
    std::lock_guard lock(mutex_);
    std::optional<Json> revision = undo_last(data_);
    // With nothing to undo the file is left alone. When the save throws, the revision is already
    // gone from memory, so calling again would undo the one before it.
    if (revision) save_store(data_, file_);
    return revision;
}

Json CorrectionStore::document() const {
    std::lock_guard lock(mutex_);
    return data_;
}

// Returned by value under the lock, since a load or save on another thread works on the same
// file_.
std::filesystem::path CorrectionStore::moved_aside_to() const {
    std::lock_guard lock(mutex_);
    return file_.moved_aside_to();
}

}  // namespace helmdeck
