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

helmdeck::Paths workspace_paths(const ProbeArgs& args) {
    return helmdeck::Paths::from_environment().with_workspace(args.required("workspace"));
}

int providers_add(const ProbeArgs& args) {
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const auto description = helmdeck::OrderedJson::parse(text, nullptr, false);
    if (description.is_discarded()) throw helmdeck::ValueError("the provider description on standard input is not JSON");
    helmdeck::ProviderRegistry registry(workspace_paths(args).state_dir);
    print_line(registry.add_custom_provider(args.required("id"), description));
    return 0;
}

int providers_parse(const std::vector<std::string>& pos) {
    if (pos.size() < 3) throw UsageError("providers parse PARSER KEY=FILE...");
    const std::string& parser = pos[1];
    std::map<std::string, std::string> texts;
    std::string first;
    for (std::size_t i = 2; i < pos.size(); ++i) {
        const auto eq = pos[i].find('=');
        if (eq == std::string::npos || eq == 0) throw UsageError("providers parse PARSER KEY=FILE...");
        std::string text =
            helmdeck::utf8::repaired(helmdeck::read_file(pos[i].substr(eq + 1), helmdeck::MAX_SNAPSHOT_BYTES));
        if (i == 2) first = text;
        texts[pos[i].substr(0, eq)] = std::move(text);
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
    } else if (parser == "builds") {
        out = helmdeck::records_to_json(helmdeck::parse_wowforever_builds(first));
    } else {
        throw UsageError("parsers: questiedb, everythingquests, generic_records, markers, builds");
    }
    print_line(helmdeck::pretty_json(out));
    return 0;
}

helmdeck::ProviderSeed seed_store(const ProbeArgs& args, bool seed_required) {
    helmdeck::SeedFolders folders = helmdeck::SeedFolders::of(workspace_paths(args));
    if (const auto seed = seed_required ? std::optional(args.required("seed")) : args.option("seed"))
        folders.seed_folder = *seed;
    return helmdeck::ProviderSeed(folders);
}

int providers_status(const ProbeArgs& args) {
    helmdeck::OrderedJson rows = helmdeck::OrderedJson::array();
    for (const auto& row : seed_store(args, false).provider_status()) rows.push_back(row.to_json());
    print_line(helmdeck::pretty_json(rows));
    return 0;
}

int providers_seed(const ProbeArgs& args) {
    print_line(helmdeck::OrderedJson(seed_store(args, true).seed_online_cache()).dump());
    return 0;
}

int providers_import(const ProbeArgs& args, const std::vector<std::string>& pos) {
    if (pos.size() != 2) throw UsageError("providers import --workspace W DIR");
    const helmdeck::SnapshotImportResult result = seed_store(args, false).import_snapshot_dir(pos[1]);
    print_line(helmdeck::pretty_json(result.to_json()));
    return result_exit_code(result.ok);
}

std::string https_option(const ProbeArgs& args, const char* name, const char* fallback) {
    const std::string value = args.option(name).value_or(fallback);
    if (value.rfind("https://", 0) != 0) throw UsageError(std::string("--") + name + " takes an https address");
    return value;
}

int online_check(const ProbeArgs& args) {
    const helmdeck::Paths paths = workspace_paths(args);
    std::optional<helmdeck::HttpsClient> client;
    if (const auto ca = args.option("ca")) client.emplace(helmdeck::TestTrustAnchor{*ca});
    else client.emplace();
    helmdeck::OnlineSourcesRun run;
    run.options.folders = {paths.online_cache, paths.state_dir, paths.reports_dir};
    run.options.fetch.client = &*client;
    run.options.fetch.api_base = https_option(args, "api", helmdeck::DEFAULT_API_BASE);
    run.options.fetch.raw_base = https_option(args, "raw", helmdeck::DEFAULT_RAW_BASE);
    if (const auto wait = args.option("retry-wait")) {
        double seconds = -1;
        try {
            seconds = std::stod(*wait);
        } catch (const std::exception&) {
        }
        if (!(seconds >= 0 && seconds <= 600)) throw UsageError("--retry-wait takes seconds from 0 to 600");
        run.options.fetch.retry_wait = std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000)));
    }
    if (const auto baseline = args.option("baseline")) run.baseline = *baseline;
    return helmdeck::run_online_sources(run, paths, std::cerr, std::cout, std::cerr);
}

}  // namespace

int cmd_providers(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() == 1 && pos[0] == "add") return providers_add(args);
    if (!pos.empty() && pos[0] == "parse") return providers_parse(pos);
    if (pos.size() == 1 && pos[0] == "status") return providers_status(args);
    if (pos.size() == 1 && pos[0] == "seed") return providers_seed(args);
    if (!pos.empty() && pos[0] == "import") return providers_import(args, pos);
    throw UsageError(
        "providers add|parse|status|seed|import (add --workspace W --id ID < DESCRIPTION; parse PARSER KEY=FILE...; status "
        "--workspace W [--seed DIR]; seed --workspace W --seed DIR; import --workspace W DIR)");
}

int cmd_online(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() == 1 && pos[0] == "check") return online_check(args);
    if (pos.size() == 1 && pos[0] == "summary") {
        print_line(helmdeck::pretty_json(helmdeck::online_summary(workspace_paths(args)).to_json()));
        return 0;
    }
    if (pos.size() == 1 && pos[0] == "rows") {
        print_line(helmdeck::pretty_json(helmdeck::OrderedJson(helmdeck::online_rows(workspace_paths(args)))));
        return 0;
    }
    throw UsageError(
        "online check --workspace W [--baseline FILE] [--api URL] [--raw URL] [--ca FILE] [--retry-wait S] | online "
        "summary|rows --workspace W");
}

}  // namespace probe
