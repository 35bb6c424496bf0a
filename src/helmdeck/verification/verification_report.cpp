/*
 * Turns the results of a verification pass into numbers and text. Counts of verified quests go
 * through score_gate, which pairs a rounded percentage with a pass or fail decided separately on
 * integers. A filled report then goes out two ways: the to_json overloads nest into one ordered
 * document, and render_md prints a shorter summary from the same fields. diff_manifest stands
 * apart and compares two source manifests. The functions keep no state between calls and read what
 * the report holds, so a section not filled in beforehand comes out empty.
 */
#include "helmdeck/verification/verification_report.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace helmdeck::verification {

// The extern declaration in the header gives this const array external linkage. Without that
// include it would be local to this translation unit and other users would fail to link. Both
// output forms print the report's own notes list, not this array.
const std::array<const char*, 4> REPORT_NOTES = {
    "Questie zoneIDs converted via DB/zozezod/zoneMap.lua; unresolved zones are marked mapUnresolved, never used as "
    "uiMapID.",
    "EverythingQuests+forever-quest-markers share lineage root 'att': agreement between them alone is not "
    "independent corroboration.",
    "Owner SavedVariables positions are approximate; untrusted legacy targets never contribute entity identity (T117 "
    "gate).",
    "WDB/builds presence confirms existence only; absence never contradicts (404/stale-cache honesty).",
};

