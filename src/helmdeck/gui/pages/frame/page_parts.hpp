#pragma once
// What the frame's pages share: the one section panel that fills a page,
// and running a page action so that no failure ends the program or goes
// unseen (a failure is written to the run log and shown in the error dialog).

#include <functional>
#include <string>

class QVBoxLayout;

namespace helmdeck {

class Page;

// Fills the page with one section panel; the column of the panel's body
// (its widget is the parent of the page's widgets).
QVBoxLayout* filling_panel_column(Page& page, int spacing);

// Runs `action`; true when it ended without a failure. `what` names the
// action in the run log ("Settings: saving").
bool run_page_action(Page& page, const std::string& what, const std::function<void()>& action);

}  // namespace helmdeck
