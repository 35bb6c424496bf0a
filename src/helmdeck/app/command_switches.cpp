/*
 * Works out from the arguments and the environment alone what must be known before the toolkit
 * starts. missing_display() asks chosen_platform() for the platform, then compares what that
 * platform needs with the display variables. No state is kept, and the environment is read only
 * through the EnvLookup passed in, so a caller can supply its own values.
 */
#include "helmdeck/app/command_switches.hpp"

#include <algorithm>
#include <string_view>

namespace helmdeck {

namespace {

// A variable set to an empty text counts as unset, and an empty lookup function gives none instead
// of being called.
std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
    std::optional<std::string> value = env ? env(name) : std::nullopt;
    if (value && value->empty()) value.reset();
    return value;
}

// The platform the toolkit will load: "-platform NAME" (or "-platform=NAME"), else the variable.
std::optional<std::string> chosen_platform(const std::vector<std::string>& args, const EnvLookup& env) {
    // The first match wins. A "-platform" that ends the list has no value to take, so the search
    // goes on and falls back to the variable.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "-platform" || arg == "--platform") && i + 1 < args.size()) return args[i + 1];
        for (std::string_view prefix : {"-platform=", "--platform="})
            if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
    }
    return non_empty(env, "QT_QPA_PLATFORM");
}

}  // namespace

std::string helmdeck_help_text() {
    return "Usage: helmdeck [SWITCH]\n"
           "Wayloft Helmdeck: the quest database and route planner of the Wayloft addon.\n"
           "\n"
           "Switches:\n"
           "  --help, -h          print this text and exit\n"
           "  --selftest          run the headless self-check and exit (0 when nothing failed)\n"
           "  --selftest-gui      build every page offscreen as a self-check and exit\n"
           "  -platform NAME      the window platform (for example offscreen)\n"
           "\n"
           "Environment:\n"
           "  HELMDECK_WORKSPACE  the workspace folder\n"
           "  WAYLOFT_REPO        the addon repository\n"
           "  WAYLOFT_WOW_CACHE   the game's cache folder\n"
           "  QT_QPA_PLATFORM     the window platform; offscreen runs without a display\n";
}

bool asks_for_help(const std::vector<std::string>& args) {
    return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::optional<std::string> missing_display(const std::vector<std::string>& args, const EnvLookup& env) {
#ifdef _WIN32
    (void)args;
    (void)env;
    return std::nullopt;  // the desktop is always there
#else
    const std::optional<std::string> platform = chosen_platform(args, env);
    const bool x11 = non_empty(env, "DISPLAY").has_value();
    const bool wayland = non_empty(env, "WAYLAND_DISPLAY").has_value();
    const std::string hint = "; set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without a window";
    if (!platform) {
        if (x11 || wayland) return std::nullopt;
        return "helmdeck: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" + hint;
    }
    const std::string name = platform->substr(0, platform->find(':'));  // "xcb:option=..." names xcb
    if (name == "xcb" && !x11) return "helmdeck: no display for the xcb platform (DISPLAY is not set)" + hint;
    // The prefix test also covers names such as "wayland-egl". For example, "wayland-egl" with
    // only DISPLAY set gives the message, while "offscreen" passes both tests and needs nothing.
    if (name.rfind("wayland", 0) == 0 && !wayland)
        return "helmdeck: no display for the " + name + " platform (WAYLAND_DISPLAY is not set)" + hint;
    return std::nullopt;
#endif
}

}  // namespace helmdeck