namespace {

// Starts from an explicit array, so an empty list is written as an empty array and readers can
// iterate it without a check.
OrderedJson strings_json(const std::vector<std::string>& values) {
    OrderedJson out = OrderedJson::array();
    for (const std::string& v : values) out.push_back(v);
    return out;
}

// An empty optional becomes a default-constructed value, so its key stays in the document. Fields
// that should vanish when unset are guarded by an if at the call instead.
template <class T>
OrderedJson opt_json(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

// The buffer is ample for percentages; snprintf would cut a longer number at 63 characters rather
// than overrun.
std::string two_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The last return serves "navigable" and also any name not listed, so a new gate needs its own
// line here or it is printed under that label.
const char* gate_label(std::string_view name) {
    if (name == "questIdAndGate") return "Quest ID + gate";
    if (name == "start") return "START entity + exact map location";
    if (name == "objectives") return "Actionable objectives (pin or verified non-spatial)";
    if (name == "end") return "END entity + exact map location";
    return "Complete navigable quest";
}

}  // namespace

// The pointer refers into the gates vector, so it is valid only until that vector changes or the
// report goes away. An unknown name or an unfilled report gives null, which callers must handle.
const GateScore* VerificationReport::gate(std::string_view name) const {
    for (const auto& [n, score] : gates)
        if (n == name) return &score;
    return nullptr;
}

// Any field name other than the first three is answered with the end category, so a misspelt name
// is not detected. The reference points into the verdict and must not outlive it.
const std::string& field_category(const QuestVerdict& v, std::string_view field) {
    if (field == "gate") return v.gate.category;
    if (field == "start") return v.start.category;
    if (field == "objectives") return v.objectives.category;
    return v.end.category;
}

bool counts_verified(std::string_view category) { return is_verified_truth(category) || category == NOT_APPLICABLE; }

// The rounding goes through text and back: 2 of 3 is 66.666..., printed as "66.67" and parsed to
// 66.67. The JSON number and the Markdown cell therefore show the same two decimals.
double gate_percent(std::int64_t verified, std::int64_t denominator) {
    if (denominator == 0) return 0.0;
    const double exact = 100.0 * static_cast<double>(verified) / static_cast<double>(denominator);
    return std::strtod(two_decimals(exact).c_str(), nullptr);
}

// Works on the raw counts because the rounded percentage can reach the goal too early: 98996 of
// 100000 rounds to 99.00, but 9899600 is below 9900000, so it fails. A zero denominator never
// passes, although 0 >= 0 would hold.
bool gate_passes(std::int64_t verified, std::int64_t denominator) {
    return denominator > 0 && verified * 100 >= static_cast<std::int64_t>(GOAL_PERCENT) * denominator;
}

GateScore score_gate(std::int64_t verified, std::int64_t denominator, std::optional<std::int64_t> not_applicable) {
    GateScore s;
    s.verified = verified;
    s.denominator = denominator;
    s.percent = gate_percent(verified, denominator);
    s.notApplicable = not_applicable;
    s.status = gate_passes(verified, denominator) ? "PASS" : "FAIL";
    return s;
}

// A missing key starts at zero when incremented, so only categories that occur get an entry. Each
// verdict adds exactly four, one per field, so the numbers sum to four times the verdict count.
std::map<std::string, std::int64_t> _truth_counts(const std::map<std::int64_t, QuestVerdict>& verdicts) {
    std::map<std::string, std::int64_t> counts;
    for (const auto& [qid, v] : verdicts)
        for (const char* field : FIELD_NAMES) ++counts[std::string(field) + ":" + field_category(v, field)];
    return counts;
}

OrderedJson to_json(const SourceManifest& manifest) {
    OrderedJson out = OrderedJson::object();
    for (const auto& [provider, entry] : manifest) {
        OrderedJson files = OrderedJson::object();
        for (const auto& [key, sha] : entry.files) files[key] = sha;
        out[provider] = OrderedJson{{"revision", opt_json(entry.revision)}, {"files", std::move(files)}};
    }
    return out;
}

OrderedJson to_json(const GateScore& s) {
    OrderedJson out = OrderedJson::object();
    out["verified"] = s.verified;
    out["denominator"] = s.denominator;
    out["percent"] = s.percent;
    // The key is left out, not written as an empty value, for a gate that has no such count.
    if (s.notApplicable) out["notApplicable"] = *s.notApplicable;
    out["status"] = s.status;
    return out;
}

OrderedJson to_json(const GapEntry& e) {
    OrderedJson reasons = OrderedJson::object();
    for (const auto& [field, r] : e.reasons) {
        OrderedJson reason = OrderedJson::object();
        reason["category"] = r.category;
        if (r.missing) reason["missing"] = *r.missing;
        if (!r.conflicts.empty()) reason["conflicts"] = strings_json(r.conflicts);
        reasons[field] = std::move(reason);
    }
    OrderedJson out = OrderedJson::object();
    out["qid"] = e.qid;
    out["title"] = opt_json(e.title);
    out["missingFields"] = strings_json(e.missingFields);
    out["reasons"] = std::move(reasons);
    out["providersPresent"] = strings_json(e.providersPresent);
    out["providersMissing"] = strings_json(e.providersMissing);
    return out;
}

OrderedJson to_json(const StagedProposal& p) {
    OrderedJson out = OrderedJson::object();
    out["qid"] = p.qid;
    out["field"] = p.field;
    out["proposed"] = to_json(p.proposed);
    out["action"] = p.action;
    out["supportFamilies"] = strings_json(p.supportFamilies);
    return out;
}

// Keys are written in the order they are assigned here, so moving a statement changes the layout
// of the file. Eligible and gated quests appear as counts only, while excluded and unknown ones
// are also listed with their reasons.
OrderedJson to_json(const VerificationReport& r) {
    OrderedJson out = OrderedJson::object();
    out["generated"] = r.generated;
    out["goalPercent"] = r.goalPercent;
    out["status"] = r.status;
    out["releaseGatePassed"] = r.releaseGatePassed;
    out["onlineRefresh"] = OrderedJson{
        {"attempted", r.onlineRefresh.attempted}, {"ok", opt_json(r.onlineRefresh.ok)}, {"detail", opt_json(r.onlineRefresh.detail)}};
    out["sources"] = to_json(r.sources);
    OrderedJson excluded = OrderedJson::array(), unknown = OrderedJson::array();
    for (const QuestReason& q : r.buckets.excluded) excluded.push_back(to_json(q));
    for (const QuestReason& q : r.buckets.unknownEligibility) unknown.push_back(to_json(q));
    OrderedJson denominator = OrderedJson::object();
    denominator["eligible"] = r.buckets.eligible.size();
    denominator["excluded"] = r.buckets.excluded.size();
    denominator["gated"] = r.buckets.gated.size();
    denominator["unknownEligibility"] = r.buckets.unknownEligibility.size();
    denominator["excludedQids"] = std::move(excluded);
    denominator["unknownEligibilityQids"] = std::move(unknown);
    out["denominator"] = std::move(denominator);
    OrderedJson gates = OrderedJson::object();
    for (const auto& [name, score] : r.gates) gates[name] = to_json(score);
    out["gates"] = std::move(gates);
    OrderedJson counts = OrderedJson::object();
    for (const auto& [key, n] : r.counts) counts[key] = n;
    out["counts"] = std::move(counts);
    out["gapQueueSize"] = r.gapQueue.size();
    OrderedJson queue = OrderedJson::array();
    for (const GapEntry& e : r.gapQueue) queue.push_back(to_json(e));
    out["gapQueue"] = std::move(queue);
    OrderedJson verdicts = OrderedJson::object();
    // Object keys must be strings, but the walk follows the map's numeric order, so quest 2 is
    // inserted before quest 10.
    for (const auto& [qid, v] : r.verdicts) verdicts[std::to_string(qid)] = to_json(v);
    out["verdicts"] = std::move(verdicts);
    OrderedJson proposals = OrderedJson::array();
    for (const StagedProposal& p : r.staged) proposals.push_back(to_json(p));
    out["stagedMerge"] = OrderedJson{{"count", r.staged.size()}, {"proposals", std::move(proposals)}};
    out["notes"] = strings_json(r.notes);
    return out;
}

// A comma goes before a digit when the number of digits left is a multiple of three: in 12345 that
// is at index 2, with three left, giving "12,345". The i > 0 test keeps 123456 from starting with
// a comma. Negative values recurse on their magnitude, and INT64_MIN is replaced first because
// negating it would overflow.
std::string thousands(std::int64_t value) {
    if (value < 0) return "-" + thousands(value == INT64_MIN ? INT64_MAX : -value);
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string render_md(const VerificationReport& r) {
    std::vector<std::string> lines;
    lines.push_back("# HK28 — 99% field-level verification coverage");
    lines.push_back("");
    lines.push_back("Generated: " + r.generated + "  ·  status: **" + r.status + "**  ·  release gate: **" +
                    (r.releaseGatePassed ? "True" : "False") + "**");
    lines.push_back("");
    lines.push_back("## Gates (99% target)");
    lines.push_back("");
    lines.push_back("| gate | verified | denominator | % | status |");
    lines.push_back("|---|---|---|---|---|");
    for (const auto& [name, s] : r.gates)
        lines.push_back("| " + std::string(gate_label(name)) + " | " + thousands(s.verified) + " | " +
                        thousands(s.denominator) + " | " + two_decimals(s.percent) + "% | " + s.status + " |");
    lines.push_back("");
    lines.push_back("## Denominator");
    lines.push_back("");
    lines.push_back("- eligible: **" + thousands(static_cast<std::int64_t>(r.buckets.eligible.size())) + "**");
    lines.push_back("- excluded/disabled: " + thousands(static_cast<std::int64_t>(r.buckets.excluded.size())));
    lines.push_back("- gated (prereq/faction/race-class): " + thousands(static_cast<std::int64_t>(r.buckets.gated.size())));
    lines.push_back("- unknown eligibility: " +
                    thousands(static_cast<std::int64_t>(r.buckets.unknownEligibility.size())));
    lines.push_back("");
    lines.push_back("## Sources (pinned)");
    lines.push_back("");
    // Sorts pointers, leaving the report's sources in their own order for the JSON form while the
    // summary lists providers by name. The pointers stay valid because the report is const here.
    std::vector<const std::pair<std::string, ManifestEntry>*> providers;
    for (const auto& entry : r.sources) providers.push_back(&entry);
    std::sort(providers.begin(), providers.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* entry : providers) {
        std::string files;
        for (const auto& [key, sha] : entry->second.files) {
            if (!files.empty()) files += ", ";
            // Hashes are shortened to 12 characters for reading; the JSON form keeps them whole. A
            // shorter hash is taken as it is, since substr from position 0 cannot throw.
            files += key + ":" + sha.substr(0, 12);
        }
        lines.push_back("- `" + entry->first + "` rev `" + entry->second.revision.value_or("—") + "` — " +
                        (files.empty() ? "no cached files" : files));
    }
    lines.push_back("");
    lines.push_back("Gap queue: **" + thousands(static_cast<std::int64_t>(r.gapQueue.size())) +
                    "** quests — full detail in `coverage_99.json` (`gapQueue` + per-field `verdicts`).");
    lines.push_back("");
    lines.push_back("Honesty notes:");
    for (const std::string& note : r.notes) lines.push_back("- " + note);
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// Only entries of the new manifest are walked, so a provider or file present just in the old one
// adds nothing. Without an old manifest, a provider "p" with one file "a" yields "p:a" and
// "p:revision". The set gives sorted output without duplicates, independent of manifest order.
ManifestDiff diff_manifest(const std::optional<SourceManifest>& old, const SourceManifest& next) {
    std::set<std::string> changed;
    for (const auto& [provider, entry] : next) {
        const ManifestEntry* before = nullptr;
        if (old)
            for (const auto& [p, e] : *old)
                if (p == provider) before = &e;
        // A provider not seen before is listed even when it has no revision; testing the pointer
        // first also protects the dereference after it.
        if (!before || before->revision != entry.revision) changed.insert(provider + ":revision");
        for (const auto& [key, sha] : entry.files) {
            const std::string* old_sha = nullptr;
            if (before)
                for (const auto& [k, s] : before->files)
                    if (k == key) old_sha = &s;
            if (!old_sha || *old_sha != sha) changed.insert(provider + ":" + key);
        }
    }
    ManifestDiff d;
    d.changed.assign(changed.begin(), changed.end());
    d.unchanged = d.changed.empty();
    return d;
}

}  // namespace helmdeck::verification
