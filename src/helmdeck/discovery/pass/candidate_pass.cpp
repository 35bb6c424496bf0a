/*
 * Runs one candidate pass from provider data to staged files and a summary. The provider data, the
 * baseline ids, the shipped endpoints and the routed ids feed the engine, which sorts quests into
 * accepted, review and blocked. The review group then goes through an audit that may fail without
 * ending the pass. The summary is filled from all of these and turned into JSON twice, once for
 * the staged files and once for the result.
 */
#include "helmdeck/discovery/pass/candidate_pass.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "helmdeck/coverage/official_coverage.hpp"
#include "helmdeck/discovery/candidate_engine.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/gamedata/repo_layout.hpp"
#include "helmdeck/gamedata/repo_readers.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/errors.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// The workspace's catalogue when it is a file, else the repository's.
fs::path baseline_file(const PrepareSources& sources) {
    std::error_code ec;
    // The error_code form answers false for a path that cannot be examined instead of throwing, so
    // such a path also falls back to the repository.
    if (!sources.workspace_baseline.empty() && fs::is_regular_file(sources.workspace_baseline, ec))
        return sources.workspace_baseline;
    return RepoLayout{sources.providers.repo_root}.quest_catalog();
}

// The first 16 hex digits of the file's SHA-256, "n/a" when it cannot be read.
std::string baseline_digest(const fs::path& file) {
    // The digest only labels the catalogue in the summary, so a failed read here gives a
    // placeholder and does not end the pass.
    try {
        return sha256_file_hex(file).substr(0, 16);
    } catch (const std::exception&) {
        return "n/a";
    }
}

std::vector<QuestId> qids_of(const std::vector<CandidateRecord>& rows) {
    std::vector<QuestId> out;
    out.reserve(rows.size());
    for (const CandidateRecord& c : rows) out.push_back(c.qid);
    return out;
}

// The review audit; the advisories by quest id. Throws whatever fails.
std::map<QuestId, ReviewAdvisory> audit_review(const CandidateRun& run, const ProviderData& data,
                                               const std::set<QuestId>& baseline, const ShippedEndpoints& shipped,
                                               const fs::path& staging, const PrepareOptions& options) {
    // The cached tooltips serve unless fetching is on and there are review quests to ask for; then
    // the refreshed set takes their place.
    TooltipEntries tooltips = cached_tooltips(staging);
    if (options.fetch_tooltips && !run.review.empty())
        tooltips = refresh_tooltips(qids_of(run.review), staging, options.tooltips);
    return run_review_audit(run.review, data, baseline, shipped, tooltips, staging);
}

}  // namespace

PrepareSources PrepareSources::of(const Paths& paths) {
    return {ProviderDataFolders::of(paths), paths.default_wl_db, paths.staging_dir};
}

std::set<QuestId> routed_set(const CoverageIndex& index) {
    std::set<QuestId> out;
    // An index that is not ok yields no routed quests, the same as a pass without coverage;
    // routedCoverageOk in the summary tells whether the index was usable.
    if (!index.ok) return out;
    // A quest in several bands or profiles counts once, so alreadyRouted is a number of distinct
    // quests.
    for (const CoverageProfile& profile : index.coverage)
        for (const CoverageBand& band : profile.bands) out.insert(band.qids.begin(), band.qids.end());
    return out;
}

