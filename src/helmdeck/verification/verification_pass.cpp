/*
 * Runs one verification pass: an optional online refresh, loading the evidence, judging each quest
 * and writing four result files to staging. run_pass sets the order and does the reading and
 * writing, while build_report computes the verdicts, gates, gap queue and staged proposals from
 * data already loaded. The report's time and refresh outcome are filled in after build_report
 * returns, and must be there before the texts are rendered. Absent snapshots, sync document or
 * quest cache thin the evidence; only the canonical game data is required.
 */
#include "helmdeck/verification/verification_pass.hpp"

#include <algorithm>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"

namespace helmdeck::verification {

namespace fs = std::filesystem;

namespace {

// The largest sync document the pass reads.
constexpr std::uint64_t MAX_SYNC_BYTES = 256ull << 20;

// Explains why one field of a quest is in the gap queue. A role passes on at most its first four
// conflicts, so an entry stays short however many the verdict holds. A field name other than the
// first three is taken as the end.
GapReason reason_of(const QuestVerdict& v, std::string_view field) {
    GapReason r;
    r.category = field_category(v, field);
    if (field == "gate") {
        r.missing = v.gate.missing;
        return r;
    }
    if (field == "objectives") return r;  // its conflicts list is always empty
    const RoleVerdict& role = field == "start" ? v.start : v.end;
    r.missing = role.missing;
    for (std::size_t i = 0; i < role.conflicts.size() && i < 4; ++i) r.conflicts.push_back(role.conflicts[i]);
    return r;
}

std::string file_text_of(const OrderedJson& value, int indent) { return pretty_json(value, indent); }

}  // namespace

// Staging is searched before the workspace, and the first mark found decides alone: the two caches
// are never merged, and a failed decode does not fall back to the other one.
std::set<std::int64_t> quest_cache_ids(const fs::path& staging, const fs::path& workspace) {
    std::set<std::int64_t> ids;
    std::error_code ec;
    std::optional<fs::path> mark;
    for (const fs::path& base : {staging, workspace}) {
        // An empty base would make the candidate a relative path and so search the current
        // directory.
        if (base.empty()) continue;
        const fs::path candidate = base / "snapshot" / QUEST_CACHE_MARK;
        if (fs::is_regular_file(candidate, ec)) {
            mark = candidate;
            break;
        }
    }
    if (!mark) return ids;
    try {
        const CacheEvidence evidence = decode_cache(mark->parent_path());
        for (const auto& [qid, quest] : evidence.quests) ids.insert(static_cast<std::int64_t>(qid));
    } catch (const std::exception&) {
        ids.clear();  // an undecodable cache is no evidence
    }
    return ids;
}

std::optional<Json> read_sync_document(const fs::path& staging) {
    const fs::path file = staging / SYNC_DOCUMENT;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    try {
        return read_json_bounded(read_file(file, MAX_SYNC_BYTES));
    } catch (const IoError&) {
        return std::nullopt;
    }
}

// Each known layout gets an entry, in layout order. A provider without a snapshot stays listed
// with no revision and no files, so its absence shows in the manifest; within a snapshot, a file
// that is not there is left out.
SourceManifest source_manifest(const SourceSnapshots& snapshots) {
    SourceManifest out;
    for (const SnapshotLayout& layout : snapshot_layouts()) {
        ManifestEntry entry;
        if (const auto it = snapshots.find(layout.provider); it != snapshots.end()) {
            entry.revision = it->second.revision;
            for (const auto& [key, name] : layout.files)
                if (const SnapshotFile* f = it->second.file(key)) entry.files.emplace_back(key, f->sha256);
        }
        out.emplace_back(layout.provider, std::move(entry));
    }
    return out;
}

// The steps build on each other: verdicts first, then the gates that count them, then the gap
// queue and the proposals, which look up the same verdicts.
VerificationReport build_report(const GameDataSnapshot& game, const EvidenceMap& evidence,
                                const SourceSnapshots& snapshots) {
    VerificationReport r;
    r.buckets = eligibility(game.catalog, game.solo, evidence);
    r.sources = source_manifest(snapshots);

    // The union of both sides, so a quest known only to the catalog or only to the evidence is
    // judged too. With no catalog record its verdict has no title, and the gate is given a null
    // record.
    std::set<std::int64_t> qids;
    for (const auto& [qid, record] : game.catalog) qids.insert(qid);
    for (const auto& [qid, e] : evidence) qids.insert(qid);
    for (std::int64_t qid : qids) {
        const CatalogRecord* record = game.quest(qid);
        const auto e = evidence.find(qid);
        const QuestEvidence* ev = e == evidence.end() ? nullptr : &e->second;
        // A named empty list lets the conditional expressions below yield a reference, so a
        // quest's evidence points are not copied first.
        static const std::vector<EvidencePoint> no_points;
        const EndpointPair& pair = game.endpoint(qid);
        QuestVerdict v;
        v.qid = qid;
        if (record) v.title = record->name;
        v.gate = _gate_verdict(record, ev);
        v.start = _role_verdict(_canon_point(pair.pickup), ev ? ev->start : no_points);
        v.objectives = _objective_verdict(ev);
        v.end = _role_verdict(_canon_point(pair.turnin), ev ? ev->end : no_points);
        if (ev) v.providers.assign(ev->providers.begin(), ev->providers.end());
        r.verdicts.emplace(qid, std::move(v));
    }

    // The gates over the eligible quests.
    std::array<std::int64_t, 4> verified{}, not_applicable{};
    // Counts quests whose four fields are all verified, so it can never exceed the lowest of the
    // four field counts. With three eligible quests, one lacking only its start and another only
    // its end, start and end each count 2 but navigable is 1.
    std::int64_t navigable = 0;
    for (std::int64_t qid : r.buckets.eligible) {
        // at throws for an id without a verdict, so the eligible ids must come from the catalog or
        // the evidence.
        const QuestVerdict& v = r.verdicts.at(qid);
        bool all = true;
        for (std::size_t f = 0; f < FIELD_NAMES.size(); ++f) {
            const std::string& category = field_category(v, FIELD_NAMES[f]);
            if (counts_verified(category)) ++verified[f];
            else all = false;
            if (category == NOT_APPLICABLE) ++not_applicable[f];
        }
        if (all) ++navigable;
    }
    // All five gates share this denominator. Fields that are not applicable stay in it and are
    // handed to score_gate as a separate count.
    const auto den = static_cast<std::int64_t>(r.buckets.eligible.size());
    for (std::size_t f = 0; f < FIELD_NAMES.size(); ++f)
        r.gates.emplace_back(GATE_NAMES[f], score_gate(verified[f], den, not_applicable[f]));
    r.gates.emplace_back(GATE_NAMES[4], score_gate(navigable, den, std::nullopt));
    r.releaseGatePassed = std::all_of(r.gates.begin(), r.gates.end(), [](const auto& g) { return g.second.status == "PASS"; });
    r.status = r.releaseGatePassed ? "PASS" : "NOT_VERIFIED";
    r.counts = _truth_counts(r.verdicts);

    // Sorts a copy, which leaves the order in the buckets as it was while the gap queue and the
    // proposals run by ascending quest id.
    std::vector<std::int64_t> eligible = r.buckets.eligible;
    std::sort(eligible.begin(), eligible.end());
    for (std::int64_t qid : eligible) {
        const QuestVerdict& v = r.verdicts.at(qid);
        GapEntry g;
        for (const char* field : FIELD_NAMES)
            if (!counts_verified(field_category(v, field))) {
                g.missingFields.push_back(field);
                g.reasons.emplace_back(field, reason_of(v, field));
            }
        if (g.missingFields.empty()) continue;
        g.qid = qid;
        g.title = v.title;
        g.providersPresent = v.providers;
        // Lists the known providers that gave this quest no evidence, also those without any
        // snapshot, since the layouts and not the loaded snapshots are walked.
        for (const SnapshotLayout& layout : snapshot_layouts())
            if (std::find(v.providers.begin(), v.providers.end(), layout.provider) == v.providers.end())
                g.providersMissing.push_back(layout.provider);
        std::sort(g.providersMissing.begin(), g.providersMissing.end());
        r.gapQueue.push_back(std::move(g));
    }
    for (std::int64_t qid : eligible) {
        const QuestVerdict& v = r.verdicts.at(qid);
        for (const auto& [field, role] : {std::pair<const char*, const RoleVerdict*>{"start", &v.start}, {"end", &v.end}}) {
            // Only a role with nothing to verify is staged; a proposal attached to any other
            // category stays in its verdict. A quest can yield two entries, one for each role.
            if (role->category != MISSING || !role->gapProposal) continue;
            StagedProposal p;
            p.qid = qid;
            p.field = field;
            p.proposed = *role->gapProposal;
            p.supportFamilies = role->gapProposal->supportFamilies;
            r.staged.push_back(std::move(p));
        }
    }
    r.notes.assign(REPORT_NOTES.begin(), REPORT_NOTES.end());
    return r;
}

// Reads report.generated, so it must run after run_pass has stamped the time.
std::string staged_file_text(const VerificationReport& report) {
    OrderedJson proposals = OrderedJson::array();
    for (const StagedProposal& p : report.staged) proposals.push_back(to_json(p));
    return file_text_of(OrderedJson{{"generated", report.generated}, {"proposals", std::move(proposals)}}, 1);
}

std::string sources_file_text(const VerificationReport& report) { return file_text_of(to_json(report.sources), 2); }

// Throws before any work when the game data is absent. The refresh comes before the snapshots are
// loaded, so the evidence is what the cache root holds after it.
VerificationRun run_pass(const VerificationInputs& inputs) {
    if (!inputs.game) throw HelmdeckError("verification needs the canonical game data");
    OnlineRefresh refresh;
    if (inputs.refresh) {
        refresh.attempted = true;
        try {
            const std::optional<std::string> detail = inputs.refresh();
            refresh.ok = true;
            refresh.detail = detail.value_or("done");
        } catch (const std::exception& e) {
            // A failed refresh does not end the pass: the message goes into the report and the
            // pass continues with the snapshots on disk.
            refresh.ok = false;
            refresh.detail = e.what();
        }
    }
    const SourceSnapshots snapshots = load_source_snapshots(inputs.cache_root);
    const std::optional<Json> sync = read_sync_document(inputs.staging);
    const std::set<std::int64_t> cache_ids = quest_cache_ids(inputs.staging, inputs.workspace);
    const EvidenceMap evidence = collect_evidence(snapshots, *inputs.game, sync, cache_ids);

    VerificationRun out;
    out.report = build_report(*inputs.game, evidence, snapshots);
    out.report.generated = stamps::iso_utc((inputs.clock ? inputs.clock : stamps::now)());
    out.report.onlineRefresh = refresh;
    out.json = to_json(out.report);
    // Each file whole through its own temporary sibling ("<name>.tmp": the
    // four names share a stem); the report last, as the page reads it.
    AtomicWriteOptions whole;
    whole.temp_suffix = ".tmp";
    write_file_atomic(inputs.staging / STAGED_FILE, staged_file_text(out.report), whole);
    write_file_atomic(inputs.staging / SOURCES_FILE, sources_file_text(out.report), whole);
    write_file_atomic(inputs.staging / MARKDOWN_FILE, render_md(out.report), whole);
    // If an earlier write throws, this one is not reached and the report file of the previous pass
    // stays in place.
    write_file_atomic(inputs.staging / REPORT_FILE, file_text_of(out.json, 1), whole);
    return out;
}

// Writes the same files as run_pass and drops only the JSON document from the result.
VerificationReport run(const VerificationInputs& inputs) { return run_pass(inputs).report; }

}  // namespace helmdeck::verification
