/*
 * Turns online statistics into table rows and plain text in the active language, reading its
 * inputs without changing them. The row builders join the summary with a second source, either the
 * stored custom providers or the list of changes, and put a dash or an id where a value is
 * missing. display_copy() translates one result row, and detail_text() can then print that copy
 * field by field. Stored codes take precedence over stored wording, which is parsed only when a
 * code is absent.
 */
#include "helmdeck/gui/pages/online/online_display.hpp"

#include <algorithm>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/online/statusmap.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

constexpr const char* kDash = "—";

// An absent key and a null both give empty text, and a value that is not a string is written out
// through value_text(). The lookup uses find(), so the row gains no key.
std::string text_member(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : value_text(*it);
}

// An empty string or a value of another type counts as no code, which sends the caller to its
// fallback of parsing the text.
std::optional<std::string> code_member(const OrderedJson& row, const char* key) {
    const auto it = row.find(key);
    if (it == row.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::vector<TableRow> provider_rows(const OnlineSummary& summary, const OrderedJson& custom_providers,
                                    const Translator& tr) {
    std::set<std::string> custom_ids;
    // The stored object is keyed by the bare id while the summary uses full ids, so the prefix is
    // added to make them comparable. Anything but an object leaves the set empty, and the second
    // loop then adds no rows.
    if (custom_providers.is_object())
        for (const auto& [bare, description] : custom_providers.items()) custom_ids.insert(CUSTOM_ID_PREFIX + bare);
    const std::string custom_word = tr.tr("online.src.custom");
    std::vector<TableRow> rows;
    // Pointers into the summary avoid copying its entries; they stay valid because the summary is
    // not changed here. Providers that answered come first, then the failed ones.
    std::vector<const ProviderSummary*> listed;
    for (const ProviderSummary& p : summary.per_provider) listed.push_back(&p);
    for (const ProviderSummary& p : summary.failed_providers) listed.push_back(&p);
    for (const ProviderSummary* listed_provider : listed) {
        const ProviderSummary& p = *listed_provider;
        const bool custom = custom_ids.count(p.id) > 0;
        std::string status = p.status.empty() ? std::string("OK") : p.status;
        // The custom mark joins only a plain "OK", so another status is shown unaltered; the
        // `kind` value marks the provider as custom in either case.
        if (custom && status == "OK") status = "OK · " + custom_word;
        OrderedJson values = OrderedJson::object();
        values["id"] = "prov_" + p.id;
        values["title"] = p.title.empty() ? p.id : p.title;
        values["kind"] = custom ? custom_word : std::string("builtin");
        values["status"] = status;
        values["sha"] = p.sha ? *p.sha : std::string(kDash);
        values["records"] = p.records;
        values["date"] = p.date.is_string() && !p.date.get<std::string>().empty() ? p.date : OrderedJson(kDash);
        values["provider"] = p.id;
        rows.emplace_back(std::move(values));
    }
    const auto failed = [&](const std::string& id) {
        return std::any_of(summary.failed_providers.begin(), summary.failed_providers.end(),
                           [&](const ProviderSummary& p) { return p.id == id; });
    };
    for (const std::string& id : custom_ids) {  // ascending by full id
        // An id the summary already accounts for, as checked or as failed, is skipped so that it
        // does not get a second row. What remains are sources stored but absent from the last
        // check.
        if (summary.provider(id) || failed(id)) continue;
        // Cuts the prefix off again, because the stored object is keyed by the bare id.
        const auto description = custom_providers.find(id.substr(std::string_view(CUSTOM_ID_PREFIX).size()));
        const std::string title =
            description != custom_providers.end() && description->is_object() ? text_member(*description, "title") : std::string();
        OrderedJson values = OrderedJson::object();
        values["id"] = "prov_" + id;
        values["title"] = title.empty() ? id : title;
        values["kind"] = custom_word;
        values["status"] = kDash;
        values["sha"] = kDash;
        values["records"] = 0;
        values["date"] = kDash;
        values["provider"] = id;
        rows.emplace_back(std::move(values));
    }
    return rows;
}

// Starting from a full copy keeps the codes and every field not touched below, so they still reach
// the detail text. A status, change type or confidence that is not recognised keeps its original
// wording.
OrderedJson display_copy(const OnlineRow& row, const Translator& tr) {
    OrderedJson shown = row;
    // Status.
    const std::string status_text = text_member(row, "status");
    const std::string status = code_member(row, "statusCode").value_or(status_code(status_text));
    if (std::find(KNOWN_STATUS.begin(), KNOWN_STATUS.end(), status) != KNOWN_STATUS.end())
        shown["status"] = tr.tr("onl.st." + utf8::ascii_lower(status));
    // Change type.
    ChangeCode change{code_member(row, "changeCode"), code_member(row, "changeField")};
    // Replaces the code and the field together, so a stored changeField without a changeCode is
    // not used.
    if (!change.code) change = change_code(text_member(row, "changeType"));
    if (change.code == "NEW_QUEST")
        shown["changeType"] = tr.tr("onl.ct.new");
    else if (change.code == "FIELD_CHANGE" || change.code == "FIELD")
        shown["changeType"] = tr.tr("onl.ct.field", {{"field", change.field.value_or("?")}});
    // Confidence.
    ConfidenceCode confidence;
    if (auto code = code_member(row, "confCode")) {
        confidence.code = std::move(code);
        const auto arg = row.find("confArg");
        // Only an integer counts as the argument. With anything else it stays unset, and the text
        // is then translated without a number.
        if (arg != row.end() && arg->is_number_integer()) confidence.argument = arg->get<long long>();
    } else {
        confidence = confidence_code(text_member(row, "confidence"));
    }
    for (const auto& [code, key] : CONF_KEYS) {
        if (confidence.code != code) continue;
        shown["confidence"] = confidence.argument ? tr.tr(key, {{"n", *confidence.argument}}) : tr.tr(key);
    }
    // Source.
    auto [label, unsupported] = source_parts(text_member(row, "source"));
    // Either sign is enough: the mark found in the source text, or a non-empty list of unsupported
    // sources. The word is added once even when both are present.
    const auto named = row.find("unsupportedSources");
    if (named != row.end() && named->is_array() && !named->empty()) unsupported = true;
    shown["source"] = unsupported ? label + " " + tr.tr("onl.unsupported") : label;
    // Built from the untouched `row`; in the copy, a text takes the place of the array so that a
    // table cell can show it.
    shown["sources"] = joined_sources(row);
    return shown;
}

std::string joined_sources(const OnlineRow& row) {
    const auto sources = row.find("sources");
    if (sources == row.end()) return {};
    // A value that is not a list is shown as it stands, so a row holding a single id as plain text
    // still displays it.
    if (!sources->is_array()) return text_member(row, "sources");
    std::string joined;
    for (const OrderedJson& id : *sources) joined += (joined.empty() ? "" : ", ") + (id.is_string() ? id.get<std::string>() : value_text(id));
    return joined;
}

std::string detail_text(const OrderedJson& display_row) {
    std::string out;
    for (const auto& [key, value] : display_row.items()) {
        // Zero and false are real values and are printed; only null and empty text are left out.
        // For example {"name": "A", "zone": "", "side": "B"} gives "name: A" and "side: B" on two
        // lines.
        if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) continue;
        if (!out.empty()) out += '\n';
        out += key + ": " + (value.is_string() ? value.get<std::string>() : value_text(value));
    }
    return out;
}

std::string failure_text(const OnlineSummary& summary, const Translator& tr) {
    std::string out;
    for (const ProviderSummary& p : summary.failed_providers) {
        // The heading is added with the first failure, so a summary without failures yields empty
        // text, which the Online page takes as its cue to hide the strip.
        if (out.empty()) out = tr.tr("onl.failed_head");
        out += '\n' + tr.tr("onl.failed_line", {{"title", p.title}, {"error", p.error.is_string() ? p.error.get<std::string>() : value_text(p.error)}});
    }
    return out;
}

std::vector<TableRow> change_rows(const OnlineSummary& summary, const std::vector<ChangedField>& changes,
                                  const Translator& tr) {
    std::vector<TableRow> rows;
    for (const ChangedField& c : changes) {
        // Null when the summary does not hold the provider; the source column then falls back to
        // the id, as it does for an empty title.
        const ProviderSummary* p = summary.provider(c.provider);
        OrderedJson values = OrderedJson::object();
        values["qid"] = c.qid;
        values["field"] = c.field;
        values["baseline"] = c.baseline.is_string() ? c.baseline.get<std::string>() : value_text(c.baseline);
        values["candidate"] = c.candidate.is_string() ? c.candidate.get<std::string>() : value_text(c.candidate);
        values["source"] = p && !p->title.empty() ? p->title : c.provider;
        rows.emplace_back(std::move(values));
    }
    // A new quest has no baseline to compare with, hence the dash. The candidate and source
    // columns carry general wording because several providers are involved and no single value
    // stands for them.
    for (const std::int64_t qid : summary.name_conflict_new_ids) {
        OrderedJson values = OrderedJson::object();
        values["qid"] = qid;
        values["field"] = "name";
        values["baseline"] = kDash;
        values["candidate"] = tr.tr("tb.name_conflict");
        values["source"] = tr.tr("tb.multi_src");
        rows.emplace_back(std::move(values));
    }
    return rows;
}

}  // namespace helmdeck
