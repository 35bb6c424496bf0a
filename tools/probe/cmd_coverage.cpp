#include "commands.hpp"
#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

// coverage build --repo R --workspace W [--bundle FILE]: builds the official
// coverage index (or reads its cache) as the program does on first use and
// prints {"ok","profiles","sections","quests"} with "reason" when not ok.
int cmd_coverage(const Command& cmd) {
    const std::filesystem::path workspace = cmd.get("--workspace");
    const auto bundle_option = cmd.find("--bundle");
    if (!bundle_option && !cmd.has("--repo")) throw UsageError("missing --repo");
    const std::filesystem::path bundle =
        bundle_option ? std::filesystem::path(*bundle_option) : helmdeck::default_bundle_path(cmd.get("--repo"));

    helmdeck::CoverageIndexCache::Options options;
    options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    helmdeck::CoverageIndexCache cache(bundle, helmdeck::coverage_cache_path(workspace), options);
    const helmdeck::CoverageIndex& index = cache.coverage();

    helmdeck::OrderedJson out = helmdeck::OrderedJson::object();
    out["ok"] = index.ok;
    out["profiles"] = index.coverage.size();
    out["sections"] = index.sections;
    out["quests"] = index.distinct_quests();
    if (index.reason) out["reason"] = *index.reason;
    print_line(helmdeck::write_json(out, helmdeck::JsonFormat{}));
    return result_exit_code(index.ok);
}

}  // namespace probe
