// providers add --workspace W --id ID: registers the user-added provider
//   whose description (JSON) is on standard input; prints its full id.
// providers parse PARSER KEY=FILE...: the records the parser (questiedb,
//   everythingquests, generic_records, markers, builds) reads from the
//   files, by quest id; a refusal fails with the parser's message.
// providers status --workspace W [--seed DIR]: the provider status rows
//   (the seed folder defaults to the program's).
// providers seed --workspace W --seed DIR: the provider ids seeded now.
// providers import --workspace W DIR: the import result; exit 1 when refused.
// online summary --workspace W, online rows --workspace W: the two views of
//   the last online check's report.
// online check --workspace W [--baseline FILE] [--api URL] [--raw URL]
//   [--ca FILE] [--retry-wait S]: the online check as online_sources runs
//   it, its progress on standard error; --ca trusts that certificate file
//   instead of the system's store (loopback tests); --retry-wait sets the
//   first wait between tries in seconds (later waits are multiples of it).

#include <cmath>
#include <iostream>
#include <iterator>
#include <map>

#include "commands.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"
#include "helmdeck/online/online_reports.hpp"
#include "helmdeck/online/online_stats.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

helmdeck::Paths workspace_paths(const Command& cmd) {
    return helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
}

int providers_add(const Command& cmd) {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto description = helmdeck::parse_ordered_json_or_discarded(text);
    if (description.is_discarded()) throw helmdeck::ValueError("the provider description on standard input is not JSON");
    helmdeck::ProviderRegistry registry(workspace_paths(cmd).state_dir);
    print_line(registry.add_custom_provider(cmd.get("--id"), description));
    return 0;
}

int providers_parse(const Command& cmd) {
    const std::string parser = cmd.get("PARSER");
    std::map<std::string, std::string> texts;
    std::string first;
    const std::vector<std::string> files = cmd.all("KEY=FILE");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto eq = files[i].find('=');
        std::string text = helmdeck::utf8::repaired(helmdeck::read_file(files[i].substr(eq + 1), helmdeck::MAX_SNAPSHOT_BYTES));
        if (i == 0) first = text;
        texts[files[i].substr(0, eq)] = std::move(text);
    }
    helmdeck::OrderedJson out;
    if (parser == "questiedb") {
        const auto it = texts.find("quest");
        out = helmdeck::records_to_json(helmdeck::parse_questiedb_quest(it == texts.end() ? "" : it->second));
    } else if (parser == "everythingquests") {
        out = helmdeck::records_to_json(helmdeck::parse_everythingquests(texts));
    } else if (parser == "generic_records") {
        out = helmdeck::records_to_json(helmdeck::parse_generic_records(first));
    } else if (parser == "markers") {
        out = helmdeck::records_to_json(helmdeck::parse_marker_records(first));
    } else {
        out = helmdeck::records_to_json(helmdeck::parse_wowforever_builds(first));
    }
    print_line(helmdeck::pretty_json(out));
    return 0;
}

helmdeck::ProviderSeed seed_store(const Command& cmd) {
    helmdeck::SeedFolders folders = helmdeck::SeedFolders::of(workspace_paths(cmd));
    if (const auto seed = cmd.find("--seed")) folders.seed_folder = *seed;
    return helmdeck::ProviderSeed(folders);
}

int providers_status(const Command& cmd) {
    helmdeck::OrderedJson rows = helmdeck::OrderedJson::array();
    for (const auto& row : seed_store(cmd).provider_status()) rows.push_back(row.to_json());
    print_line(helmdeck::pretty_json(rows));
    return 0;
}

int providers_seed(const Command& cmd) {
    print_line(helmdeck::OrderedJson(seed_store(cmd).seed_online_cache()).dump());
    return 0;
}

int providers_import(const Command& cmd) {
    const helmdeck::SnapshotImportResult result = seed_store(cmd).import_snapshot_dir(cmd.get("DIR"));
    print_line(helmdeck::pretty_json(result.to_json()));
    return result_exit_code(result.ok);
}

int online_check(const Command& cmd) {
    const helmdeck::Paths paths = workspace_paths(cmd);
    std::optional<helmdeck::HttpsClient> client;
    if (const auto ca = cmd.find("--ca")) client.emplace(helmdeck::TestTrustAnchor{*ca});
    else client.emplace();
    helmdeck::OnlineSourcesRun run;
    run.options.folders = {paths.online_cache, paths.state_dir, paths.reports_dir};
    run.options.fetch.client = &*client;
    run.options.fetch.api_base = cmd.find("--api").value_or(helmdeck::DEFAULT_API_BASE);
    run.options.fetch.raw_base = cmd.find("--raw").value_or(helmdeck::DEFAULT_RAW_BASE);
    if (const auto seconds = cmd.find<double>("--retry-wait"))
        run.options.fetch.retry_wait = std::chrono::milliseconds(static_cast<long long>(std::llround(*seconds * 1000)));
    if (const auto baseline = cmd.find("--baseline")) run.baseline = *baseline;
    return helmdeck::run_online_sources(run, paths, std::cerr, std::cout, std::cerr);
}

}  // namespace

int cmd_providers(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    if (what == "add") return providers_add(cmd);
    if (what == "parse") return providers_parse(cmd);
    if (what == "status") return providers_status(cmd);
    if (what == "seed") return providers_seed(cmd);
    return providers_import(cmd);
}

int cmd_online(const Command& cmd) {
    const std::string& what = cmd.path()[1];
    if (what == "check") return online_check(cmd);
    if (what == "summary") {
        print_line(helmdeck::pretty_json(helmdeck::online_summary(workspace_paths(cmd)).to_json()));
        return 0;
    }
    print_line(helmdeck::pretty_json(helmdeck::OrderedJson(helmdeck::online_rows(workspace_paths(cmd)))));
    return 0;
}

}  // namespace probe
