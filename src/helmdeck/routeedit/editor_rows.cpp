/*
 * Flattens quest, preview and ledger records into table rows and one block of detail text. An
 * absent level or faction becomes JSON null in the picker, while the preview and ledger put a "?"
 * or a dash in the text. Preview and ledger rows keep a way back to their source in data: the
 * position for the one, the edit id for the other.
 */
#include "helmdeck/routeedit/editor_rows.hpp"

#include <algorithm>

#include "helmdeck/routeedit/editor_form.hpp"

namespace helmdeck {

namespace {

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// null keeps an unknown level apart from a real 0.
OrderedJson optional_number(const std::optional<std::int64_t>& value) {
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

std::vector<TableRow> picker_rows(const QuestIndex& index, const std::string& text) {
    QuestSearch query;
    query.text = text;
    query.limit = PICKER_LIMIT;
    std::vector<TableRow> rows;
    for (const QuestIndexRow* q : index.search(query)) {
        TableRow row;
        row.set("qid", q->qid)
            .set("name", q->name)
            .set("questLevel", optional_number(q->questLevel))
            .set("faction", q->faction ? OrderedJson(*q->faction) : OrderedJson(nullptr))
            .set("zone", q->zone)
            .set("endpointStatus", q->endpointStatus);
        rows.push_back(std::move(row));
    }
    return rows;
}

TableRow preview_table_row(const PreviewRow& row, std::size_t position) {
    std::vector<std::string> bands;
    for (int b : row.bands) bands.push_back(std::to_string(b));
    TableRow out;
    out.set("qid", row.qid)
        .set("name", row.name.value_or("?"))
        .set("verdict", row.verdict)
        .set("incl", static_cast<std::int64_t>(row.included.size()))
        .set("excl", static_cast<std::int64_t>(row.excluded.size()))
        .set("bands", joined(bands, ","))
        .set("reasons", joined(row.reasons, ", "));
    // Only verdicts other than OK become a tag, so OK rows get none here.
    if (row.verdict != edit_verdict::OK) out.tags.push_back(row.verdict);
    out.data = position;
    return out;
}

std::string preview_counts(const EditPreview& preview) {
    return "OK " + std::to_string(preview.ok) + " · REVIEW " + std::to_string(preview.review) + " · BLOCK " +
           std::to_string(preview.blocked);
}

std::string preview_detail(const PreviewRow& row) {
    // Eight entries at most are listed, yet the count printed below is the full size: 20 included
    // entries give "included(20)" and the first 8.
    const std::size_t n_in = std::min<std::size_t>(8, row.included.size());
    const std::vector<std::string> included(row.included.begin(), row.included.begin() + static_cast<std::ptrdiff_t>(n_in));
    std::vector<std::string> excluded;
    // An excluded entry is a pair, shown as first(second); this list stops at eight too.
    for (std::size_t i = 0; i < row.excluded.size() && i < 8; ++i)
        excluded.push_back(row.excluded[i].first + "(" + row.excluded[i].second + ")");
    const std::string endpoint =
        row.endpoint ? row.endpoint->status + (row.endpoint->resolved ? "" : " (unresolved)") : "—";
    // An absent list shows a dash and an empty one shows "[]", so unknown and none stay distinct.
    const std::string prereqs = row.prereqs ? list_text(*row.prereqs) : "—";
    return "QID " + std::to_string(row.qid) + "  verdict=" + row.verdict + "\n" +                       //
           "included(" + std::to_string(row.included.size()) + "): " + joined(included, ", ") + "\n" +  //
           "excluded: " + joined(excluded, ", ") + "\n" +                                                //
           "endpoint=" + endpoint + " prereqs=" + prereqs + "\n" +                                       //
           "reasons=" + joined(row.reasons, ", ");
}

std::vector<TableRow> ledger_rows(const OverrideLedger& ledger, const QuestRowLookup& lookup) {
    std::vector<TableRow> rows;
    for (const OverrideEdit& edit : ledger.edits) {
        // The lookup may be an empty function, which must not be called, and it may return null;
        // both give the name "?".
        const QuestIndexRow* quest = lookup ? lookup(edit.questId) : nullptr;
        TableRow row;
        row.set("id", edit.editId)
            .set("editId", edit.editId)
            .set("qid", edit.questId)
            .set("name", quest && !quest->name.empty() ? quest->name : std::string("?"))
            .set("inclusion", edit.inclusion)
            .set("targets", edit.profiles.mode.empty() ? std::string("?") : edit.profiles.mode)
            .set("status", edit.status);
        row.data = edit.editId;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace helmdeck
