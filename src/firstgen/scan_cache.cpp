// scan_cache: the stand-alone quest cache scan. Decodes the client's quest
// cache, compares it with the addon's quest catalogue and writes the
// comparison reports. Relative catalogue, report and snapshot paths are
// taken against the workspace; the cache path is used as given.

#include <iostream>

#include <CLI/CLI.hpp>

#include "helmdeck/support/command_line.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/questcache/scan_cache_command.hpp"

int main(int argc, char** argv) {
    CLI::App app("Scan WoW Zozezod cache and diff against Wayloft DB", "scan_cache");
    helmdeck::ScanCacheOptions options;
    std::string wow_cache, knowledge;
    std::string wayloft_db = options.wayloft_db.string(), out = options.out.string(),
                snapshot = options.snapshot.string();
    app.add_option("wow_cache", wow_cache, "Path to WoW cache directory (enUS)")->required();
    app.add_option("--knowledge", knowledge, "Path to Wayloft knowledge/quest facts DB (optional)");
    app.add_option("--wayloft-db", wayloft_db, "Path to Wayloft quest.lua catalog (default: DB/zozezod/quest.lua)");
    app.add_option("--out", out, "Output directory for reports (default: ./reports)");
    app.add_option("--snapshot", snapshot, "Directory for immutable WDB snapshot copies (default: ./snapshot)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help: the options, exit 0; a usage error: one line, exit 2.
        return helmdeck::cli::parse_error_exit(app, e, std::cout, std::cerr);
    }
    options.wow_cache = wow_cache;
    if (!knowledge.empty()) options.knowledge = knowledge;
    options.wayloft_db = wayloft_db;
    options.out = out;
    options.snapshot = snapshot;
    const helmdeck::Paths paths = helmdeck::Paths::from_environment();
    return helmdeck::run_scan_cache(options, paths.workspace, std::cout, std::cerr);
}
