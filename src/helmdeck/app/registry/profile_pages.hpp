#pragma once
// What other registry files ask of the profile pages' feature: the
// character import store the window holds, and the profiles page's action
// that opens its import-from-game dialog.

namespace helmdeck {

class CharacterImportService;
class HelmdeckApp;

// The profiles page's action that opens its import-from-game dialog (HelmdeckApp::act_on_page).
inline constexpr const char* IMPORT_WOW_ACTION = "import_wow";

// The character import store of the hub's workspace ("state/wow_progress.json"),
// made on first use and kept as long as the window.
CharacterImportService& character_imports(HelmdeckApp& hub);

}  // namespace helmdeck
