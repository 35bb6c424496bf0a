/*
 * Composes the Markdown changelog of a staged candidate from up to three optional sources, each
 * adding its lines only when its pointer is set. The rebuild counts come either from a report in
 * memory or from its JSON form, where the lists are checked and counted again.
 */
#include "helmdeck/release/release_changelog.hpp"

#include <vector>

#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

// A count of the pass summary as text, "?" when it is missing.
std::string summary_count(const OrderedJson& summary, const char* key) {
    // A null value counts as missing, and so does a summary that is no object, so the line is
    // still written with "?" in place of the number.
    if (!summary.is_object() || !summary.contains(key) || summary.at(key).is_null()) return "?";
    return value_text(summary.at(key));
}

// The summed lengths of an object's list members.
std::size_t listed_total(const Json& report, const char* key) {
    // An absent key counts as zero, while one that is present but null is no object and throws.
    if (!report.contains(key)) return 0;
    const Json& lists = report.at(key);
    if (!lists.is_object()) throw ValueError(std::string("a rebuild report's ") + key + " must be an object");
    // For {"ORC:MAGE": [10], "ORC:WARRIOR": [10, 20]} the total is 1 + 2 = 3: list entries are
    // counted, not profiles.
    std::size_t total = 0;
    for (const auto& [name, list] : lists.items()) {
        if (!list.is_array()) throw ValueError(std::string("a rebuild report's ") + key + " entries must be lists");
        total += list.size();
    }
    return total;
}

}  // namespace

RebuildTotals rebuild_totals(const RebuildReport& report) {
    return RebuildTotals{report.rebuilt_cells(), report.blocked_codes(), report.patchedKeptFrozen.size()};
}

// Throws ValueError on a wrong form instead of returning partial totals.
RebuildTotals rebuild_totals_from_json(const Json& report) {
    if (!report.is_object()) throw ValueError("a rebuild report must be an object");
    RebuildTotals totals;
    totals.rebuilt = listed_total(report, "rebuilt");
    totals.blocked = listed_total(report, "blocked");
    if (report.contains("patchedKeptFrozen")) {
        const Json& frozen = report.at("patchedKeptFrozen");
        if (!frozen.is_array()) throw ValueError("a rebuild report's patchedKeptFrozen must be a list");
        totals.patch_frozen = frozen.size();
    }
    return totals;
}

std::string changelog(const OverrideLedger* ledger, const PrepareResult* prepare, const RebuildTotals* rebuild) {
    // With all three pointers null, the text is this heading, two blank lines and the closing
    // notice.
    std::vector<std::string> lines = {"# Wayloft staged review candidate", ""};
    if (prepare)
        lines.push_back("- Database evidence pass: " + summary_count(prepare->summary, "accepted") + " accepted / " +
                        summary_count(prepare->summary, "review") + " review / " +
                        summary_count(prepare->summary, "blocked") + " blocked new-to-baseline candidates");
    if (ledger) {
        const std::vector<OverrideEdit> active = active_edits(*ledger);
        // A ledger whose edits are all inactive adds no line.
        if (!active.empty()) {
            lines.push_back("- Manual route overrides: " + std::to_string(active.size()) + " active edits");
            // The line above gives the full number of active edits, while the list stops at
            // CHANGELOG_LISTED_EDITS; with fewer edits, the size check ends it.
            for (std::size_t i = 0; i < active.size() && i < CHANGELOG_LISTED_EDITS; ++i)
                lines.push_back("  - " + active[i].inclusion + " q" + std::to_string(active[i].questId) + " (" +
                                active[i].profiles.mode + ")");
        }
    }
    if (rebuild)
        lines.push_back("- Route rebuild: " + std::to_string(rebuild->rebuilt) + " cells rebuilt, " +
                        std::to_string(rebuild->blocked) + " blocked, " + std::to_string(rebuild->patch_frozen) +
                        " patch-frozen preserved");
    // The blank line keeps the notice from being read as part of the last list item in Markdown.
    lines.push_back("");
    lines.push_back("_Staged candidate only — requires human approval; not installed, not published._");
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Line breaks go between lines only, so the text ends without one.
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace helmdeck
