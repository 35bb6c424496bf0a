#pragma once
// What other registry files ask of the quest-site import feature: the
// window's import service (its tooltip fetcher) and the import dialog of a
// verification editor.

#include "helmdeck/gui/pages/questsite/wowhead_import_dialog.hpp"

namespace helmdeck {

class HelmdeckApp;
class QuestSiteImports;

// The quest-site import feature of the window, made on first use with the
// real tooltip fetch. A test or the self-check makes it first with its own
// fetcher (hub.feature<QuestSiteImports>(...)).
QuestSiteImports& quest_site_imports(HelmdeckApp& hub);

// What the import dialog is handed of the hub: the start of "whfetch", the
// receiving of its results, the browser, the file dialog and the run log.
ImportHubServices wowhead_import_services(HelmdeckApp& hub);

// Opens the import dialog of an editor (the editor's "Import from Wowhead"
// button): a new dialog that receives the hub's "whfetch" results from now
// on. It closes with the editor's window.
WowheadImportDialog* open_wowhead_import(HelmdeckApp& hub, ImportEditor editor);

class QuestVerifyDialog;
// The part of a verification editor the import dialog uses (its quest, its
// zone choices, its map pick, its sections, objective rows, address, note,
// markers and status line).
ImportEditor import_editor_of(QuestVerifyDialog& editor);

}  // namespace helmdeck
