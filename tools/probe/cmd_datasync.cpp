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
//
// datasync install --workspace W --addons DIR [same options as check]
// The check, then the install of its plan into the AddOns folder DIR by the
// writer identity. Prints {ok, errors, check, installed, backup, dbVersion};
// exits 0 when installed, 1 when the check or the install was refused.
//
// datasync rollback --workspace W --addons DIR
// Prints {ok, errors, restored, dbVersion, newBackup}; exits as install.
//
// datasync status --workspace W
// The service's status with `journal` (the whole journal) and
// `installedRelease` ({dbVersion, recordCount, contentSha256} of the
// installed copy, or null).

#include <charconv>
#include <string>
#include <vector>

#include "commands.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/platform/identity.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

constexpr const char* USAGE =
    "datasync (check | install --addons DIR) --workspace W [--set KEY=VALUE]... [--trusted-key ID=HEX]... "
    "[--dev-key ID=HEX]... [--known-maps N,N,...] | datasync rollback --workspace W --addons DIR | "
    "datasync status --workspace W";

struct CheckArgs {
    std::string command;
    std::string workspace;
    std::string addons;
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
    if (words.empty()) throw UsageError(USAGE);
    CheckArgs args;
    args.command = words[0];
    const bool checks = args.command == "check" || args.command == "install";
    if (!checks && args.command != "rollback" && args.command != "status") throw UsageError(USAGE);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (i + 1 >= words.size()) throw UsageError(USAGE);
        const std::string& value = words[++i];
        if (w == "--workspace") {
            args.workspace = value;
        } else if (w == "--addons" && args.command != "check" && args.command != "status") {
            args.addons = value;
        } else if (!checks) {
            throw UsageError(USAGE);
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
    if ((args.command == "install" || args.command == "rollback") && args.addons.empty()) throw UsageError(USAGE);
    return args;
}

using helmdeck::OrderedJson;

OrderedJson path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? OrderedJson(path->string()) : OrderedJson(nullptr);
}

OrderedJson check_output(const helmdeck::DataSyncService& service, const helmdeck::UpdateCheckResult& result) {
    OrderedJson out = result.to_json();
    const auto plan = service.last_plan();
    out["release"] = plan ? OrderedJson{{"recordCount", plan->release["records"].size()},
                                        {"contentSha256", helmdeck::content_sha256(plan->release)}}
                          : OrderedJson(nullptr);
    out["stageDir"] = path_or_null(result.stage_dir);
    return out;
}

int print_result(const OrderedJson& out) {
    print_line(helmdeck::pretty_json(out));
    return out["ok"] == true ? 0 : 1;
}

int install(helmdeck::DataSyncService& service, const std::filesystem::path& addons) {
    const helmdeck::UpdateCheckResult checked = service.check();
    OrderedJson out{{"ok", false}, {"errors", checked.errors}, {"check", check_output(service, checked)},
                    {"installed", nullptr}, {"backup", nullptr}, {"dbVersion", nullptr}};
    if (!checked.ok) return print_result(out);
    try {
        const helmdeck::PackInstallResult installed = service.install(addons, helmdeck::user_id());
        const OrderedJson result = installed.to_json();
        for (const char* key : {"installed", "backup", "dbVersion"}) out[key] = result[key];
        out["ok"] = true;
    } catch (const helmdeck::UpdateError& refusal) {
        out["errors"] = {refusal.what()};
    }
    return print_result(out);
}

int rollback(helmdeck::DataSyncService& service, const std::filesystem::path& addons) {
    OrderedJson out{{"ok", false}, {"errors", OrderedJson::array()}, {"restored", nullptr}, {"dbVersion", nullptr},
                    {"newBackup", nullptr}};
    try {
        const OrderedJson result = service.rollback(addons, helmdeck::user_id()).to_json();
        for (const char* key : {"restored", "dbVersion", "newBackup"}) out[key] = result[key];
        out["ok"] = true;
    } catch (const helmdeck::UpdateError& refusal) {
        out["errors"] = {refusal.what()};
    }
    return print_result(out);
}

int status(const helmdeck::DataSyncService& service) {
    OrderedJson out = service.status();
    out["journal"] = service.journal();
    const auto installed = service.installed_release();
    out["installedRelease"] =
        installed ? OrderedJson{{"dbVersion", installed->value("dbVersion", helmdeck::Json())},
                                {"recordCount", installed->value("records", helmdeck::Json::array()).size()},
                                {"contentSha256", helmdeck::content_sha256(*installed)}}
                  : OrderedJson(nullptr);
    print_line(helmdeck::pretty_json(out));
    return 0;
}

}  // namespace

int cmd_datasync(const Words& words) {
    const CheckArgs args = parse(words);
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(args.workspace);
    helmdeck::Settings settings(paths);
    for (const auto& [key, text] : args.sets) {
        auto value = helmdeck::read_json_bounded(text);
        settings.store(key, value ? *value : helmdeck::Json(text));
    }

    helmdeck::DataSyncOptions options;
    options.settings = helmdeck::settings_lookup(settings);
    options.trusted_keys = args.trusted;
    options.dev_keys = args.dev;
    options.known_maps = args.known_maps;
    helmdeck::DataSyncService service(paths, std::move(options));
    // The journal keeps the folder as given; an absolute one stays valid
    // whatever the next command's working folder.
    const std::filesystem::path addons = args.addons.empty() ? std::filesystem::path() : std::filesystem::absolute(args.addons);
    if (args.command == "install") return install(service, addons);
    if (args.command == "rollback") return rollback(service, addons);
    if (args.command == "status") return status(service);
    const helmdeck::UpdateCheckResult result = service.check();
    print_line(helmdeck::pretty_json(check_output(service, result)));
    return result.ok ? 0 : 1;
}

}  // namespace probe
