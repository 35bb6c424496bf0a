#pragma once
// What the program says before the toolkit starts: the "--help" text, and
// whether a window can be shown at all (without a display the toolkit would
// abort the process with a trace instead of a sentence).

#include <optional>
#include <string>
#include <vector>

#include "helmdeck/platform/environment.hpp"

namespace helmdeck {

// The program's switches and the environment it reads, one per line.
std::string helmdeck_help_text();

// Whether `args` (the arguments after the program name) ask for the help.
bool asks_for_help(const std::vector<std::string>& args);

// One line saying why no window can be shown (no display and no platform
// that needs none), or none when the toolkit can start. The platform is the
// "-platform NAME" argument, else QT_QPA_PLATFORM; "xcb" needs DISPLAY,
// "wayland" WAYLAND_DISPLAY, an unnamed one either of them, and the others
// ("offscreen", "minimal", "vnc", ...) nothing.
std::optional<std::string> missing_display(const std::vector<std::string>& args, const EnvLookup& env);

}  // namespace helmdeck
