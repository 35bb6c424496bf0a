// What the hub holds of the game's saved variables: the character import
// store with its accessors, and the start of the character scan.

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/savedvars/wowimport_operation.hpp"

namespace helmdeck {

CharacterImports& HelmdeckApp::wow_imports() {
    return *wow_imports_.get([&] { return std::make_shared<CharacterImports>(load_imports(imports_path(paths_.state_dir))); });
}

void HelmdeckApp::save_wow_imports() {
    if (const std::shared_ptr<CharacterImports> store = wow_imports_.peek())
        save_imports(*store, imports_path(paths_.state_dir));
}

std::optional<LinkedProgress> HelmdeckApp::wow_progress_for(const std::string& profile_id) {
    return progress_for_profile(wow_imports(), profile_id);
}

bool HelmdeckApp::start_wowimport_scan(const std::optional<std::filesystem::path>& flavor) {
    if (runner_.running()) return false;
    if (!flavor) return start("wowimport_scan");
    const OperationStartText text = wowimport_scan_start_text();
    OperationLaunch launch = wowimport_scan_launch(*settings_, flavor);
    return start_operation({"wowimport_scan", qstr(text.label), qstr(text.detail), text.log_line}, std::move(launch.work));
}

}  // namespace helmdeck
