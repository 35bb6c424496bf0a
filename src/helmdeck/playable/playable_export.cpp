/*
 * Builds the export document from the game snapshot, the source evidence and the waypoint import,
 * and writes it with its companion files. build_export collects the evidence first, derives the
 * eligibility buckets and then the audit from it, and turns each eligible quest into an entry
 * while the stats and the conflict queue fill up. The content is hashed before the time, the diff
 * and the stats are added, so a rerun with equal content keeps its hash. The previous export is
 * loaded before the new files replace it, since the diff and the previous hash come from it.
 */
#include "helmdeck/playable/playable_export.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include "helmdeck/playable/quest_entry.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "helmdeck/catalogaudit/audit_vocabulary.hpp"
#include "helmdeck/catalogaudit/catalog_audit.hpp"
#include "helmdeck/catalogaudit/reference_catalog.hpp"
#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/playable/contract/export_contract.hpp"
#include "helmdeck/playable/contract/t119_import.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/verification/eligibility.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"
#include "helmdeck/verification/verification_pass.hpp"

namespace fs = std::filesystem;

namespace helmdeck::playable {

namespace {

using verification::EvidenceMap;
using verification::QuestEvidence;

// Limits the id lists of a diff, not the counts beside them.
constexpr std::size_t DIFF_CAP = 500;
constexpr std::uint64_t EXPORT_FILE_CAP = 1024ull * 1024 * 1024;
const char* const PROVIDERS[] = {"questiedb", "everythingquests", "markers", "wowforever_builds"};

template <class T>
OrderedJson optional_json(const std::optional<T>& v) {
    // An absent value becomes null, so its key still appears in the output.
    return v ? OrderedJson(*v) : OrderedJson();
}

std::string file_text(const OrderedJson& doc) { return pretty_json(doc, 1) + "\n"; }

// Rounded to two decimals: 1 of 3 gives 3333.33, rounded to 3333 and divided to 33.33. An empty
// total gives 0 instead of a division by zero.
double percent(int count, std::size_t total) {
    if (total == 0) return 0.0;
    return std::round(10000.0 * count / static_cast<double>(total)) / 100.0;
}

// Keeps two cases apart: no file gives none, while a file that cannot be read or parsed gives an
// empty object. The audit inputs depend on this, as only none becomes a null sync pointer.
std::optional<Json> read_sync(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    try {
        auto doc = read_json_bounded(read_file(file, EXPORT_FILE_CAP));
        return doc ? *doc : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

}  // namespace

// The text is parsed twice: the bounded reader decides whether it is acceptable, then the ordered
// reader keeps the keys in file order. Any failure gives none, so a damaged export makes the next
// diff a baseline instead of stopping the build.
std::optional<OrderedJson> load_latest_export(const fs::path& folder) {
    try {
        auto text = try_read_file(folder / std::string(EXPORT_FILE));
        if (!text) return std::nullopt;
        auto doc = read_json_bounded(*text);
        if (!doc || !doc->is_object()) return std::nullopt;
        return parse_ordered_json(*text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

OrderedJson semantic_diff(const std::optional<OrderedJson>& previous, const OrderedJson& next) {
    // The conditional yields a temporary in both cases, a copy of the quests or an empty object,
    // and the reference keeps it alive to the end of the function.
    const auto& new_quests = next.contains("quests") ? next["quests"] : OrderedJson::object();
    // With nothing to compare against, all new quests count as added and the two detail lists are
    // left out.
    if (!previous || !previous->contains("quests") || !(*previous)["quests"].is_object())
        return OrderedJson{{"baseline", true}, {"addedQuests", new_quests.size()}, {"removedQuests", 0}, {"changedQuests", 0}};
    const auto& old_quests = (*previous)["quests"];
    int added = 0, changed_count = 0;
    OrderedJson changed = OrderedJson::array();
    std::vector<std::int64_t> removed;
    for (const auto& [key, entry] : new_quests.items()) {
        auto old = old_quests.find(key);
        if (old == old_quests.end()) {
            ++added;
            continue;
        }
        // At most one field is named per quest, and waypoints are checked first: a quest that
        // differs in both is listed under "waypoints" only. Differences elsewhere in an entry do
        // not count as a change.
        const char* field = nullptr;
        if (old->value("waypoints", OrderedJson()) != entry.value("waypoints", OrderedJson())) field = "waypoints";
        else if (old->value("eligibility", OrderedJson()) != entry.value("eligibility", OrderedJson())) field = "eligibility";
        if (!field) continue;
        // Counted before the cap is applied: 700 changed quests give a changedQuests of 700 and a
        // list of 500.
        ++changed_count;
        if (changed.size() < DIFF_CAP)
            changed.push_back(OrderedJson{{"qid", int64_from_digits(key).value_or(0)}, {"field", field}});
    }
    for (const auto& [key, entry] : old_quests.items())
        if (!new_quests.contains(key)) removed.push_back(int64_from_digits(key).value_or(0));
    // Sorted before the cut, so a shortened list holds the lowest ids. The count is taken between
    // the two steps and stays complete.
    std::sort(removed.begin(), removed.end());
    const std::size_t removed_count = removed.size();
    if (removed.size() > DIFF_CAP) removed.resize(DIFF_CAP);
    return OrderedJson{{"baseline", false},  {"addedQuests", added},       {"removedQuests", removed_count},
                       {"changedQuests", changed_count}, {"changed", changed}, {"removedQids", removed}};
}

ExportSummary export_summary(const OrderedJson& doc) {
    ExportSummary s;
    if (auto st = doc.find("stats"); st != doc.end()) {
        s.usablePercent = st->value("usablePercent", 0.0);
        s.verifiedPercent = st->value("verifiedPercent", 0.0);
    }
    // A missing hash gives empty text; substr from position 0 also accepts text shorter than 12
    // characters.
    s.sha12 = doc.value("contentSha256", std::string()).substr(0, 12);
    return s;
}

// The game snapshot, the tools and the clock must be set, as they are used without a check.
// Snapshots, sync data and cache ids given in the options take the place of those read from disk.
OrderedJson build_export(const ExportOptions& o) {
    const GameDataSnapshot& game = *o.game;
    const fs::path staging = o.workspace / "staging";
    const fs::path folder = o.folder ? *o.folder : staging;
    const auto snaps = o.snaps ? *o.snaps : verification::load_source_snapshots(o.cache_root);
    std::optional<Json> sync = o.sync ? o.sync : read_sync(folder / std::string(SYNC_FILE));
    std::set<std::int64_t> wdb_ids;
    if (o.wdb_ids) wdb_ids = *o.wdb_ids;
    else {
        try {
            wdb_ids = verification::quest_cache_ids(folder, o.workspace);
        } catch (const std::exception&) {
            // Failing to read the quest cache is not fatal; the export goes on as if the cache
            // held no quests.
            wdb_ids.clear();
        }
    }
    // The order is fixed by the data: eligibility needs the evidence, and the audit below needs
    // both of them.
    const EvidenceMap evidence = verification::collect_evidence(snaps, game, sync, wdb_ids);
    const auto buckets = verification::eligibility(game.catalog, game.solo, evidence);
    // The default path is the workspace's staging folder even when the output folder is another
    // one, unlike the sync file, which is read from the output folder.
    const T119Import t119 = load_t119(o.t119_path ? *o.t119_path : staging / std::string(T119_IMPORT));
    const OrderedJson fallback = load_fallback_records(o.fallback, folder);

    catalogaudit::AuditInputs in;
    // The inputs mostly borrow locals of this function, which must stay in place until build_audit
    // has returned.
    in.game = &game;
    in.repo = o.repo;
    in.buckets = &buckets;
    in.evidence = &evidence;
    in.sync = sync ? &*sync : nullptr;
    in.wdb_ids = wdb_ids;
    in.t119 = &t119;
    const auto audit = catalogaudit::build_audit(in, *o.tools);
    const OrderedJson reference = catalogaudit::build_reference_catalog(game, audit, &evidence);
    // Hashed without the generation time, which is handed over separately when the reference
    // file's text is made.
    const std::string reference_sha = catalogaudit::content_sha(reference);
    const auto overlays = catalogaudit::mask_overlays(evidence);

    ExportStats stats;
    OrderedJson quests = OrderedJson::object(), conflict_queue = OrderedJson::array();
    std::vector<std::int64_t> eligible(buckets.eligible.begin(), buckets.eligible.end());
    // Ascending ids give the quests and the conflict queue the same order for the same input. The
    // queue is an array, so a different order would change the content hash.
    std::sort(eligible.begin(), eligible.end());
    for (auto qid : eligible) {
        QuestContext q;
        q.record = game.quest(qid);
        // An eligible id without a record gets no entry but stays in the denominator: with 200
        // eligible ids and one skipped, the percentages are still taken over 200.
        if (!q.record) continue;
        // The context only points into the evidence, overlay and audit maps, which do not change
        // during the loop. A lookup that finds nothing leaves its member at the default.
        if (auto e = evidence.find(qid); e != evidence.end()) q.evidence = &e->second;
        if (auto m = overlays.find(qid); m != overlays.end()) q.overlay = &m->second;
        if (auto c = audit.prereqAudit.conditional.find(qid); c != audit.prereqAudit.conditional.end())
            q.conditional = &c->second;
        q.t119 = &t119;
        q.fallback = &fallback;
        // The entry is built with the running stats and the conflict queue, so both are complete
        // only after the last quest.
        quests[std::to_string(qid)] = quest_entry(qid, q, stats, conflict_queue);
    }

    OrderedJson built_from = OrderedJson::object();
    // A provider without a snapshot still gets its entry, with a null revision and no files, so
    // the set of keys does not vary between runs.
    for (const char* provider : PROVIDERS) {
        OrderedJson files = OrderedJson::object();
        OrderedJson revision;
        if (auto s = snaps.find(provider); s != snaps.end()) {
            revision = optional_json(s->second.revision);
            for (const auto& [key, file] : s->second.files) files[key] = file.sha256;
        }
        built_from[provider] = OrderedJson{{"revision", revision}, {"files", files}};
    }
    OrderedJson excluded = OrderedJson::array(), unknown = OrderedJson::array();
    for (const auto& r : buckets.excluded) excluded.push_back(OrderedJson{{"qid", r.qid}, {"reason", r.reason}});
    for (const auto& r : buckets.unknownEligibility)
        unknown.push_back(OrderedJson{{"qid", r.qid}, {"reason", "no source confirms availability"}});
    const auto& c = audit.catalog;
    // Everything in this first version of the document goes into the content hash. A value that
    // changes on each run, such as a time, must be added after the hash or equal content would no
    // longer match.
    OrderedJson doc{
        {"formatVersion", FORMAT_VERSION},
        {"builtFrom", built_from},
        {"t119", {{"present", t119.present}, {"build", optional_json(t119.build)}}},
        {"coordFallback",
         {{"present", !fallback.empty()},
          {"file", coordfallback::FALLBACK_FILE},
          {"formatVersion", coordfallback::FORMAT},
          {"note", "opt-in owner points fill missing/contested roles only; every applied waypoint is marked "
                   "fallback:true"}}},
        {"denominator",
         {{"catalog", game.catalog.size()},
          {"eligible", buckets.eligible.size()},
          {"excluded", buckets.excluded.size()},
          {"gated", buckets.gated.size()},
          {"unknownEligibility", buckets.unknownEligibility.size()},
          {"soloReachable", c["soloReachable"]},
          {"conditionalPrereq", c["conditionalPrereq"]},
          {"excludedByTier", c["excludedByTier"]},
          {"suspect", c["suspect"]},
          {"sourceOnlyCandidates", c["sourceOnlyCandidates"]},
          {"groups", c["groups"]}}},
        {"catalogReference",
         {{"file", catalogaudit::REFERENCE_FILE},
          {"formatVersion", catalogaudit::REFERENCE_FORMAT},
          {"contentSha256", reference_sha},
          {"note", "complete provenance-tagged catalog — all canonical quests incl. excluded/unknown plus separate "
                   "source-only candidates"}}},
        {"quests", quests},
        {"conflictQueue", conflict_queue},
        {"excluded", excluded},
        {"unknownEligibility", unknown},
    };
    // Taken at this point on purpose: `generated`, the previous hash, the diff, the stats and the
    // notes are added below and do not affect it.
    const std::string sha = sha256_hex(canonical_json(doc));
    // Must run before the files are written, because the new export replaces the one read here.
    const auto previous = load_latest_export(folder);
    std::optional<std::string> previous_sha;
    if (previous && previous->contains("contentSha256") && (*previous)["contentSha256"].is_string())
        previous_sha = (*previous)["contentSha256"].get<std::string>();
    const std::string generated = stamps::iso_utc(o.clock());
    const std::size_t eligible_count = buckets.eligible.size();
    doc["generated"] = generated;
    doc["contentSha256"] = sha;
    doc["previousSha256"] = optional_json(previous_sha);
    // Needs the quests already in the document; only they are compared, so the fields added around
    // this line do not show up as changes.
    doc["diff"] = semantic_diff(previous, doc);
    doc["stats"] = OrderedJson{{"waypointConfidence", stats.waypointConfidence},
                               {"usable", stats.usable},
                               {"verified", stats.verified},
                               {"conflicted", stats.conflicted},
                               {"nonspatial", stats.nonspatial},
                               {"noSpatialData", stats.noSpatialData},
                               {"fallbackApplied", stats.fallbackApplied},
                               {"fallbackQuests", stats.fallbackQuests},
                               {"fallbackResolvedConflicts", stats.fallbackResolvedConflicts},
                               {"usablePercent", percent(stats.usable, eligible_count)},
                               {"verifiedPercent", percent(stats.verified, eligible_count)}};
    doc["dependencyHints"] = OrderedJson{
        {"forT118", "56-profile FULL route rebuild consumes quests{} waypoints[] with confidence-aware ordering"},
        {"profileMaskBits", 56},
        {"rollbackTo", optional_json(previous_sha)}};
    doc["notes"] = OrderedJson{
        "SOURCE_REFERENCE = usable single-lineage data, NOT verified.",
        "CONFLICT quests retain their best cluster; contested values are kept in alternatives + conflictQueue — never "
        "silently resolved.",
        "T119 CLIENT_CONFIRMED waypoints certify the client QuestHelper pin only — not exact mob spawns or "
        "availability.",
        "profileMask: 56-bit big-endian hex over planner.v2 profile order; bit i set => profile i may play this quest."};

    // Every file is staged and renamed into place together, the report last:
    // a failure before the renames leaves the previous set whole.
    const std::string doc_text = file_text(doc);
    // The name carries the first 12 digits of the content hash, so exports with equal content
    // share one versioned file.
    const fs::path versioned = folder / std::string(EXPORT_DIR) / ("playable_" + sha.substr(0, 12) + ".json");
    const OrderedJson gate = catalogaudit::gate_document(audit, sha, reference_sha, previous_sha, generated);
    // Readiness says only whether any quest entry was built; the audit's verdict stands beside it
    // in the gate fields.
    const OrderedJson report{{"generated", generated},
                             {"contentSha256", sha},
                             {"denominator", doc["denominator"]},
                             {"stats", doc["stats"]},
                             {"conflictQueueSize", conflict_queue.size()},
                             {"snapshot", versioned.string()},
                             {"t119", doc["t119"]},
                             {"readiness", quests.empty() ? "BLOCKED" : "PASS"},
                             {"gateStatus", gate["status"]},
                             {"gateBlockers", gate["blockers"].size()},
                             {"catalogReferenceSha256", reference_sha}};
    // Also creates the output folder itself when it is missing, since all parent folders are made.
    fs::create_directories(folder / std::string(EXPORT_DIR));
    std::vector<StagedFile> files;
    files.push_back({folder / std::string(EXPORT_FILE), doc_text});
    std::error_code ec;
    // A versioned file that exists is left alone. After a rerun with equal content it therefore
    // keeps the time and diff of the earlier run, while the main export file gets the new ones.
    if (!fs::exists(versioned, ec)) files.push_back({versioned, doc_text});
    files.push_back({folder / std::string(DIFF_FILE), file_text(OrderedJson{{"generated", generated},
                                                                             {"contentSha256", sha},
                                                                             {"previousSha256", doc["previousSha256"]},
                                                                             {"diff", doc["diff"]}})});
    files.push_back({folder / std::string(catalogaudit::REFERENCE_FILE),
                     catalogaudit::reference_file_text(reference, generated, reference_sha)});
    files.push_back({folder / std::string(catalogaudit::GATE_FILE), catalogaudit::gate_file_text(gate)});
    files.push_back({folder / std::string(QA_REPORT), file_text(report)});
    write_files_together(files, o.write);
    // The caller receives the complete document, including the stats and the hash that
    // export_summary and the operation's log line read.
    return doc;
}

}  // namespace helmdeck::playable
