#pragma once
// What the online pages show of the statistics, without widgets: the
// Online page's provider rows and the display copies of result rows (codes
// kept, display texts in the active language), and the changes page's rows.

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/online/online_stats.hpp"

namespace helmdeck {

class Translator;

// The parser formats the Add database dialog offers; the first is the default.
inline constexpr std::array<std::string_view, 3> PARSER_CHOICES = {"generic_records", "questiedb", "everythingquests"};

// Confidence code -> catalogue key.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> CONF_KEYS = {{
    {"AGREE", "onl.conf.agree"},
    {"NAME_CONFLICT", "onl.conf.name_conflict"},
    {"SINGLE", "onl.conf.single"},
    {"NEW_QID", "onl.conf.newqid"},
    {"KNOWN", "onl.conf.known"},
}};

// The provider table: one row per provider of the summary, then every
// stored custom provider it does not list (ascending by full id). The
// identity is "prov_" and the id; `provider` holds the id.
std::vector<TableRow> provider_rows(const OnlineSummary& summary, const OrderedJson& custom_providers,
                                    const Translator& tr);

// The row with `status`, `changeType`, `confidence` and `source` in the
// active language (and `sources` joined by ", ").
OrderedJson display_copy(const OnlineRow& row, const Translator& tr);

// The provider ids of a row as one text ("a, b").
std::string joined_sources(const OnlineRow& row);

// The detail line of a display row: "field: value" per field whose value is
// neither empty text nor null, one per line.
std::string detail_text(const OrderedJson& display_row);

// The providers whose last check failed, one line "title: error" each under
// a heading; empty when none failed.
std::string failure_text(const OnlineSummary& summary, const Translator& tr);

// The changes page: every changed field each provider reports (its sample),
// then one row per name-conflict new quest.
std::vector<TableRow> change_rows(const OnlineSummary& summary, const std::vector<ChangedField>& changes,
                                  const Translator& tr);

}  // namespace helmdeck
