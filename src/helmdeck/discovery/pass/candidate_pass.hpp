#pragma once
// The candidate pass from start to end: the newest snapshots of the three
// providers, the baseline catalogue and the repository's shipped endpoints
// are read, the routed set is taken from the official coverage index, the
// candidate engine decides every new quest, the review bucket is audited
// with the tooltip cache, the summary is built and the staged artefacts are
// written. Nothing goes over the network but the optional tooltip refresh
// of a pass the user started. Runs on the operation worker; keeps nothing
// between runs.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/online/provider_seed.hpp"

namespace helmdeck {

struct CoverageIndex;
struct Paths;

// What a pass reads.
struct PrepareSources {
    ProviderDataFolders providers;           // the provider cache, its seed, the repository
    std::filesystem::path workspace_baseline;  // the workspace's catalogue, used when it is a file
    std::filesystem::path staging;             // the default staging folder

    static PrepareSources of(const Paths& paths);
};

struct PrepareOptions {
    // The folder of the artefacts, the tooltip cache and the advisories;
    // none: the sources' staging folder.
    std::optional<std::filesystem::path> staging;
    bool write_artifacts = true;
    // Refreshes the tooltips of review quests without a cache entry first.
    bool fetch_tooltips = false;
    // The refresh's fetcher, pauses, cap and cancellation.
    TooltipRefresh tooltips;
    // The official coverage index; empty: no index (nothing is routed).
    std::function<const CoverageIndex&()> coverage;
    ArtifactWriteOptions artifacts;
};

// The whole pass. Throws the baseline loader's error when neither the
// workspace's nor the repository's catalogue can be used (before anything is
// written to staging), and the errors of the provider parsers, the endpoint
// reader and the artefact writer. A failure of the review audit is not one:
// the result then has no advisories and carries the error in `audit_error`.
PrepareResult prepare_candidates(const PrepareSources& sources, const PrepareOptions& options = {});

// The quest ids of every profile and band of a usable coverage index.
std::set<QuestId> routed_set(const CoverageIndex& index);

}  // namespace helmdeck
