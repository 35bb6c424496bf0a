#pragma once
// The playable candidate database: for every quest eligible for a solo route,
// waypoints for its start, its end and up to four objective areas, each with
// a confidence that never claims more than the sources show, and the quest's
// 56-profile legality; contested places keep their alternatives and quests
// without a usable place get a guidance entry. The same run writes the
// catalogue audit's reference catalogue and release gate.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/playable/waypoint_cluster.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/verification/evidence/source_snapshots.hpp"

namespace helmdeck::playable {

struct ExportOptions {
    std::shared_ptr<const GameDataSnapshot> game;
    std::filesystem::path repo;           // the addon repository (its tools and audit files)
    std::filesystem::path workspace;      // its "staging" holds the QuestHelper import and is the default folder
    std::optional<std::filesystem::path> folder;  // where every file goes
    std::filesystem::path cache_root;     // the provider snapshots, when `snaps` is not given
    std::optional<verification::SourceSnapshots> snaps;
    std::optional<Json> sync;             // default: "quest_location_sync.json" in the folder
    std::optional<std::filesystem::path> t119_path;
    std::optional<std::set<std::int64_t>> wdb_ids;
    FallbackChoice fallback;              // default: "coord_fallback.json" in the folder
    const RepoTools* tools = nullptr;
    std::function<stamps::TimePoint()> clock = stamps::now;
    StagedWriteOptions write;             // test seam for the output files
};

// Builds the export and writes its files: every output goes to a temporary
// sibling first and all are renamed into place together, the report last,
// so a failure leaves the previous set whole. Returns the written document.
// A QuestHelper entry that is not numeric stops it (ExportInputError).
OrderedJson build_export(const ExportOptions& options);

// The "playable_db.json" of the folder, or none when missing, unreadable, not
// JSON or not an object.
std::optional<OrderedJson> load_latest_export(const std::filesystem::path& folder);

// The difference of two exports' quests ("waypoints" first, else
// "eligibility"; at most 500 entries of each list).
OrderedJson semantic_diff(const std::optional<OrderedJson>& previous, const OrderedJson& next);

// "Playable export: usable …% · verified …% · sha …" as the run log shows it
// comes from the export's stats and hash.
struct ExportSummary {
    double usablePercent = 0;
    double verifiedPercent = 0;
    std::string sha12;
};
ExportSummary export_summary(const OrderedJson& doc);

}  // namespace helmdeck::playable
