/*
 * Turns the update service's JSON maps into translated text and table rows, touching no widgets.
 * Fields are read through member and value_or, so a missing or null field becomes a fallback word,
 * a zero or a dash instead of an error, and multi-line texts grow through add_line. The functions
 * keep no state between calls. One link joins two of them: summary_of_journal_scan rebuilds a
 * stored journal entry under the field names that scan_view reads.
 */
#include "helmdeck/gui/pages/datasync/db_update_texts.hpp"

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/discovery/journal/discovery_stats.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

const char* const DASH = "\u2014";

// The member `key` of an object, or none (null counts as none).
const OrderedJson* member(const OrderedJson& object, const char* key) {
    // The pointer leads into `object`, so it is valid no longer than `object` itself. Anything
    // that is not an object, such as an array or a string, has no members here, which lets callers
    // pass on untested JSON.
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// The member as a catalogue value, or `fallback` when it is missing.
Json value_or(const OrderedJson& object, const char* key, Json fallback) {
    // Dumping and parsing again turns the order-keeping OrderedJson into the plain Json that the
    // translator's arguments take. The fallback is built by the caller before this runs, even when
    // the member exists.
    const OrderedJson* value = member(object, key);
    return value ? Json::parse(value->dump()) : std::move(fallback);
}

std::size_t list_size(const OrderedJson* list) { return list && list->is_array() ? list->size() : 0; }

void add_line(std::string& text, const std::string& line) {
    if (!text.empty()) text += '\n';
    text += line;
}

// A change row: its kind, its count and, unless `with_ids` is false, the first
// CHANGE_DETAIL_IDS quest ids of the list.
TableRow change_row(const std::string& kind, std::size_t count, const OrderedJson* ids, bool with_ids) {
    std::string detail;
    if (with_ids && ids && ids->is_array()) {
        std::size_t shown = 0;
        for (const OrderedJson& id : *ids) {
            // The test compares before it increments: ids 1 to 12 see 0 to 11 and are listed, the
            // 13th sees 12 and ends the loop. A list of 15 thus shows 12 ids while `count`, passed
            // in separately, still says 15.
            if (shown++ == CHANGE_DETAIL_IDS) break;
            // An entry is either the bare quest id or an object that holds it as `qid`; an object
            // without `qid` is shown whole.
            const OrderedJson& qid = id.is_object() && id.contains("qid") ? id["qid"] : id;
            if (!detail.empty()) detail += ", ";
            detail += value_text(qid);
        }
    }
    OrderedJson values = OrderedJson::object();
    values["kind"] = kind;
    values["count"] = count;
    values["detail"] = detail;
    return TableRow(std::move(values));
}

}  // namespace

std::string update_source_label(const Translator& tr, std::string_view source) {
    // The names are compared exactly, case included, so "HTTPS" would fall through to the last
    // label.
    if (source == "local-feed") return tr.tr("db.src.localfeed");
    if (source == "https") return tr.tr("db.src.https");
    if (source == "https-official") return tr.tr("db.src.official");
    return tr.tr("db.src.none");
}

std::string status_text(const Translator& tr, const OrderedJson& status) {
    const OrderedJson* installed = member(status, "installed");
    // `entry` is a reference, so the empty object needs a name that lives as long as the function.
    // With no installed data the lookups below find nothing in it and take their fallbacks: the
    // word for none and a count of 0.
    const OrderedJson none = OrderedJson::object();
    const OrderedJson& entry = installed && installed->is_object() ? *installed : none;
    std::string text = tr.tr("db.status.installed",
                             {{"version", value_or(entry, "dbVersion", tr.tr("db.none"))},
                              {"count", value_or(entry, "recordCount", 0)}});
    add_line(text, tr.tr("db.status.path", {{"path", value_or(status, "addonsDir", DASH)}}));
    const std::string source = update_source_label(tr, value_text(value_or(status, "updateSource", "")));
    const Json url = value_or(status, "manifestUrl", "");
    // A missing address becomes the empty string through the fallback, so both cases take the
    // short line without address and check time.
    if (url.is_string() && url.get<std::string>().empty())
        add_line(text, tr.tr("db.status.feed", {{"src", source}}));
    else
        add_line(text, tr.tr("db.status.feed_check",
                             {{"src", source}, {"url", url}, {"check", value_or(status, "lastCheckUtc", DASH)}}));
    add_line(text, tr.tr("db.status.lastcheck", {{"stamp", value_or(status, "lastCheckUtc", DASH)},
                                                  {"result", value_or(status, "lastCheckResult", DASH)}}));
    return text;
}

