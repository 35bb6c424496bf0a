#pragma once
// The phase-2 pipeline's four commands, run in order over one folder (the
// workspace): "prepare" verifies every provider quest missing from the
// baseline into accepted, review and blocked candidates and stages the two
// Lua deltas; "validate" checks the accepted list again, failing closed;
// "rebuild" appends the accepted quests as a patch layer to the frozen route
// bundle and checks that no section shrank; "export" packs the staging
// folder into a ZIP with a manifest of hashes. Everything is written into
// the folder's "staging" and "state"; the addon repository is only read.
// A "BLOCK" verdict of validate or rebuild is data, not a failure.

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

// A command run out of order ("run prepare first").
HELMDECK_ERROR_TYPE(Phase2Error, HelmdeckError);

inline constexpr const char* PHASE2_SUMMARY_FILE = "phase2_summary.json";
inline constexpr const char* PHASE2_VALIDATION_FILE = "validation.json";
inline constexpr const char* PHASE2_PATCHED_BUNDLE_FILE = "v3_route_sections_phase2.json";
inline constexpr const char* PHASE2_REBUILD_REPORT_FILE = "rebuild_report.json";
inline constexpr const char* PHASE2_ZIP_FILE = "candidate_addon.zip";
inline constexpr const char* PHASE2_SHAS_FILE = "source_shas.json";

struct Phase2Workspace {
    std::filesystem::path root;           // the pipeline's folder
    std::filesystem::path baseline;       // the baseline catalogue (quest.lua)
    std::filesystem::path frozen_bundle;  // the repository's "reports/v3_route_sections.json"
    std::function<stamps::TimePoint()> now;  // empty: the system clock

    std::filesystem::path staging() const { return root / "staging"; }
    std::filesystem::path state() const { return root / "state"; }
    std::filesystem::path online_cache() const { return root / "online_cache"; }
    stamps::TimePoint time() const { return now ? now() : stamps::now(); }

    // Over the workspace of `paths`: the baseline is the workspace's
    // "DB/zozezod/quest.lua" when it exists, else the repository's; the
    // bundle is the repository's.
    static Phase2Workspace of(const Paths& paths);
};

OrderedJson cmd_prepare(const Phase2Workspace& ws);
OrderedJson cmd_validate(const Phase2Workspace& ws);
OrderedJson cmd_rebuild(const Phase2Workspace& ws);
OrderedJson cmd_export(const Phase2Workspace& ws);

// The command line: runs the named command and prints its result as JSON
// (indent 2, non-ASCII kept) on `out`; returns 0. Any other name prints the
// usage on `err` and returns 2; a failing command prints "TypeName:
// message" on `err` and returns 1.
int run_phase2_command(const std::string& command, const Phase2Workspace& ws, std::ostream& out, std::ostream& err);

inline constexpr const char* PHASE2_USAGE = "usage: phase2_pipeline {prepare,validate,rebuild,export}";

}  // namespace helmdeck
