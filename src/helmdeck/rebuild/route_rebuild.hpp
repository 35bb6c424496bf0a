#pragma once
// The staged route rebuild: runs the planner driver once per affected
// profile (sorted by key) with its opt-out quests, the staged candidate
// overlay and its REQUIRE groups, and merges the fresh routes into the
// frozen official bundle. The frozen bundle is read and the staged one
// written route by route; the staged bundle and the report are renamed
// into place only when both are complete, so the pair on disk always
// comes from one pass. Nothing is installed or promoted.
//
// Staging files, all in the staging folder: "routes_<RACE>_<CLASS>.json"
// (deleted before its driver runs, so a stale file never passes for a new
// one), "req_<RACE>_<CLASS>.json" (written when the profile has groups),
// "v3_route_sections_staged.json" and "rebuild_report.json".

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/rebuild/affected_cells.hpp"
#include "helmdeck/rebuild/bundle_merge.hpp"
#include "helmdeck/rebuild/rebuild_report.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"

namespace helmdeck {

struct Paths;

inline constexpr const char* STAGED_BUNDLE_FILE = "v3_route_sections_staged.json";
inline constexpr const char* REBUILD_REPORT_FILE = "rebuild_report.json";

// "staging/rebuild" of the workspace.
std::filesystem::path rebuild_staging_dir(const Paths& paths);
// The staged bundle of the last rebuild.
std::filesystem::path stage_bundle_path(const Paths& paths);
// The repository's frozen official bundle ("reports/v3_route_sections.json").
std::filesystem::path frozen_bundle_path(const Paths& paths);

// "ORC:WARRIOR" -> "routes_ORC_WARRIOR.json" and "req_ORC_WARRIOR.json" in the folder.
std::filesystem::path driver_output_path(const std::filesystem::path& staging, const std::string& profile_key);
std::filesystem::path require_groups_path(const std::filesystem::path& staging, const std::string& profile_key);

using RebuildLog = std::function<void(const std::string& line)>;

// The log line after each profile's driver run, failed or not.
inline constexpr const char* PROFILE_DONE_LINE = "[rebuild] hotov profil";

struct RebuildOptions {
    std::filesystem::path workspace;  // the driver's working folder
    std::filesystem::path repo_root;
    std::filesystem::path staging;    // the outputs' folder
    // The staged candidate overlay, handed on when it is a file.
    std::optional<std::filesystem::path> overlay;
    std::filesystem::path frozen_bundle;
    QuestRowLookup lookup;
    // The frozen bundle's patch cells (the window's cache); none: read here.
    std::function<std::shared_ptr<const PatchCells>(const std::filesystem::path&)> patch_cells;
    // The programs' runner; none: the system's.
    std::shared_ptr<ProcessRunner> runner;
    // The driver's time limit; none: the call's own (3600 s).
    std::optional<std::chrono::milliseconds> driver_timeout;
};

// The options of a workspace: its staging folder, its overlay, the repository's frozen bundle.
RebuildOptions rebuild_options(const Paths& paths, QuestRowLookup lookup = {});

// One driver run. Logs "rebuild <key> optout=[...]"; returns the output
// file, or none when the run failed (a non-zero exit, logged as
// "  FAILED rc=<n>: <the last 400 characters of its output>"; exit 0 without
// the file; a driver that cannot start, as rc=127). A run past its time
// limit fails the whole pass (RepoToolFailed).
std::optional<std::filesystem::path> run_profile_rebuild(const RepoTools& tools, const std::filesystem::path& workspace,
                                                         const std::string& profile_key,
                                                         const std::optional<std::filesystem::path>& overlay,
                                                         const std::vector<std::int64_t>& optout,
                                                         const std::filesystem::path& out,
                                                         const std::vector<RequireGroup>& groups, const RebuildLog& log,
                                                         std::optional<std::chrono::milliseconds> timeout = std::nullopt);

// The pass's second half: the frozen bundle merged with the drivers'
// bundles route by route, the staged bundle and the report written and
// renamed into place together (`failures`: the profiles whose driver
// failed, in run order). The staging folder must exist; paths absolute.
RebuildResult merge_and_stage(const AffectedCells& affected, const OverrideLedger& ledger, const FreshBundles& fresh,
                              const std::vector<std::string>& failures, const RebuildOptions& options);

// The whole pass over `ledger` (a copy the caller took). A driver output
// that is not a bundle, or a frozen bundle that is missing or unreadable,
// fails the pass; nothing is renamed into place then.
RebuildResult rebuild(const AffectedCells& affected, const OverrideLedger& ledger, const RebuildOptions& options,
                      const RebuildLog& log = {});

}  // namespace helmdeck
