/*
 * Renders one cache comparison as five report texts and puts them on disk as a set.
 * build_cache_reports makes all the texts in memory, JSON through the small builders and Markdown
 * through diff_markdown, and write_report_set then writes them to staging files before it replaces
 * a single target. The evidence supplies only file names, hashes and record counts; builds, totals
 * and rows come from the comparison. Both arguments must therefore describe the same decode, which
 * nothing here checks.
 */
#include "helmdeck/questcache/quest_cache_reports.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

std::string json_file(const OrderedJson& doc) { return pretty_json(doc, 2, false) + "\n"; }

OrderedJson changes_json(const CompareRow& r) {
    OrderedJson list = OrderedJson::array();
    for (const FieldChange& ch : r.changes) list.push_back(to_json(ch, r.kind));
    return list;
}

// A missing name appears as the word None in the Markdown report; the JSON reports pass the
// optional to optional_json instead.
std::string plain(const std::optional<std::string>& v) { return v ? *v : "None"; }

OrderedJson file_hashes(const CacheEvidence& ev, const CacheComparison& c) {
    OrderedJson doc;
    doc["wdbBuild"] = c.wdb_build;
    doc["wdbLocale"] = c.wdb_locale;
    doc["snapshotID"] = c.snapshot_id;
    OrderedJson hashes = OrderedJson::object();
    for (const WdbFileInfo& f : ev.files) hashes[f.name] = OrderedJson{{"sha256", f.sha256}, {"records", f.records}};
    doc["fileHashes"] = std::move(hashes);
    // This key takes the number of records, and parsedQuests the number that decoded;
    // diff_markdown prints the same pair as records and parsed.
    doc["totalWDBQuests"] = c.total_wdb_records;
    doc["parsedQuests"] = c.total_wdb_quests;
    return doc;
}

OrderedJson staging_candidate(const CacheEvidence& ev, const CacheComparison& c) {
    OrderedJson doc;
    doc["kind"] = "DIRECT_CLIENT_WDB_REFRESH_CANDIDATE";
    doc["build"] = c.wdb_build;
    doc["snapshotID"] = c.snapshot_id;
    OrderedJson hashes = OrderedJson::object();
    // Maps each file name straight to its hash, unlike file_hashes, where the same key holds
    // objects with a hash and a record count.
    for (const WdbFileInfo& f : ev.files) hashes[f.name] = f.sha256;
    doc["fileHashes"] = std::move(hashes);
    doc["questsParsed"] = c.total_wdb_quests;
    doc["parseFailures"] = c.wdb_parse_failures;
    // Counts rows of kind Overlap in which both name and level match; a row with only one of the
    // two is left out. It is written next to the overlap total so that the two can be compared.
    std::int64_t identity = 0;
    for (const CompareRow& r : c.compared)
        if (r.kind == CompareKind::Overlap && r.name_match && r.level_match) ++identity;
    doc["identityMatch"] = identity;
    doc["identityOverlap"] = c.summary.observed_overlap;
    OrderedJson mismatches = OrderedJson::array();
    for (const CompareRow* r : c.disagreements())
        mismatches.push_back(OrderedJson{{"qid", r->qid}, {"existing", optional_json(r->wl_name)}, {"candidate", optional_json(r->wdb_name)}});
    doc["nameMismatches"] = std::move(mismatches);
    OrderedJson changes = OrderedJson::array();
    // The changes go under "fields" here and under "changes" in semantic_delta, so a reader of one
    // report cannot reuse its keys for the other.
    for (const CompareRow* r : c.changed_quests())
        changes.push_back(OrderedJson{{"qid", r->qid}, {"name", optional_json(r->wdb_name)}, {"fields", changes_json(*r)}});
    doc["changes"] = std::move(changes);
    doc["newToKnowledge"] = static_cast<std::int64_t>(c.new_quests().size());
    doc["worlddbTotalAfter"] = c.total_wdb_quests;
    doc["requestedTitleFound"] = OrderedJson::array();
    doc["policy"] =
        "Non-shipping candidate only; layout schema not certified. No inferred coordinates, endpoints or prerequisites.";
    return doc;
}

OrderedJson semantic_delta(const CacheComparison& c) {
    OrderedJson doc;
    doc["build"] = c.wdb_build;
    doc["snapshotID"] = c.snapshot_id;
    OrderedJson added = OrderedJson::array();
    // Lists each new quest by id and name, where staging_candidate gives only their number.
    for (const CompareRow* r : c.new_quests()) added.push_back(OrderedJson{{"qid", r->qid}, {"name", optional_json(r->wdb_name)}});
    doc["addedQuests"] = std::move(added);
    OrderedJson changed = OrderedJson::array();
    for (const CompareRow* r : c.changed_quests())
        changed.push_back(OrderedJson{{"qid", r->qid}, {"name", optional_json(r->wdb_name)}, {"changes", changes_json(*r)}});
    doc["changedQuests"] = std::move(changed);
    doc["newToKnowledgeDB"] = static_cast<std::int64_t>(c.new_quests().size());
    doc["worlddbTotalAfter"] = c.total_wdb_quests;
    doc["policy"] = "Non-shipping candidate only; layout schema not certified.";
    return doc;
}

}  // namespace

