// datasync check --workspace W [--set KEY=VALUE]... [--trusted-key ID=HEX]...
//                [--dev-key ID=HEX]... [--known-maps N,N,...]
// Runs the update service's check (every step up to and including staging)
// with the `--set` values merged over the workspace's settings in memory
// (VALUE read as JSON when it parses, else as text; the file is not
// written). `--trusted-key` replaces the built-in production key table,
// `--dev-key` the development table; `--known-maps` fixes the known uiMap
// ids (absent: the service's own lookup). Prints the check result with
// `release` {recordCount, contentSha256} and `stageDir` (null when nothing
// was staged); exits 0 when ok, 1 when refused.

#include <string>
#include <vector>

#include "commands.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "probe_args.hpp"
#include "probe_checks.hpp"

namespace probe {

namespace {

// A NAME=VALUE word (checked).
std::pair<std::string, std::string> split_pair(const std::string& word) {
    const auto eq = word.find('=');
    return {word.substr(0, eq), word.substr(eq + 1)};
}

// The key table of a repeating ID=HEX option; absent when not given.
std::optional<helmdeck::KeyTable> key_table(const Command& cmd, const std::string& option) {
    if (!cmd.has(option)) return std::nullopt;
    helmdeck::KeyTable table;
    for (const std::string& word : cmd.all(option)) table[split_pair(word).first] = split_pair(word).second;
    return table;
}

}  // namespace

int cmd_datasync(const Command& cmd) {
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    helmdeck::Settings settings(paths);
    for (const std::string& word : cmd.all("--set")) {
        const auto [key, text] = split_pair(word);
        auto value = helmdeck::read_json_bounded(text);
        settings.set(key, value ? *value : helmdeck::Json(text));
    }

    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_lookup(settings);
    options.trusted_keys = key_table(cmd, "--trusted-key");
    options.dev_keys = key_table(cmd, "--dev-key");
    if (const auto maps = cmd.find("--known-maps")) {
        const std::vector<long long> ids = numbers_of(*maps);
        options.known_maps = helmdeck::KnownMaps(ids.begin(), ids.end());
    }
    helmdeck::DataSyncService service(paths, std::move(options));
    const helmdeck::UpdateCheckResult result = service.check();

    helmdeck::OrderedJson out = result.to_json();
    const auto& plan = service.last_plan();
    out["release"] = plan ? helmdeck::OrderedJson{{"recordCount", plan->release["records"].size()},
                                                  {"contentSha256", helmdeck::content_sha256(plan->release)}}
                          : helmdeck::OrderedJson(nullptr);
    out["stageDir"] = result.stage_dir ? helmdeck::OrderedJson(result.stage_dir->string()) : helmdeck::OrderedJson(nullptr);
    print_line(helmdeck::pretty_json(out));
    return result.ok ? 0 : 1;
}

}  // namespace probe
