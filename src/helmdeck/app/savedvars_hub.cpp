// What the hub holds of the game's saved variables: the character import
// store with its accessors, and the start of the character scan.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/evidence/evidence_operations.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

// The factory passed to get() loads the store from the state directory. The reference points into
// the object the holder keeps, so callers share one store and their edits are what
// save_wow_imports() later writes.
CharacterImports& HelmdeckApp::wow_imports() {
    return *wow_imports_.get([&] { return std::make_shared<CharacterImports>(load_imports(imports_path(paths_.state_dir))); });
}

// Uses peek() rather than wow_imports(), so saving never loads the store: when none is held there
// is nothing to write and the file is left alone.
void HelmdeckApp::save_wow_imports() {
    if (const std::shared_ptr<CharacterImports> store = wow_imports_.peek())
        save_imports(*store, imports_path(paths_.state_dir));
}

std::optional<LinkedProgress> HelmdeckApp::wow_progress_for(const std::string& profile_id) {
    return progress_for_profile(wow_imports(), profile_id);
}

// Without a flavor folder the general start does the work. With one, the launch is built here so
// that the folder reaches the scan. False also means another operation is running.
bool HelmdeckApp::start_wowimport_scan(const std::optional<std::filesystem::path>& flavor) {
    if (runner_.running()) return false;
    if (!flavor) return start("wowimport_scan");
    const OperationStartText text = wowimport_scan_start_text();
    OperationLaunch launch = wowimport_scan_launch(*settings_, flavor);
    return start_operation({"wowimport_scan", qstr(text.label), qstr(text.detail), text.log_line}, std::move(launch.work));
}

bool HelmdeckApp::start_location_sync(const std::optional<std::filesystem::path>& sv_path) {
    if (runner_.running()) return false;
    const OperationStartText text = locations_start_text(tr_);
    OperationLaunch launch = locations_launch(*settings_, paths_, known_maps_of(game_data_shared()), sv_path);
    return start_operation({"locations", qstr(text.label), qstr(text.detail), text.log_line}, std::move(launch.work));
}

// quest_index_source() is called here, before the operation starts, and its result travels inside
// the launch.
bool HelmdeckApp::start_bug_import(const std::filesystem::path& sv_path) {
    if (runner_.running()) return false;
    const OperationStartText text = bugs_start_text(sv_path);
    OperationLaunch launch = bugs_launch(paths_, quest_index_source(), sv_path);
    return start_operation({"bugs", qstr(text.label), qstr(text.detail), text.log_line}, std::move(launch.work));
}

std::function<std::shared_ptr<const QuestIndex>()> HelmdeckApp::quest_index_source() {
    // Taken on the window thread; the worker never reaches back into the hub,
    // which may be gone before the work ends.
    if (std::shared_ptr<const QuestIndex> held = quest_index_.peek()) return [held] { return held; };
    const QuestIndexSources sources = QuestIndexSources::from_paths(paths_);
    std::optional<PrepareResult> prepare;
    // Copied by value because the returned function may run after the hub's own result has gone.
    if (const PrepareResult* last = last_prepare()) prepare = *last;
    // An index built here is not put back into quest_index_; each call of this function builds
    // another.
    return [sources, prepare] {
        return std::make_shared<const QuestIndex>(sources, prepare ? &*prepare : nullptr);
    };
}

}  // namespace helmdeck
