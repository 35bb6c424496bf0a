#pragma once
// The hub's "wowimport_scan" operation: every character saved-variables file
// of the chosen flavour folder (else of the folders found from the
// settings) read into a snapshot or a failure record, in discovery order,
// each with its scan row attached. It stops before the next character when
// cancelled and reports "wowimport: <i>/<n>" after each one.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/savedvars/character_reader.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The value of a "wowimport_scan": one reading per discovered character.
struct CharacterScanResult {
    std::vector<CharacterReading> readings;
};

// The flavour search of the settings `wow_dir` and `wow_addons_path`.
FlavorSearch flavor_search_from(const Settings& settings);

struct CharacterScanHooks {
    // Throws to stop the scan before the next character (the runner's cancel).
    std::function<void()> check_cancel;
    std::function<void(const std::string&)> progress;
};

// The scan itself: `flavor` alone when given, else find_wow_flavors(search).
CharacterScanResult scan_characters(const FlavorSearch& search, const std::optional<std::filesystem::path>& flavor,
                                    const CharacterScanHooks& hooks = {});

// One reading as the import dialog and hk-probe show it: the snapshot with
// `_scan`, or {"ok": false, "error", "source", "_scan"}.
OrderedJson character_reading_json(const CharacterReading& reading);
OrderedJson character_scan_json(const CharacterScanResult& result);

// The descriptor. Its `folder` is the folder to scan: a client folder (one
// holding "WTF") alone; any other folder as the game folder setting would be
// taken (an install folder stands for its client folders, an AddOns folder
// for its client folder). None scans the folders the settings lead to.
OperationDescriptor wowimport_scan_operation();

}  // namespace helmdeck