// Failures of the audit and of the catalogue digest are absorbed. Other exceptions reach the
// caller, who then gets no result.
PrepareResult prepare_candidates(const PrepareSources& sources, const PrepareOptions& options) {
    // A folder given in the options replaces the default one for the tooltips, the audit and the
    // staged files alike.
    const fs::path staging = options.staging.value_or(sources.staging);
    const RepoLayout repo{sources.providers.repo_root};

    // 1-3: provider data (seeding the cache), baseline, shipped endpoints.
    auto data = std::make_shared<ProviderData>(load_provider_data(sources.providers));
    const fs::path catalogue = baseline_file(sources);
    std::set<QuestId> baseline;
    // Only the ids matter from here on; the catalogue's rows are dropped.
    for (const auto& [qid, _] : load_baseline(catalogue)) baseline.insert(qid);
    const ShippedEndpoints shipped = shipped_endpoints(parse_runtime_endpoints(repo.endpoints()));

    // 4: the routed set of a usable coverage index; the bundle itself is never read here.
    PrepareSummary summary;
    std::set<QuestId> routed;
    if (options.coverage) {
        const CoverageIndex& index = options.coverage();
        summary.routedCoverageOk = index.ok;
        routed = routed_set(index);
    }

    // 5: the candidate engine.
    PrepareResult result;
    result.candidates = build_candidates(*data, baseline, shipped, routed);
    // `run` refers into `result`, so the candidates must stay in place until the last use of `run`
    // below.
    const CandidateRun& run = result.candidates;

    // 6: the review audit; its failure leaves the pass without advisories.
    std::map<QuestId, ReviewAdvisory> advisories;
    // This also covers the tooltip refresh, so a failed download costs the advisories but not the
    // candidates. The error text goes to the caller in audit_error.
    try {
        if (!run.review.empty()) advisories = audit_review(run, *data, baseline, shipped, staging, options);
    } catch (const std::exception& e) {
        advisories.clear();
        result.audit_error = describe_exception(e);
    }

    // 7: the summary.
    summary.sourceShas = data->shas;
    // Added to the providers' digests and taken from the catalogue chosen above, so it names the
    // file that the baseline really came from.
    summary.sourceShas["phase2"] = baseline_digest(catalogue);
    summary.baselineQuests = static_cast<std::int64_t>(baseline.size());
    summary.shippedEndpoints = static_cast<std::int64_t>(shipped.size());
    summary.alreadyRouted = static_cast<std::int64_t>(routed.size());
    // Read after load_provider_data has seeded the cache, so the rows describe the folder as this
    // pass left it.
    for (const ProviderStatus& row : ProviderSeed(sources.providers.seed).provider_status())
        summary.providerStatus.push_back(row.to_json());
    summary.totalScanned = run.totalScanned;
    summary.totalNewToBaseline = run.totalNew;
    summary.accepted = static_cast<std::int64_t>(run.accepted.size());
    summary.review = static_cast<std::int64_t>(run.review.size());
    summary.blocked = static_cast<std::int64_t>(run.blocked.size());
    for (const CandidateRecord& c : run.accepted) {
        // Each condition adds 0 or 1. The first needs both ends shipped, the second only one by
        // consensus: a shipped pickup with a consensus turn-in counts in the second alone.
        summary.acceptedWithShippedEndpoints +=
            c.pickup.status == slot_status::SHIPPED && c.turnin.status == slot_status::SHIPPED;
        summary.acceptedWithConsensus +=
            c.pickup.status == slot_status::CONSENSUS || c.turnin.status == slot_status::CONSENSUS;
    }
    for (const CandidateRecord& c : run.review) {
        const auto it = advisories.find(c.qid);
        if (it == advisories.end()) continue;
        auto& counts = summary.advisoryVerdicts;
        // A linear search keeps the verdicts in order of first appearance: A, B, A gives A 2, then
        // B 1. Review quests without an advisory are not counted.
        auto at = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == it->second.verdict; });
        if (at == counts.end()) counts.emplace_back(it->second.verdict, 1);
        else ++at->second;
    }

    // 8: the staged artefacts with the summary as written, then its folder.
    if (options.write_artifacts) {
        write_artifacts(staging, run.accepted, *data, summary.sourceShas, summary.to_json(), &run, options.artifacts);
        // Set only after the write, so the staged summary lacks this value while the returned one,
        // built below, has it.
        summary.staging = staging.string();
    }

    // 9.
    result.summary = summary.to_json();
    // Moved last because the engine, the audit and the artefact writer all use the data through
    // this pointer.
    result.data = std::move(data);
    return result;
}

}  // namespace helmdeck
