// online_sources: the stand-alone online provider check. Downloads the
// newest revision of every provider into the workspace's "online_cache",
// compares it with the baseline catalogue (the optional first argument,
// else the addon repository's or the workspace's "DB/zozezod/quest.lua")
// and writes the reports; prints every progress text, then the result.

#include <iostream>

#include <CLI/CLI.hpp>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/online/online_reports.hpp"

int main(int argc, char** argv) {
    CLI::App app("Check the online quest-data providers against the Wayloft baseline", "online_sources");
    std::string baseline;
    app.add_option("baseline", baseline, "Path to the baseline quest.lua (default: repository or workspace copy)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? 0 : 2;
    }
    const helmdeck::Paths paths = helmdeck::Paths::from_environment();
    const helmdeck::HttpsClient client;
    helmdeck::OnlineSourcesRun run;
    run.options.folders = {paths.online_cache, paths.state_dir, paths.reports_dir};
    run.options.fetch.client = &client;
    if (!baseline.empty()) run.baseline = baseline;
    return helmdeck::run_online_sources(run, paths, std::cout, std::cout, std::cerr);
}
