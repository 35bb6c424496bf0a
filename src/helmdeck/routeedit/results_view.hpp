#pragma once
// What the route results page shows without widgets: one row per profile
// the ledger's active edits affect (its bands, edit and opt-out counts),
// the affected summary's counts, and the rows and counts of a rebuild's
// report in the order the page lists them, and the note under them.

#include <cstdint>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/rebuild/affected_cells.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"

namespace helmdeck {

struct AffectedView {
    // profile, bands ("0, 1"), edits, optout; the status cell is the page's.
    std::vector<TableRow> rows;
    std::int64_t profiles = 0;
    std::int64_t edits = 0;  // summed over profiles
};

AffectedView affected_view(const OverrideLedger& ledger, const QuestRowLookup& lookup);

// The fixed detail texts a row of a report shows by key: "rt.new_route",
// "rt.kept", "rt.planner_fail"; the page puts the words in.
struct ReportRow {
    std::string kind;  // REBUILT, BLOCKED, PATCH_FROZEN, REQUIRE_FAIL, BUILD_FAIL
    std::string profile;
    std::string band;  // empty where none
    std::string detail;
    bool detail_is_key = false;
};

std::vector<ReportRow> report_rows(const RebuildReport& report);

// The note under a result's rows: the counts ("rt.report"), the staged
// bundle's path ("Staging: <path>", a dash when none) and "rt.not_installed",
// one to a line.
std::string report_note(const Translator& tr, const RebuildResult& result);

}  // namespace helmdeck
