#pragma once
// The override ledger: the author's versioned record of manual route
// overrides. Each edit asks that one quest be required in, preferred in or
// removed from the official routes of chosen profiles and level bands; the
// ledger keeps the edits with their history and an undoable list of
// revision steps. Pure functions over the records; the file lives in
// ledger_file.hpp, the target resolution in edit_targets.hpp.
//
// No threads or locks here: the functions change the ledger they are given
// in place, and its owner keeps two threads from touching it at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

// A ledger file that is not one, or a revision step that cannot be made.
HELMDECK_ERROR_TYPE(LedgerError, ValueError);

namespace ledger {
inline constexpr std::int64_t SCHEMA_VERSION = 1;
inline constexpr const char* LEDGER_KIND = "WAYLOFT_MANUAL_ROUTE_OVERRIDES";

inline constexpr const char* REQUIRE = "REQUIRE";
inline constexpr const char* PREFER = "PREFER";
inline constexpr const char* REMOVE = "REMOVE";
inline constexpr std::string_view INCLUSION_MODES[] = {REQUIRE, PREFER, REMOVE};

inline constexpr const char* PLANNER = "PLANNER";
inline constexpr const char* NEAR_QUEST = "NEAR_QUEST";
inline constexpr const char* NEAR_NPC = "NEAR_NPC";
inline constexpr const char* BEFORE_STEP = "BEFORE_STEP";
inline constexpr const char* AFTER_STEP = "AFTER_STEP";
inline constexpr const char* BAND = "BAND";
inline constexpr std::string_view PLACEMENT_MODES[] = {PLANNER, NEAR_QUEST, NEAR_NPC, BEFORE_STEP, AFTER_STEP, BAND};

inline constexpr const char* ALL_ELIGIBLE = "ALL_ELIGIBLE";
inline constexpr const char* SELECTED = "SELECTED";
inline constexpr std::string_view PROFILE_MODES[] = {ALL_ELIGIBLE, SELECTED};

inline constexpr const char* AUTO = "AUTO";
inline constexpr std::string_view BAND_MODES[] = {AUTO, SELECTED};

inline constexpr const char* ACTIVE = "ACTIVE";
inline constexpr const char* RETRACTED = "RETRACTED";

inline constexpr const char* CREATED = "CREATED";
inline constexpr const char* ADD_EDIT = "ADD_EDIT";
inline constexpr const char* RETRACT = "RETRACT";
inline constexpr const char* RESTORE = "RESTORE";

inline constexpr const char* DEFAULT_BY = "user";
inline constexpr const char* DEFAULT_CONFIDENCE = "CANDIDATE";
}  // namespace ledger

// Which profiles an edit targets. An empty mode is one the record lacks.
struct ProfileSelector {
    std::string mode;
    std::vector<std::string> races;
    std::vector<std::string> classes;
    std::vector<std::string> factions;
    std::vector<std::string> profileKeys;
    bool operator==(const ProfileSelector&) const = default;
};

// Which level bands an edit targets (indexes into CANONICAL_BANDS; a
// hand-edited file may hold any integer here).
struct BandSelector {
    std::string mode;
    std::vector<std::int64_t> bandIndexes;
    bool operator==(const BandSelector&) const = default;
};

struct EditPlacement {
    std::string mode;
    std::optional<std::int64_t> anchorQuestId;
    std::optional<std::int64_t> anchorNpcId;
    std::optional<std::int64_t> anchorStepIndex;
    std::optional<std::int64_t> bandIndex;
    bool operator==(const EditPlacement&) const = default;
};

struct EditHistoryEntry {
    std::string at;
    std::string op;
    std::string by;
    bool operator==(const EditHistoryEntry&) const = default;
};

struct OverrideEdit {
    std::string editId;
    std::string createdUtc;
    // 0 when the record carries no usable quest id (the structural check
    // reports it; the rebuild skips the edit).
    std::int64_t questId = 0;
    ProfileSelector profiles;  // target.profiles
    BandSelector bands;        // target.bands
    EditPlacement placement;
    std::string inclusion;
    std::optional<std::string> sourceSha;
    std::string confidence = ledger::DEFAULT_CONFIDENCE;
    std::string note;
    std::string status = ledger::ACTIVE;
    std::vector<EditHistoryEntry> history;

    bool active() const { return status == ledger::ACTIVE; }
    bool operator==(const OverrideEdit&) const = default;
};

struct LedgerRevision {
    std::int64_t rev = 0;
    std::string at;
    std::string op;
    std::string by;
    std::string editId;
    // ADD_EDIT only: a copy of the edit as the step stored it.
    std::optional<OverrideEdit> editSnapshot;
    bool operator==(const LedgerRevision&) const = default;
};

struct OverrideLedger {
    std::int64_t schemaVersion = ledger::SCHEMA_VERSION;
    std::string kind = ledger::LEDGER_KIND;
    // In insertion order; after a load, the file's order (sorted by id).
    std::vector<OverrideEdit> edits;
    // Oldest first.
    std::vector<LedgerRevision> revisions;

    const OverrideEdit* find(std::string_view edit_id) const;
    OverrideEdit* find(std::string_view edit_id);
    bool operator==(const OverrideLedger&) const = default;
};

using LedgerClock = std::function<stamps::TimePoint()>;

// The named fields of a new edit; `questId` and `inclusion` are required.
struct NewEditFields {
    std::int64_t questId = 0;
    std::string inclusion;
    std::optional<std::string> editId;
    std::string profileMode = ledger::ALL_ELIGIBLE;
    std::vector<std::string> races;
    std::vector<std::string> classes;
    std::vector<std::string> factions;
    std::vector<std::string> profileKeys;
    std::string bandMode = ledger::AUTO;
    std::vector<std::int64_t> bandIndexes;
    std::string placement = ledger::PLANNER;
    std::optional<std::int64_t> anchorQuestId;
    std::optional<std::int64_t> anchorNpcId;
    std::optional<std::int64_t> anchorStepIndex;
    std::optional<std::int64_t> bandIndex;
    std::optional<std::string> sourceSha;
    std::string confidence = ledger::DEFAULT_CONFIDENCE;
    std::string note;
    std::string by = ledger::DEFAULT_BY;
};

// "E" and 10 random upper-case hexadecimal digits.
std::string new_edit_id();

// A new ACTIVE edit with its CREATED history entry; checks nothing
// (validate_edit_shape does).
OverrideEdit new_edit(const NewEditFields& fields, const LedgerClock& clock = stamps::now);

OverrideLedger empty_ledger();

// One revision step in place: "ADD_EDIT" with `edit` (stored under its id,
// an edit of the same id replaced where it stands), "RETRACT" or "RESTORE"
// of `edit_id`. Refuses (LedgerError, nothing changed) an ADD_EDIT without
// an edit, a RETRACT/RESTORE of an id the ledger lacks, and any other op
// ("unknown ledger op <op>").
OverrideLedger& apply_op(OverrideLedger& ledger, std::string_view op, const std::optional<OverrideEdit>& edit = {},
                         std::string_view edit_id = {}, std::string_view by = ledger::DEFAULT_BY,
                         const LedgerClock& clock = stamps::now);

// Reverses the newest revision in place and returns it; none when there is
// none. The edit's history keeps the entry of the undone step.
std::optional<LedgerRevision> undo_last(OverrideLedger& ledger);

// Copies of the ACTIVE edits, in ledger order.
std::vector<OverrideEdit> active_edits(const OverrideLedger& ledger);

}  // namespace helmdeck
