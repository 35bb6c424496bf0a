#pragma once
// The hub's operations over the evidence collector's records: "locations"
// (the quest location sync into the staging folder) and "bugs" (the bug
// collection of one saved-variables file into the review folder), and the
// job "bug-import" that runs the bug collection over the default file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "helmdeck/frame/job_queue.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/evidence/location_sync.hpp"

namespace helmdeck {

class GameData;

// The uiMap ids the canonical zone table names; none when it is empty or cannot be read.
using KnownMapsSource = std::function<std::optional<std::set<std::int64_t>>()>;
KnownMapsSource known_maps_of(std::shared_ptr<GameData> game_data);

// The quest index the bug collection grades against, made on the worker.
using QuestIndexSource = std::function<std::shared_ptr<const QuestIndex>()>;

// "locations": the sync of the settings' game folders (or of the `file`
// given) into the workspace's staging folder, with the known map ids of the
// game data that `game_data` gives at the start.
OperationDescriptor locations_operation(std::function<std::shared_ptr<GameData>()> game_data);

// "bugs": the bug collection of the saved-variables `file` given (no start
// without one), graded against the quest index `index` gives at the start.
OperationDescriptor bugs_operation(std::function<QuestIndexSource()> index);

// The review folder of a workspace ("helmdeck/review").
std::filesystem::path review_dir_of(const Paths& paths);

// The job "bug-import": the bug collection of the default file with the job's log.
JobHandler bug_import_job(const Settings& settings, const Paths& paths, QuestIndexSource index);

}  // namespace helmdeck
