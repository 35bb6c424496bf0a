#pragma once
// What the character progress import gives: one reading of one character
// (`CharacterSnapshot`) and the newest progress of the character linked to a
// personal profile (`LinkedProgress`). Quest ids are positive integers.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace helmdeck {

using QuestIdSet = std::set<std::int64_t>;

// One discovered per-character saved-variables file.
struct CharacterScanRow {
    std::string account;
    std::string realm_dir;
    std::string char_dir;
    std::string flavor;  // the client flavour folder as text
    std::string path;    // the file as text
    double mtime = 0;    // modification time, epoch seconds (fractional)
    std::uint64_t size = 0;
};

struct CharacterSnapshot {
    int schema_version = 1;
    std::optional<std::string> name;
    std::optional<std::string> realm;  // identity realm, else the realm folder name
    std::string account, realm_dir, char_dir;
    std::optional<std::string> race;      // canonical race token
    std::optional<std::string> race_raw;  // as found
    std::optional<std::string> klass;     // upper-cased class
    std::optional<std::string> faction;
    std::optional<std::string> guid;
    std::optional<std::int64_t> level, xp, xp_max;
    std::optional<std::string> level_source;  // "progressExport", "route_sig"
    std::optional<std::int64_t> saved_at;     // epoch seconds of the export
    std::optional<std::string> build;
    std::string identity = "name_only";       // "full", "partial", "name_only"
    // A completed quest is never also active or ready.
    QuestIdSet completed_quest_ids, active_quest_ids, ready_quest_ids;
    bool complete_history = false;
    std::string history_source = "none";      // "progressExport", "route_sig", "none"
    std::string completeness = "IDENTITY_ONLY";  // "FULL", "PARTIAL", "IDENTITY_ONLY"
    CharacterScanRow source;
    std::vector<std::string> errors;
    bool ok = true;
    std::optional<CharacterScanRow> scan;     // added by the scan operation
};

// The progress of the character linked to a profile, from one snapshot.
struct LinkedProgress {
    QuestIdSet completed;
    QuestIdSet active;  // the active and the ready quests together
    std::string completeness;
    bool complete_history = false;
    std::optional<std::int64_t> level, xp, xp_max;
    std::optional<std::string> name, realm;
    std::optional<std::int64_t> saved_at;
    std::string history_source;
};

}  // namespace helmdeck
