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

#include <string>
#include <vector>

#include "commands.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/platform/identity.hpp"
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

using helmdeck::OrderedJson;

OrderedJson path_or_null(const std::optional<std::filesystem::path>& path) {
    return path ? OrderedJson(path->string()) : OrderedJson(nullptr);
}

OrderedJson check_output(const helmdeck::DataSyncService& service, const helmdeck::UpdateCheckResult& result) {
    OrderedJson out = result.to_json();
    const auto plan = service.last_plan_release();
    out["release"] = plan ? OrderedJson{{"recordCount", plan->records}, {"contentSha256", plan->content_sha256}}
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

int cmd_datasync(const Command& cmd) {
    const std::string& command = cmd.path()[1];
    const helmdeck::Paths paths = helmdeck::Paths::from_environment().with_workspace(cmd.get("--workspace"));
    helmdeck::Settings settings(paths);
    for (const std::string& word : cmd.all("--set")) {
        const auto [key, text] = split_pair(word);
        auto value = helmdeck::read_json_bounded(text);
        settings.store(key, value ? *value : helmdeck::Json(text));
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
    // The journal keeps the folder as given; an absolute one stays valid
    // whatever the next command's working folder.
    const auto given_addons = cmd.find("--addons");
    const std::filesystem::path addons = given_addons ? std::filesystem::absolute(*given_addons) : std::filesystem::path();
    if (command == "install") return install(service, addons);
    if (command == "rollback") return rollback(service, addons);
    if (command == "status") return status(service);
    const helmdeck::UpdateCheckResult result = service.check();
    print_line(helmdeck::pretty_json(check_output(service, result)));
    return result.ok ? 0 : 1;
}

}  // namespace probe
