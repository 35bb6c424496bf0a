#pragma once
// The review package's changelog: only verified local facts (counts and
// ids) of the candidate pass, the override ledger and the staged rebuild.

#include <cstddef>
#include <optional>
#include <string>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct OverrideLedger;
struct PrepareResult;
struct RebuildReport;

inline constexpr std::size_t CHANGELOG_LISTED_EDITS = 20;

// The three counts of a rebuild report the changelog names.
struct RebuildTotals {
    std::size_t rebuilt = 0;       // total length of the `rebuilt` lists
    std::size_t blocked = 0;       // total length of the `blocked` lists
    std::size_t patch_frozen = 0;  // length of `patchedKeptFrozen`
    bool operator==(const RebuildTotals&) const = default;
};

RebuildTotals rebuild_totals(const RebuildReport& report);
// The totals of a "rebuild_report.json" document; throws ValueError when it
// does not have the report's form.
RebuildTotals rebuild_totals_from_json(const Json& report);

// Lines joined by line feeds, no final line feed; each input is optional.
std::string changelog(const OverrideLedger* ledger, const PrepareResult* prepare, const RebuildTotals* rebuild);

}  // namespace helmdeck