std::string warning_text(const Translator& tr, const OrderedJson& status, const OrderedJson* signature) {
    std::string text;
    const OrderedJson* running = member(status, "wowRunning");
    // Just a boolean true counts as running; a missing value, null or the string "true" gives no
    // warning.
    if (running && running->is_boolean() && running->get<bool>()) add_line(text, tr.tr("db.warn.wowrunning"));
    if (!member(status, "addonsDir")) add_line(text, tr.tr("db.warn.noaddons"));
    // Without a signature map there is no signature warning. A warning of another type or with
    // other text equals neither name and adds no line.
    const OrderedJson* warning = signature ? member(*signature, "warning") : nullptr;
    if (warning && *warning == "UNSIGNED_ALLOWED") add_line(text, tr.tr("db.warn.unsigned"));
    if (warning && *warning == "DEV_KEY_ALLOWED") add_line(text, tr.tr("db.warn.devkey"));
    return text;
}

bool rollback_possible(const OrderedJson& status) {
    const OrderedJson* running = member(status, "wowRunning");
    const bool game_runs = running && running->is_boolean() && running->get<bool>();
    return member(status, "backup") != nullptr && !game_runs;
}

CheckView check_view(const Translator& tr, const OrderedJson& result) {
    CheckView view;
    const OrderedJson* ok = member(result, "ok");
    const auto flag = [&](const char* key) {
        const OrderedJson* value = member(result, key);
        return value && value->is_boolean() && value->get<bool>();
    };
    // A result without a boolean `ok` is handled as a failure, so a malformed map never shows
    // change rows.
    if (!ok || !ok->is_boolean() || !ok->get<bool>()) {
        // The first matching reason wins: with both flags set, only the missing server is named,
        // and `errors` is listed only when neither is set.
        if (flag("serverNotConfigured")) {
            view.diagnostics = tr.tr("db.noserver");
        } else if (flag("noRelease")) {
            view.diagnostics = tr.tr("db.norelease");
        } else {
            // After a swap whose journal could not be saved the folder did
            // change: saying that nothing was installed would be false.
            bool partial = false;
            const OrderedJson* errors = member(result, "errors");
            // A journal error may stand anywhere in the list, so this pass has to finish before
            // the heading is chosen; the second pass then lists the errors under it.
            if (errors && errors->is_array())
                for (const OrderedJson& error : *errors)
                    if (value_text(error).find("ERR_JOURNAL_WRITE") != std::string::npos) partial = true;
            view.diagnostics = tr.tr(partial ? "db.result.partial" : "db.result.bad");
            if (errors && errors->is_array())
                for (const OrderedJson& error : *errors) add_line(view.diagnostics, value_text(error));
        }
        // The rows and the changelog are still empty here, so a failed check shows diagnostics
        // alone.
        return view;
    }

    const OrderedJson none = OrderedJson::object();
    const OrderedJson* diff_member = member(result, "diff");
    const OrderedJson& diff = diff_member && diff_member->is_object() ? *diff_member : none;
    const OrderedJson* conflicts = member(diff, "conflicts");
    view.changes.push_back(change_row(tr.tr("db.diff.added"), list_size(member(diff, "added")), member(diff, "added"), true));
    view.changes.push_back(
        change_row(tr.tr("db.diff.changed"), list_size(member(diff, "changed")), member(diff, "changed"), true));
    view.changes.push_back(
        change_row(tr.tr("db.diff.removed"), list_size(member(diff, "removed")), member(diff, "removed"), true));
    // Conflicts arrive as a number and not as a list, hence no ids. The sign is tested before the
    // conversion to an unsigned count, where -1 would become a huge number; 3 gives 3, while -1,
    // 2.5 or a missing value gives 0.
    view.changes.push_back(change_row(tr.tr("db.diff.conflicts"),
                                      conflicts && conflicts->is_number_integer() && conflicts->get<std::int64_t>() > 0
                                          ? conflicts->get<std::size_t>()
                                          : 0,
                                      nullptr, false));

    const OrderedJson* changelog = member(result, "changelog");
    // An empty list leaves the changelog text empty instead of showing a heading with nothing
    // below.
    if (changelog && changelog->is_array() && !changelog->empty()) {
        view.changelog = tr.tr("db.changelog");
        for (const OrderedJson& line : *changelog) add_line(view.changelog, "\u2022 " + value_text(line));
    }

    const OrderedJson* signature = member(result, "signature");
    const OrderedJson& sig = signature && signature->is_object() ? *signature : none;
    const OrderedJson* verified = member(sig, "verified");
    const bool valid = verified && verified->is_boolean() && verified->get<bool>();
    view.diagnostics = tr.tr("db.result.feed", {{"src", update_source_label(tr, value_text(value_or(result, "updateSource", "")))},
                                                {"url", value_or(result, "manifestUrl", DASH)}});
    add_line(view.diagnostics, tr.tr("db.result.ok", {{"version", value_or(result, "dbVersion", "?")}}));
    add_line(view.diagnostics, tr.tr("db.result.sig", {{"by", value_or(sig, "signedBy", tr.tr("db.none"))},
                                                       {"ok", tr.tr(valid ? "db.yes" : "db.no")}}));
    // The two flags are tested apart, so both warnings can show here, while consent_text shows one
    // at most.
    if (flag("alreadyInstalled")) add_line(view.diagnostics, tr.tr("db.warn.same"));
    if (flag("downgrade")) add_line(view.diagnostics, tr.tr("db.warn.downgrade"));
    return view;
}

