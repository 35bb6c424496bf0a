#pragma once
// The "playable_export" work as the program runs it: the coordinate fallback
// store is regenerated from the correction store and the location sync
// (a failure of that step is ignored; the build reads whatever store file
// exists), then the export is built into the staging folder.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "helmdeck/corrections/quest_correction.hpp"

#include "helmdeck/playable/playable_export.hpp"

namespace helmdeck::playable {

struct ExportRun {
    ExportOptions options;                      // the build's inputs; `folder` defaults to the staging folder
    // The correction store's records, newest first; none when not set.
    std::function<std::vector<QuestCorrection>()> corrections;
};

OrderedJson run_playable_export(const ExportRun& run);

// "Playable export: usable {usable}% · verified {verified}% · sha {sha}" in
// English; the program's log line takes its translated form from the
// "v99.export.done" text with these values.
std::string export_done_line(const OrderedJson& doc);

}  // namespace helmdeck::playable
