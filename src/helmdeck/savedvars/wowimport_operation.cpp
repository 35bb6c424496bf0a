/*
 * Finds character files, reads them one by one and offers the scan as an operation that can be
 * launched and cancelled. The descriptor's launch turns settings and an optional folder into
 * either one flavour or a search, and packs them into a task for the runner. That task bridges the
 * runner's cancel and progress calls to the scan's hooks, so the scan itself knows nothing of the
 * runner. The JSON functions turn finished readings into output, failures included.
 */
#include "helmdeck/savedvars/wowimport_operation.hpp"

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/savedvars/character_imports.hpp"

namespace helmdeck {

FlavorSearch flavor_search_from(const Settings& settings) {
    FlavorSearch search;
    search.wow_dir = settings.get(setting::wow_dir).value_or("");
    search.wow_addons_path = settings.get(setting::wow_addons_path).value_or("");
    return search;
}

CharacterScanResult scan_characters(const FlavorSearch& search, const std::optional<std::filesystem::path>& flavor,
                                    const CharacterScanHooks& hooks) {
    // A given flavour is taken as it is, so the search is then neither run nor looked at.
    const std::vector<std::filesystem::path> flavors =
        flavor ? std::vector<std::filesystem::path>{*flavor} : find_wow_flavors(search);
    const std::vector<CharacterScanRow> rows = discover_characters(flavors);
    CharacterScanResult result;
    result.readings.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A throw here leaves the function, so the readings gathered so far are dropped and no
        // partial result is returned.
        if (hooks.check_cancel) hooks.check_cancel();
        CharacterReading reading = read_character(rows[i].path, rows[i]);
        if (reading.snapshot) reading.snapshot->scan = rows[i];
        result.readings.push_back(std::move(reading));
        if (hooks.progress)
            hooks.progress("wowimport: " + std::to_string(i + 1) + "/" + std::to_string(rows.size()));
    }
    return result;
}

OrderedJson character_reading_json(const CharacterReading& reading) {
    if (reading.snapshot) {
        OrderedJson j = snapshot_json(*reading.snapshot);
        // A `_scan` the snapshot already wrote is kept; the reading's source only fills the gap.
        if (!j.contains("_scan")) j["_scan"] = scan_row_json(reading.source);
        return j;
    }
    OrderedJson j;
    j["ok"] = false;
    j["error"] = reading.error;
    j["source"] = scan_row_json(reading.source);
    j["_scan"] = scan_row_json(reading.source);
    return j;
}

OrderedJson character_scan_json(const CharacterScanResult& result) {
    OrderedJson out = OrderedJson::array();
    for (const CharacterReading& r : result.readings) out.push_back(character_reading_json(r));
    return out;
}

namespace {

OperationStartText wowimport_scan_start_text() {
    return {"WoW Import", "scanning SavedVariables…", "WoW Import: scanning SavedVariables"};
}

OperationLaunch wowimport_scan_launch(const Settings& settings, const std::optional<std::filesystem::path>& folder) {
    FlavorSearch search = flavor_search_from(settings);
    std::optional<std::filesystem::path> flavor;
    std::error_code ec;
    // With the error code, a folder that cannot be examined counts as having no "WTF" instead of
    // throwing, and goes to the branch below.
    if (folder && std::filesystem::is_directory(*folder / "WTF", ec)) {
        flavor = folder;
    } else if (folder) {
        // Start from a fresh search so that the settings' folders cannot add characters from
        // outside the chosen folder. Install folders are cleared too, leaving `wow_dir` as the one
        // place set here.
        search = FlavorSearch{};
        search.wow_dir = folder->string();
        search.install_folders.clear();
    }
    // Search and flavour are captured by value because the task runs after this function's locals
    // are gone. The hooks may hold the runner by reference, as they are used only during the call.
    return OperationLaunch{[search, flavor](OperationRunner& runner) -> std::any {
                               CharacterScanHooks hooks;
                               hooks.check_cancel = [&runner] { runner.check_cancel(); };
                               hooks.progress = [&runner](const std::string& line) { runner.progress(line); };
                               return scan_characters(search, flavor, hooks);
                           },
                           {}};
}

}  // namespace

OperationDescriptor wowimport_scan_operation() {
    OperationDescriptor d;
    d.name = "wowimport_scan";
    d.start_text = [](const Translator&, const OperationArgs&) { return wowimport_scan_start_text(); };
    d.launch = [](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
        return wowimport_scan_launch(host.settings(), args.folder);
    };
    d.result_pages = {"myprofiles"};
    d.cancellable = true;
    return d;
}

}  // namespace helmdeck