std::string consent_text(const Translator& tr, const UpdatePlan& plan) {
    const Json& version = plan.check.db_version;
    std::string text = tr.tr("db.consent", {{"version", version.is_null() ? Json("?") : version},
                                            {"added", plan.diff.added.size()},
                                            {"changed", plan.diff.changed.size()},
                                            {"removed", plan.diff.removed.size()}});
    if (plan.downgrade) text += "\n" + tr.tr("db.warn.downgrade");
    else if (plan.already_installed) text += "\n" + tr.tr("db.warn.same");
    return text;
}

std::string installed_text(const Translator& tr, const OrderedJson& result) {
    return tr.tr("db.installed", {{"version", value_or(result, "dbVersion", "?")}}) + "\n" +
           tr.tr("db.installed.restart");
}

std::string rolled_back_text(const Translator& tr, const OrderedJson& result) {
    return tr.tr("db.rolledback", {{"version", value_or(result, "dbVersion", "?")}});
}

std::string local_installed_text(const Translator& tr, const OrderedJson& result) {
    return tr.tr("db.local.done", {{"count", value_or(result, "records", 0)}, {"version", value_or(result, "dbVersion", "?")}}) +
           "\n" + tr.tr("db.installed.restart");
}

std::vector<TableRow> provider_rows(const Translator& tr, const std::vector<Json>& status) {
    std::vector<TableRow> rows;
    for (const Json& plain : status) {
        // Entries that are not objects are dropped, so the table can have fewer rows than `status`
        // has entries.
        if (!plain.is_object()) continue;
        const OrderedJson row = OrderedJson::parse(plain.dump());
        const std::string state = value_text(value_or(row, "state", ""));
        const auto joined = [](const OrderedJson* list) {
            std::string out;
            if (list && list->is_array())
                for (const OrderedJson& name : *list) {
                    if (!out.empty()) out += ", ";
                    out += value_text(name);
                }
            return out;
        };
        std::string files = joined(member(row, "files"));
        // The files cell takes the first text that is not empty: the files, then for an installed
        // provider its missing files, then the dash. An installed entry with no `files` and
        // `missingFiles` of a and b shows "a, b"; with another state it shows the dash.
        if (files.empty()) files = state == "installed" ? joined(member(row, "missingFiles")) : std::string();
        if (files.empty()) files = DASH;
        OrderedJson values = OrderedJson::object();
        values["id"] = value_or(row, "id", "");
        values["title"] = value_or(row, "title", "");
        // The state is the end of the translation key: "installed" looks up db.src.installed. A
        // new state therefore needs its own text in the catalogue.
        values["state"] = state.empty() ? std::string(DASH) : tr.tr("db.src." + state);
        values["snapshot"] = value_or(row, "snapshot", DASH);
        values["fetched"] = value_or(row, "fetched", DASH);
        values["files"] = files;
        rows.emplace_back(std::move(values));
    }
    return rows;
}