std::string diff_markdown(const CacheComparison& c) {
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    // The four row lists are fetched once and used twice, so the counts of new and known ids in
    // the summary equal the number of lines printed in their sections. The counts of disagreements
    // and changed fields come from c.summary instead.
    const auto disagreements = c.disagreements();
    const auto fresh = c.new_quests();
    const auto changed = c.changed_quests();
    const auto known = c.baseline_only();
    // The escaped bytes in the title are the UTF-8 form of a dash. The space after them matters: a
    // hex escape takes in every hex digit that follows, and the C of "Cache" is one.
    std::vector<std::string> lines = {
        "# Wayloft Tarnvale \xE2\x80\x94 Cache Diff Report",
        "**Generated:** " + c.timestamp,
        "**WDB Build:** " + std::to_string(c.wdb_build) + " (" + c.wdb_locale + ")",
        "**Snapshot ID:** " + c.snapshot_id,
        "",
        "## Summary",
        "- **WDB quest records:** " + n(c.total_wdb_records) + " (parsed: " + n(c.total_wdb_quests) +
            ", failures: " + n(c.wdb_parse_failures) + ", conditional fallbacks: " + n(c.wdb_conditional_fallbacks) + ")",
        "- **Wayloft catalog entries:** " + n(c.wl_catalog_entries),
        "- **Observed overlap (in both WDB and WL):** " + n(c.summary.observed_overlap),
        "- **New quest IDs (in WDB cache, not in WL):** " + n(static_cast<std::int64_t>(fresh.size())),
        "- **Known in WL but absent from this (demand-loaded) cache:** " + n(static_cast<std::int64_t>(known.size())),
        "- **Name disagreements:** " + n(c.summary.name_disagreements),
        "- **Changed fields (questLevel/minLevel):** " + n(c.summary.changed_fields),
        "",
        "NOTE: The WDB cache is demand-populated. 'missing_from_wdb' is NOT a quest deletion.",
        "",
        "## Name Disagreements",
    };
    // Appends one line per row, or "(none)" for an empty list, so a heading never stands without
    // content. It writes to `lines` directly and so must be called right after its heading is
    // pushed.
    const auto section = [&](const auto& rows, auto&& line) {
        if (rows.empty()) lines.push_back("(none)");
        for (const CompareRow* r : rows) lines.push_back(line(*r));
    };
    section(disagreements, [](const CompareRow& r) {
        return "- **QID " + std::to_string(r.qid) + ":** WL='" + plain(r.wl_name) + "' vs WDB='" + plain(r.wdb_name) + "'";
    });
    lines.push_back("");
    lines.push_back("## New Quest IDs (in WDB cache, not in WL catalog)");
    section(fresh, [](const CompareRow& r) { return "- QID " + std::to_string(r.qid) + ": '" + plain(r.wdb_name) + "'"; });
    lines.push_back("");
    lines.push_back("## Changed Fields (overlap quests)");
    section(changed, [](const CompareRow& r) {
        std::string line = "- QID " + std::to_string(r.qid) + ": ";
        for (std::size_t i = 0; i < r.changes.size(); ++i) {
            const FieldChange& ch = r.changes[i];
            // The separator goes before every change but the first, so two changes are joined by a
            // single "; " with none at the end.
            line += (i ? "; " : "") + ch.field + ": '" + value_text(ch.before) + "' -> '" + value_text(ch.candidate) + "'";
        }
        return line;
    });
    lines.push_back("");
    lines.push_back("## Quests in WL but not in current WDB cache");
    section(known, [](const CompareRow& r) { return "- QID " + std::to_string(r.qid) + ": '" + plain(r.wl_name) + "'"; });
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// The names are relative to the folder given to write_report_set, and the order here is the order
// in which the targets get replaced.
std::vector<ReportFile> build_cache_reports(const CacheEvidence& ev, const CacheComparison& c) {
    return {
        {"diff.json", json_file(to_json(c))},
        {"diff.md", diff_markdown(c)},
        {"file_hashes.json", json_file(file_hashes(ev, c))},
        {"staging_candidate.json", json_file(staging_candidate(ev, c))},
        {"semantic_delta.json", json_file(semantic_delta(c))},
    };
}

// Works in two passes: all texts are written to staging files first, and only then are they
// renamed over the targets. A failure while writing therefore leaves the existing reports as they
// were.
void write_report_set(const fs::path& folder, const std::vector<ReportFile>& files) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw IoError("cannot create " + folder.string() + ": " + ec.message());
    std::vector<fs::path> staged;
    // Errors during removal are dropped so that they cannot hide the failure that led here.
    const auto discard = [&] {
        std::error_code ignored;
        for (const fs::path& p : staged) fs::remove(p, ignored);
    };
    try {
        for (const ReportFile& f : files) {
            // Staging next to the target keeps both in one folder, since a rename cannot move a
            // file across file systems.
            const fs::path stage = unique_sibling(folder / f.name, ".staged");
            // Recorded before the write, so a file left behind by a failed write is removed as
            // well.
            staged.push_back(stage);
            AtomicWriteOptions options;
            options.unique_temp = true;
            write_file_atomic(stage, f.text, options);
        }
    } catch (...) {
        discard();
        throw;
    }
    // Each rename replaces one target, but the set as a whole is not atomic: if the third fails,
    // the first two targets already hold their new text and keep it.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path target = folder / files[i].name;
        if (std::rename(staged[i].c_str(), target.c_str()) != 0) {
            // Saved at once, because the cleanup calls below may overwrite errno before the
            // message is built.
            const int err = errno;
            // The first i staging files have become targets and no longer exist under their staged
            // names. With i = 2, entries 0 and 1 are dropped and the failed one and those after it
            // are removed.
            staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(i));
            discard();
            throw IoError("cannot replace " + target.string() + ": " + std::strerror(err));
        }
    }
}

}  // namespace helmdeck
