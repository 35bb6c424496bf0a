/*
 * Runs the three route commands on one stored route draft. Each first builds a RouteContext, which
 * opens the stores, loads the draft, looks up its profile and takes a game data snapshot, and then
 * hands these to the compiler, the validator or the exporter. Results go to standard output as
 * JSON. Validation reports a refusal through its exit code, while the other two return 0 whenever
 * they get to the end.
 */
#include "route_publish.hpp"

#include <filesystem>
#include <memory>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/platform/process_table.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/export/game_client_checks.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/compilation/route_compiler.hpp"
#include "helmdeck/export/route_export.hpp"
#include "helmdeck/compilation/route_validation.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/frame/version.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace probe {
namespace {

// Everything one command needs of a workspace and a repository.
struct RouteContext {
    // Members are built in the order they are declared, not the order listed here. game_data must
    // therefore stay above corrections, which takes its address, and runner above tools, which is
    // constructed with it.
    explicit RouteContext(const Command& cmd)
        : workspace(cmd.get("--workspace")),
          repo(cmd.get("--repo")),
          profiles(workspace / PROFILE_STORE_PATH),
          routes(workspace / ROUTE_STORE_PATH),
          game_data(repo),
          corrections(workspace / "state" / "quest_corrections.json", &game_data),
          tools(repo, runner) {
        const std::string id = cmd.get("--route");
        auto found = routes.get(id);
        // An unknown route stops here, because the profile lookup below needs the draft's
        // profile_id. A missing profile is no error and leaves profile empty.
        if (!found) throw KeyError(id);
        route = *found;
        profile = profiles.get(route.profile_id);
        snapshot = game_data.refresh();
    }

    // Reads the snapshot, so it can be called only once the constructor has filled it.
    ValidationOptions validation() const {
        return ValidationOptions{corrections.resolver(snapshot), normalizer_wire_gate(tools)};
    }
    // Points into this context, so it must not outlive it; null means that no profile was found.
    const PersonalProfile* profile_ptr() const { return profile ? &*profile : nullptr; }

    fs::path workspace, repo;
    ProfileStore profiles;
    RouteStore routes;
    GameData game_data;
    CorrectionService corrections;
    SystemProcessRunner runner;
    RepoTools tools;
    RouteDraft route;
    std::optional<PersonalProfile> profile;
    std::shared_ptr<const GameDataSnapshot> snapshot;
};

}  // namespace

int route_compile(const Command& cmd) {
    RouteContext ctx(cmd);
    // compile_route is given a profile object rather than a pointer, so a draft without a profile
    // is compiled with a default-built one. Validation and export pass null instead.
    const PersonalProfile empty;
    const CompiledRoute compiled =
        compile_route(ctx.route, ctx.profile ? *ctx.profile : empty, *ctx.snapshot, ctx.corrections.resolver(ctx.snapshot));
    OrderedJson out;
    out["rows"] = compiled.lines;
    out["lua"] = emit_lua({compiled});
    print_line(pretty_json(out));
    return 0;
}

int route_validate(const Command& cmd) {
    RouteContext ctx(cmd);
    const ValidationResult result = validate_route(ctx.route, ctx.profile_ptr(), *ctx.snapshot, ctx.validation());
    print_line(pretty_json(result.to_json()));
    // The result is printed before this, so a refused route still shows its details along with
    // exit code 1.
    return result_exit_code(result.ok);
}

int route_export(const Command& cmd) {
    RouteContext ctx(cmd);
    const auto addons = cmd.find("--addons");
    const auto zip = cmd.find("--zip");
    // The two are equal when both options are given or neither is, and exactly one is required.
    // The context is built first, so an unknown route is reported ahead of this usage error.
    if (addons.has_value() == zip.has_value()) throw UsageError("route export ... (--addons DIR | --zip FILE)");
    const RouteExportRequest request{ctx.route, ctx.profile_ptr(), *ctx.snapshot, ctx.validation(), pkg_version()};
    OrderedJson out;
    if (addons) {
        // --proc-root: another process folder to read the process list from,
        // so tests can show a running game without starting one.
        ProcfsProcessTable processes(cmd.find("--proc-root").value_or("/proc"));
        InstallOptions options;
        // The check holds processes by reference and reads it when called, so processes has to
        // stay alive until install_route returns.
        options.game_running = [&] { return wow_is_running(process_list_source(processes)); };
        const InstallResult result = install_route(request, *addons, options, ctx.routes);
        out["installed"] = result.installed.string();
        // Without a backup the key is still written, as null.
        out["backup"] = result.backup ? OrderedJson(result.backup->string()) : OrderedJson(nullptr);
        out["files"] = result.files;
        out["routes"] = result.routes;
    } else {
        out["zip"] = zip_route(request, *zip).string();
    }
    print_line(pretty_json(out));
    return 0;
}

}  // namespace probe
