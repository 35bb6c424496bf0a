/*
 * Shapes validator and suite results for display. A validation may come without a summary, and
 * both functions reading it allow for that: finding_rows gives no rows, validation_line shows
 * zeros. suite_rows takes loose JSON and checks its shape step by step, so a value of another
 * shape gives fewer rows or none.
 */
#include "helmdeck/routeedit/lab_view.hpp"

#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

std::vector<TableRow> finding_rows(const BundleValidation& validation) {
    std::vector<TableRow> rows;
    if (!validation.summary) return rows;
    for (const FindingRow& f : validation.summary->findings) {
        TableRow row;
        // The band stays a number when there is one; without one the cell is empty text, not null.
        row.set("severity", f.severity)
            .set("profile", f.profile.value_or(""))
            .set("band", f.band ? OrderedJson(*f.band) : OrderedJson(""))
            .set("kind", f.kind)
            .set("detail", f.detail);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string validation_line(const Translator& tr, const BundleValidation& validation) {
    const ValidationSummary* s = validation.summary ? &*validation.summary : nullptr;
    // Without a summary each severity reads 0, so the line can still be built around the exit code
    // and the report path.
    const auto severity = [s](const char* name) -> std::int64_t {
        return s ? severity_count(s->severityCounts, name) : 0;
    };
    return tr.tr("tl.summary", {{"rc", validation.rc},
                                {"routes", s ? static_cast<std::int64_t>(s->routeCount) : 0},
                                {"crit", severity("CRITICAL")},
                                {"high", severity("HIGH")},
                                {"med", severity("MEDIUM")},
                                {"low", severity("LOW")},
                                {"missing", s ? static_cast<std::int64_t>(s->missingProfiles.size()) : 0},
                                {"report", validation.reportPath.empty() ? std::string("—") : validation.reportPath}});
}

std::vector<TableRow> suite_rows(const Json& value) {
    std::vector<TableRow> rows;
    if (!value.is_object()) return rows;
    const auto list = value.find("rows");
    if (list == value.end() || !list->is_array()) return rows;
    // A missing or null member gives an empty cell. Strings are taken as they are, without quotes,
    // and other values go through value_text.
    const auto text = [](const Json& row, const char* key) {
        const auto it = row.find(key);
        if (it == row.end() || it->is_null()) return std::string();
        return it->is_string() ? it->get<std::string>() : value_text(*it);
    };
    for (const Json& item : *list) {
        // Without this skip, an entry that is no object would add a row of three empty cells.
        if (!item.is_object()) continue;
        TableRow row;
        row.set("suite", text(item, "suite")).set("result", text(item, "result")).set("detail", text(item, "detail"));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace helmdeck
