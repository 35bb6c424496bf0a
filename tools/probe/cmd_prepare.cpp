// prepare run --workspace W --repo R [--no-artifacts] [--fetch-tooltips]
//   [--tooltip-base URL --ca FILE] [--tooltip-sleep S]: the candidate pass
//   as the hub runs it (the workspace's provider cache and seed, the
//   baseline, the repository's shipped endpoints, the program's official
//   coverage index, the workspace's staging folder), and its summary in
//   field order, `staging` included when the artefacts were written. With
//   --fetch-tooltips the review quests without a tooltip cache entry are
//   asked of the tooltip service (or the given origin, trusting the
//   certificates of FILE), pausing S seconds after each (default 0.35).

#include <chrono>
#include <optional>

#include "commands.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/discovery/review/tooltip_fetch.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

int cmd_prepare(const Command& cmd) {
    const helmdeck::Paths paths =
        helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace")).with_repo_root(cmd.get("--repo"));
    helmdeck::CoverageIndexCache coverage(paths);
    helmdeck::PrepareOptions options;
    options.write_artifacts = !cmd.has("--no-artifacts");
    options.fetch_tooltips = cmd.has("--fetch-tooltips");
    options.coverage = [&coverage]() -> const helmdeck::CoverageIndex& { return coverage.coverage(); };

    std::optional<helmdeck::HttpsClient> client;
    if (const auto ca = cmd.find("--ca")) client.emplace(helmdeck::TestTrustAnchor{*ca});
    else client.emplace();
    helmdeck::TooltipFetchOptions fetch;
    fetch.client = &*client;
    if (const auto base = cmd.find("--tooltip-base")) fetch.base = *base;
    options.tooltips.fetcher = [&fetch](helmdeck::QuestId qid) { return helmdeck::fetch_tooltip(qid, fetch); };
    if (const auto sleep = cmd.find<double>("--tooltip-sleep")) options.tooltips.sleep = *sleep;

    const helmdeck::PrepareResult result =
        helmdeck::prepare_candidates(helmdeck::PrepareSources::of(paths), options);
    print_line(helmdeck::pretty_json(result.summary));
    return 0;
}

}  // namespace probe