ScanView scan_view(const Translator& tr, const std::optional<OrderedJson>& summary,
                   const std::vector<QuestCorrection>& records, const std::optional<OrderedJson>& installed) {
    ScanView view;
    if (!summary || !summary->is_object()) return view;
    view.text = tr.tr("db.local_scan.result", {{"total", value_or(*summary, "totalNewToBaseline", 0)},
                                               {"acc", value_or(*summary, "accepted", 0)},
                                               {"rev", value_or(*summary, "review", 0)},
                                               {"blk", value_or(*summary, "blocked", 0)}});
    const DiscoveryStats stats = discovery_stats(summary, records, installed);
    const std::string none = tr.tr("db.none");
    // A count that is not known shows the word for none, which keeps it apart from a counted 0.
    const auto count = [&](const std::optional<std::int64_t>& n) { return n ? Json(*n) : Json(none); };
    add_line(view.text, tr.tr("db.scan.stats", {{"scanned", count(stats.scanned)},
                                                {"new", count(stats.new_quests)},
                                                {"approved", stats.approved},
                                                {"rejected", stats.rejected},
                                                {"released", stats.released ? Json(*stats.released) : Json(none)}}));
    const OrderedJson* missing = member(*summary, "providersMissing");
    // The warning is raised just when a provider is named; a null or empty list leaves it off.
    if (missing && missing->is_array() && !missing->empty()) {
        std::string list;
        for (const OrderedJson& id : *missing) {
            if (!list.empty()) list += ", ";
            list += value_text(id);
        }
        add_line(view.text, tr.tr("db.local_scan.missing", {{"list", list}}));
        view.warning = true;
    }
    return view;
}

std::optional<OrderedJson> summary_of_journal_scan(const OrderedJson& journal) {
    const OrderedJson* scans = member(journal, "scans");
    if (!scans || !scans->is_array()) return std::nullopt;
    // The walk goes from the end, so the last entry is met first. With two local scans followed by
    // a remote refresh, the refresh is skipped and the second scan is returned.
    for (auto it = scans->rbegin(); it != scans->rend(); ++it) {
        if (!it->is_object() || it->contains("kind")) continue;  // remote refreshes carry a kind
        OrderedJson summary = OrderedJson::object();
        // The journal's totalNew becomes totalNewToBaseline, the name scan_view asks for. A
        // missing count is stored as null, which member takes for missing, so scan_view falls back
        // to 0 for it.
        summary["totalScanned"] = value_or(*it, "totalScanned", nullptr);
        summary["totalNewToBaseline"] = value_or(*it, "totalNew", nullptr);
        for (const char* key : {"accepted", "review", "blocked", "providersMissing"}) summary[key] = value_or(*it, key, nullptr);
        return summary;
    }
    return std::nullopt;
}

}  // namespace helmdeck
