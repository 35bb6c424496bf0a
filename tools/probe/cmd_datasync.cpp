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

#include <charconv>
#include <string>
#include <vector>

#include "commands.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

constexpr const char* USAGE =
    "datasync check --workspace W [--set KEY=VALUE]... [--trusted-key ID=HEX]... [--dev-key ID=HEX]... "
    "[--known-maps N,N,...]";

struct CheckArgs {
    std::string workspace;
    std::vector<std::pair<std::string, std::string>> sets;
    std::optional<helmdeck::KeyTable> trusted;
    std::optional<helmdeck::KeyTable> dev;
    std::optional<helmdeck::KnownMaps> known_maps;
};

std::pair<std::string, std::string> split_pair(const std::string& option, const std::string& word) {
    const auto eq = word.find('=');
    if (eq == std::string::npos || eq == 0) throw UsageError(option + " expects NAME=VALUE, got \"" + word + "\"");
    return {word.substr(0, eq), word.substr(eq + 1)};
}

helmdeck::KnownMaps parse_maps(const std::string& text) {
    helmdeck::KnownMaps maps;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t comma = std::min(text.find(',', pos), text.size());
        const std::string item = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (item.empty()) continue;
        long long id = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        if (ec != std::errc() || end != item.data() + item.size())
            throw UsageError("--known-maps expects whole numbers, got \"" + item + "\"");
        maps.insert(id);
    }
    return maps;
}

CheckArgs parse(const Words& words) {
    if (words.empty() || words[0] != "check") throw UsageError(USAGE);
    CheckArgs args;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (i + 1 >= words.size()) throw UsageError(USAGE);
        const std::string& value = words[++i];
        if (w == "--workspace") {
            args.workspace = value;
        } else if (w == "--set") {
            args.sets.push_back(split_pair(w, value));
        } else if (w == "--trusted-key") {
            if (!args.trusted) args.trusted.emplace();
            (*args.trusted)[split_pair(w, value).first] = split_pair(w, value).second;
        } else if (w == "--dev-key") {
            if (!args.dev) args.dev.emplace();
            (*args.dev)[split_pair(w, value).first] = split_pair(w, value).second;
        } else if (w == "--known-maps") {
            args.known_maps = parse_maps(value);
        } else {
            throw UsageError(USAGE);
        }
    }
    if (args.workspace.empty()) throw UsageError(USAGE);
    return args;
}

}  // namespace

int cmd_datasync(const Words& words) {
    const CheckArgs args = parse(words);
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(args.workspace);
    helmdeck::Settings settings(paths);
    for (const auto& [key, text] : args.sets) {
        auto value = helmdeck::read_json_bounded(text);
        settings.set(key, value ? *value : helmdeck::Json(text));
    }

    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_lookup(settings);
    options.trusted_keys = args.trusted;
    options.dev_keys = args.dev;
    options.known_maps = args.known_maps;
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
