#pragma once
// Runs a page action so that no failure ends the program or goes unseen:
// a failure is written to the run log and shown in the error dialog.

#include <functional>
#include <string>

namespace helmdeck {

class Page;

// Runs `action`; true when it ended without a failure. `what` names the
// action in the run log ("Settings: saving").
bool run_page_action(Page& page, const std::string& what, const std::function<void()>& action);

}  // namespace helmdeck
