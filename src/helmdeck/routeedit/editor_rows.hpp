#pragma once
// What the manual route editor's tables and detail show, without widgets:
// the picker's rows from a quest index search, the preview's rows, counts
// line and five detail lines, and the ledger's rows.

#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/questindex/quest_index.hpp"

namespace helmdeck {

// The editor picker's search limit.
inline constexpr std::size_t PICKER_LIMIT = 300;

// The picker's rows for `text` (at most PICKER_LIMIT): qid, name,
// questLevel, faction, zone, endpointStatus.
std::vector<TableRow> picker_rows(const QuestIndex& index, const std::string& text);

// One preview row: qid, name ("?" when the index lacks it), verdict, incl,
// excl, bands ("0,1"), reasons ("A, B"); the row's data is its position.
TableRow preview_table_row(const PreviewRow& row, std::size_t position);

// "OK 3 · REVIEW 1 · BLOCK 0".
std::string preview_counts(const EditPreview& preview);

// The five lines of a preview row's detail.
std::string preview_detail(const PreviewRow& row);

// One row per edit of the ledger, every status, in ledger order: editId,
// qid, name ("?" when unknown), inclusion, targets (the selector's mode,
// "?" when absent), status.
std::vector<TableRow> ledger_rows(const OverrideLedger& ledger, const QuestRowLookup& lookup);

}  // namespace helmdeck
