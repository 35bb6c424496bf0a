/*
 * Loads the configuration, prints the folders in use, runs the stages and turns their outcome into
 * an exit code. Paths must be loaded first, because the game data and the stages' context take
 * them. Output is flushed before the stages start and again after the verdict.
 */
#include "helmdeck/selfcheck/selftest.hpp"

#include <memory>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

int run_selftest(const SelftestSeams& seams, std::ostream& out) {
    // A copy, because the loaded paths replace the ones in the caller's seams.
    SelftestContext context = seams.context;
    try {
        context.paths = seams.load_paths ? seams.load_paths() : Paths::from_environment();
    } catch (const std::exception& e) {
        out << SELFTEST_PREFIX << "CONFIG FAIL: " << e.what() << '\n';
        out.flush();
        return 1;
    } catch (...) {
        out << SELFTEST_PREFIX << "CONFIG FAIL: unknown error\n";
        out.flush();
        return 1;
    }
    // The error code keeps an unreadable folder from throwing; a missing repository is only
    // printed as "exists=False" and the stages still run.
    std::error_code ec;
    const bool repo_exists = fs::is_directory(context.paths.repo_root, ec);
    out << SELFTEST_PREFIX << "workspace=" << context.paths.workspace.string() << '\n'
        << SELFTEST_PREFIX << "repo=" << context.paths.repo_root.string() << " exists=" << (repo_exists ? "True" : "False")
        << '\n';
    out.flush();

    // The game data is read once and shared by the stages that need it.
    GameData game_data(context.paths.repo_root);
    // The stages capture by reference, so the context and game data must outlive the run below.
    const std::vector<SelftestStage> stages = {
        {"tools_imports", [&] { return stage_tools_imports(context); }},
        {"gamedata", [&] { return stage_gamedata(game_data); }},
        {"local_scan", [&] { return stage_local_scan(context); }},
        {"maps", [&] { return stage_maps(context, game_data); }},
        {"datasync_feed", [&] { return stage_datasync_feed(context); }},
        {"feed_channel", [&] { return stage_feed_channel(context); }},
        {"legacy_scan", [&] { return stage_legacy_scan(context); }},
    };
    const std::vector<std::string> failed = run_stages(stages, out);
    out << SELFTEST_PREFIX << verdict_line(failed) << '\n';
    out.flush();
    return failed.empty() ? 0 : 1;
}

int _selftest(const EnvLookup& env, std::ostream& out) {
    SelftestSeams seams;
    // Holding the environment by reference is enough, as the loader is called before this function
    // returns.
    seams.load_paths = [&env] { return Paths::from_environment(env); };
    return run_selftest(seams, out);
}

}  // namespace helmdeck
