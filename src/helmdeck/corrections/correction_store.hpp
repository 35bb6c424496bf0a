#pragma once
// The correction overlay file "quest_corrections.json" in the workspace's
// "state" folder: every record by quest id and the list of revisions that
// made them, oldest first. Every operation appends one undoable revision
// and rewrites the file whole (keys sorted at every level, indent 2,
// non-ASCII kept). The file goes through the store-file rule: a damaged or
// foreign file is moved aside under a unique ".corrupt.json" name, never
// destroyed.
//
// The pure operations work on a store document; CorrectionStore holds one
// document behind a mutex, so a reader on another thread sees the records
// either before or after a change, never half of one.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/store/json_store_file.hpp"

namespace helmdeck {

// What consumers see of one APPROVED record.
struct ApprovedCorrection {
    Json pickup;      // the record's side (an object; may lack coordinates)
    Json turnin;
    Json objectives;  // a copy of the record's list
    std::string source_url;
    std::string note;
};

// { kind, schemaVersion 1, records {}, revisions [] }
Json empty_store();

// Reads a store document through the store-file rule: missing, unreadable
// or foreign files give the empty store. A document of the right kind gains
// empty `records` and `revisions` when they are missing; one whose
// `records` is not an object or `revisions` not a list reads as empty and
// is moved aside before the next save.
Json load_store(JsonStoreFile& file);

// Writes the document whole (sorted keys, indent 2, non-ASCII kept).
void save_store(const Json& store, JsonStoreFile& file);

// Applies SAVE_DRAFT, APPROVE, REJECT or NEEDS_EVIDENCE to the document and
// returns the record as now stored. Throws ValueError for any other
// operation, a record without an integer quest id or a document whose
// `records` / `revisions` have another shape.
QuestCorrection apply_op(Json& store, std::string_view op, const QuestCorrection& record,
                         const std::string& by = "user");

// Removes the newest revision and restores the record it replaced (or
// removes the record it created); returns the removed revision. Throws
// ValueError for a document whose `records` / `revisions` have another shape.
std::optional<Json> undo_last(Json& store);

// The APPROVED records by quest id.
std::map<long long, ApprovedCorrection> approved_overlay(const Json& store);

class CorrectionStore {
public:
    // Loads the file at once. `move` is the store-file seam for tests.
    explicit CorrectionStore(std::filesystem::path file, JsonStoreFile::MoveFunction move = {});

    // "quest_corrections.json" in the given state folder.
    static std::filesystem::path default_path(const std::filesystem::path& state_dir);

    void load();
    // Throws IoError or StoreFileError when the file cannot be written.
    void save();

    std::optional<QuestCorrection> record(long long qid) const;
    std::optional<std::string> status_for(long long qid) const;
    // Every record, newest `updatedUtc` first (ties keep the file's order).
    std::vector<QuestCorrection> records() const;
    std::map<long long, ApprovedCorrection> overlay() const;
    std::set<long long> approved_ids() const;
    bool can_undo() const;

    // Apply the operation, save and return the record as stored. When the
    // save fails the change stays in memory and the error reaches the caller.
    QuestCorrection save_draft(const QuestCorrection& record, const std::string& by = "user");
    QuestCorrection approve(const QuestCorrection& record, const std::string& by);
    QuestCorrection reject(const QuestCorrection& record, const std::string& by);
    QuestCorrection needs_evidence(const QuestCorrection& record, const std::string& by);

    // Undoes the newest revision of the whole store and saves; returns that
    // revision, or nothing when there is none.
    std::optional<Json> undo();

    // A copy of the whole document (the editor reads its revisions).
    Json document() const;
    const std::filesystem::path& path() const { return file_.file(); }
    // Where a damaged or foreign file was moved (empty when none was).
    std::filesystem::path moved_aside_to() const;

private:
    QuestCorrection apply(std::string_view op, const QuestCorrection& record, const std::string& by);

    mutable std::mutex mutex_;
    JsonStoreFile file_;
    Json data_;
};

}  // namespace helmdeck
