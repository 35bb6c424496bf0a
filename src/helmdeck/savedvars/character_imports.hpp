#pragma once
// The character import store "state/wow_progress.json": per character (by
// its key) the account, realm, name and folders, the linked personal
// profile and its last snapshots, oldest first. A missing, damaged or
// foreign file reads as an empty store, which the next save replaces.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/coverage/character_progress.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr const char* IMPORT_KIND = "WAYLOFT_WOW_IMPORTS";
inline constexpr std::size_t SNAPSHOT_KEEP = 8;

// The store file below a workspace's "state" folder.
std::filesystem::path imports_path(const std::filesystem::path& state_dir);

struct CharacterImportEntry {
    std::string key;
    std::string account;
    std::optional<std::string> realm, name;
    std::string realm_dir, char_dir;
    std::optional<std::string> guid;
    std::optional<std::string> linked_profile_id;
    std::vector<CharacterSnapshot> snapshots;  // oldest first, at most SNAPSHOT_KEEP
};

// Entries read from the file come in key order, entries added since after them.
struct CharacterImports {
    std::vector<CharacterImportEntry> imports;

    CharacterImportEntry* find(const std::string& key);
    const CharacterImportEntry* find(const std::string& key) const;
};

// "guid:<guid>" when the snapshot has a guid; else account, realm folder and
// character folder joined by "|" (each from the snapshot, else its scan
// row, "?" when missing). The folder, not the display name, tells apart two
// characters of one name.
std::string snapshot_key(const CharacterSnapshot& snap);

// The time that orders snapshots: the export's savedAt, else the scan row's
// file time, else 0.
double snap_ts(const CharacterSnapshot& snap);

// The store, through the store-file rule (support/store/json_store_file.hpp):
// a damaged file is moved aside under "wow_progress.corrupt.json" and reads
// as empty; a file of another kind, or with malformed imports, reads as
// empty and is moved aside before the next save writes over it.
CharacterImports load_imports(const std::filesystem::path& path);
// Written whole (two-space indent, keys sorted, non-ASCII kept) through the
// ".tmp" sibling and renamed into place; throws IoError on failure and
// StoreFileError when a file it must move aside cannot be moved.
void save_imports(const CharacterImports& store, const std::filesystem::path& path);

// Appends the snapshot to its character's entry (created when new), keeping
// the last SNAPSHOT_KEEP; links the profile when one is given. The caller saves.
CharacterImportEntry& apply_import(CharacterImports& store, const CharacterSnapshot& snap,
                                   const std::optional<std::string>& profile_id = std::nullopt);

// Detaches a character from its profile, with remove_snapshots deleting its
// entry; false when no entry has the key.
bool unlink_import(CharacterImports& store, const std::string& key, bool remove_snapshots = false);

// The newest snapshot of the first entry linked to the profile that has
// snapshots (the earliest on a tie); none when there is no such entry.
std::optional<LinkedProgress> progress_for_profile(const CharacterImports& store, const std::string& profile_id);

// The JSON forms of the store file.
OrderedJson scan_row_json(const CharacterScanRow& row);
OrderedJson snapshot_json(const CharacterSnapshot& snap);
CharacterSnapshot snapshot_from_json(const Json& value);

}  // namespace helmdeck
