/*
 * Flattens nested results into table rows. affected_view makes one row per profile from
 * compute_affected and adds up its totals on the way. report_rows walks the report's groups in a
 * fixed sequence, which becomes the order of the rows. Only report_note translates; report_rows
 * hands out keys for the caller to translate.
 */
#include "helmdeck/routeedit/results_view.hpp"

namespace helmdeck {

AffectedView affected_view(const OverrideLedger& ledger, const QuestRowLookup& lookup) {
    AffectedView view;
    for (const auto& [key, affected] : compute_affected(ledger, lookup)) {
        std::string bands;
        for (int b : affected.bands) bands += (bands.empty() ? "" : ", ") + std::to_string(b);
        const auto edits = static_cast<std::int64_t>(affected.edits.size());
        TableRow row;
        row.set("id", key)
            .set("profile", key)
            .set("bands", bands)
            .set("edits", edits)
            .set("optout", static_cast<std::int64_t>(optout_for_profile(ledger, key, lookup).size()));
        view.rows.push_back(std::move(row));
        ++view.profiles;
        // An edit reaching two profiles is counted twice, so this total can exceed the number of
        // edits in the ledger.
        view.edits += edits;
    }
    return view;
}

std::vector<ReportRow> report_rows(const RebuildReport& report) {
    // The last member of a row is detail_is_key: true for the fixed texts, false for block codes
    // and the REQUIRE_FAIL text built below, which must not be looked up as keys.
    std::vector<ReportRow> rows;
    for (const auto& [key, bands] : report.rebuilt.items)
        for (std::int64_t lo : bands) rows.push_back({"REBUILT", key, std::to_string(lo), "rt.new_route", true});
    for (const auto& [key, codes] : report.blocked.items)
        for (const std::string& code : codes) rows.push_back({"BLOCKED", key, "", code, false});
    for (const RouteCell& cell : report.patchedKeptFrozen)
        rows.push_back({"PATCH_FROZEN", cell.key, std::to_string(cell.lo), "rt.kept", true});
    for (const auto& [key, quests] : report.requireViolations.items)
        for (const auto& [qid, violations] : quests.items)
            for (const RequireViolation& v : violations) {
                // One violation makes one row, its missing items joined by commas: quest 12
                // lacking A and B reads "q12: A,B".
                std::string missing;
                for (const std::string& m : v.missing) missing += (missing.empty() ? "" : ",") + m;
                std::string detail = "q" + qid + ": " + missing;
                if (v.patch_frozen) detail += std::string(" [") + PATCH_FROZEN_CELL + "]";
                rows.push_back({"REQUIRE_FAIL", key, std::to_string(v.band), detail, false});
            }
    // The band stays empty because these failures are recorded per profile, not per band.
    for (const std::string& key : report.profileBuildFailures)
        rows.push_back({"BUILD_FAIL", key, "", "rt.planner_fail", true});
    return rows;
}

std::string report_note(const Translator& tr, const RebuildResult& result) {
    const RebuildReport& r = result.report;
    const auto count = [](std::size_t n) { return static_cast<std::int64_t>(n); };
    return tr.tr("rt.report", {{"rebuilt", count(r.rebuilt_cells())},
                               {"blocked", count(r.blocked_codes())},
                               {"kept", count(r.patchedKeptFrozen.size())},
                               {"req", count(r.require_failures())},
                               {"untouched", r.unaffectedVerified}}) +
           "\nStaging: " + (result.bundlePath.empty() ? std::string("—") : result.bundlePath) + "\n" +
           tr.tr("rt.not_installed");
}

}  // namespace helmdeck
