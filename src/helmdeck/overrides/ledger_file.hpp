#pragma once
// The override ledger's file and its JSON form. The file is one JSON object
// in UTF-8, keys sorted at every level, indented by two blanks, non-ASCII
// kept; it is replaced whole through its ".tmp" sibling. A hand-edited file
// is read leniently where that loses nothing the program relies on: a
// wrongly typed field reads as absent (a quest id that is no integer as 0,
// which the rebuild skips), a band index list keeps only its integers. A
// file of another kind, or one whose `edits` is not an object or whose
// `revisions` is not a list, is refused and never replaced by an empty one.

#include <filesystem>

#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct Paths;

// The ledger file below the workspace's "helmdeck" folder.
inline constexpr const char* LEDGER_PATH = "overrides/manual_route_edits.json";
std::filesystem::path ledger_path(const Paths& paths);

// The largest ledger file that is read.
inline constexpr std::uint64_t LEDGER_MAX_BYTES = 64ull * 1024 * 1024;

Json to_json(const OverrideEdit& edit);
Json to_json(const LedgerRevision& revision);
Json to_json(const OverrideLedger& ledger);

// An edit record (its id from `edit_id` when given, else its `editId`).
OverrideEdit edit_from_json(const Json& value, std::string_view edit_id = {});
// The ledger of a parsed document; `where` names it in the refusal
// (LedgerError "not a manual-overrides ledger: <where>").
OverrideLedger ledger_from_json(const Json& value, const std::string& where);

// The file's text as save_ledger writes it.
std::string ledger_text(const OverrideLedger& ledger);

// No file: an empty ledger. Text that is not JSON: ValueError; a foreign
// document: LedgerError; an unreadable or oversized file: IoError.
OverrideLedger load_ledger(const std::filesystem::path& path);
// Creates missing folders, writes the ".tmp" sibling and renames it over the
// file; a failure (IoError) leaves the previous file in place.
void save_ledger(const OverrideLedger& ledger, const std::filesystem::path& path);

}  // namespace helmdeck
