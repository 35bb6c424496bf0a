#pragma once
// What the Update Database page shows, without widgets: the texts and table
// rows made from the update service's status, a check's result map, the
// current plan, the provider status rows and a candidate pass's summary,
// each in the translator's language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

class QuestCorrection;
class Translator;
struct UpdatePlan;

// Quest ids a change row lists as its detail, at most.
inline constexpr std::size_t CHANGE_DETAIL_IDS = 12;

// "local-feed", "https", "https-official"; anything else reads as not configured.
std::string update_source_label(const Translator& tr, std::string_view source);

// The four status lines: installed data, addon folder, update source, last check.
std::string status_text(const Translator& tr, const OrderedJson& status);

// One line per warning: the game runs, no AddOns folder, then the signature
// warning of `signature` (the last check's SignatureCheck map, or none).
std::string warning_text(const Translator& tr, const OrderedJson& status, const OrderedJson* signature);

// Whether "Roll back" may act: the journal has a backup entry and the game does not run.
bool rollback_possible(const OrderedJson& status);

// What a check result shows: the change rows (none when it failed), the
// changelog text and the diagnostics text.
struct CheckView {
    std::vector<TableRow> changes;
    std::string changelog;
    std::string diagnostics;
};
CheckView check_view(const Translator& tr, const OrderedJson& result);

// The text of the consent dialog for the checked plan; a downgrade's line
// wins over the already-installed one.
std::string consent_text(const Translator& tr, const UpdatePlan& plan);

// "Installed …" with the restart line, after a successful install.
std::string installed_text(const Translator& tr, const OrderedJson& result);
std::string rolled_back_text(const Translator& tr, const OrderedJson& result);
std::string local_installed_text(const Translator& tr, const OrderedJson& result);

// The provider table's rows, one per provider status row, each carrying its `id`.
std::vector<TableRow> provider_rows(const Translator& tr, const std::vector<Json>& status);

// The scan text of a pass summary (none: empty), with the discovery
// statistics line; `warning` when the summary names missing providers.
struct ScanView {
    std::string text;
    bool warning = false;
};
ScanView scan_view(const Translator& tr, const std::optional<OrderedJson>& summary,
                   const std::vector<QuestCorrection>& records, const std::optional<OrderedJson>& installed);

// The summary of the discovery journal's last local scan (its entries keep
// the counts under their own names), or none when it holds no scan.
std::optional<OrderedJson> summary_of_journal_scan(const OrderedJson& journal);

}  // namespace helmdeck
