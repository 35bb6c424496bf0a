// x11-close-run: starts a program under the current X display, waits for its
// top-level window of the given title to be mapped, asks it to close the way
// a window manager does (a WM_DELETE_WINDOW client message), and exits with
// the program's own exit code (128 + the signal when a signal ended it).
//
//   x11-close-run [--title TEXT] [--timeout-ms N] [--settle-ms N] -- PROGRAM [ARGS...]
//
// Every wait is bounded: a window that never appears or a program that does
// not end after the close request is killed, and the tool exits 124 with one
// line on standard error naming what it waited for.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::optional<std::string> window_title(Display* display, Window window) {
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
        const Atom atom = XInternAtom(display, property, True);
        if (atom == None) continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, atom, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            std::string text(reinterpret_cast<char*>(data), items * static_cast<unsigned long>(format / 8));
            XFree(data);
            return text;
        }
    }
    return std::nullopt;
}

// A mapped top-level window (a child of the root, or one level below it
// when a window manager reparents) whose title is `title`.
std::optional<Window> find_window(Display* display, const std::string& title) {
    const Window root = DefaultRootWindow(display);
    Window root_out = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root_out, &parent, &children, &count)) return std::nullopt;
    std::vector<Window> candidates(children, children + count);
    if (children) XFree(children);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Window w = candidates[i];
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable) continue;
        if (window_title(display, w) == title) return w;
        Window* inner = nullptr;
        unsigned int inner_count = 0;
        if (XQueryTree(display, w, &root_out, &parent, &inner, &inner_count) && inner) {
            for (unsigned int k = 0; k < inner_count; ++k)
                if (window_title(display, inner[k]) == title) {
                    const Window found = inner[k];
                    XFree(inner);
                    return found;
                }
            XFree(inner);
        }
    }
    return std::nullopt;
}

void send_close_request(Display* display, Window window) {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

int exit_code_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 125;
}

// The child's exit code once it ends within the time, else none.
std::optional<int> wait_child(pid_t child, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return exit_code_of(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

int give_up(pid_t child, const std::string& what) {
    std::fprintf(stderr, "x11-close-run: %s\n", what.c_str());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return 124;
}

int usage(const char* problem) {
    std::fprintf(stderr,
                 "x11-close-run: %s\nusage: x11-close-run [--title TEXT] [--timeout-ms N] [--settle-ms N] -- PROGRAM "
                 "[ARGS...]\n",
                 problem);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string title = "Wayloft Helmdeck";
    long timeout_ms = 60000, settle_ms = 500;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string word = argv[at];
        if (word == "--") {
            ++at;
            break;
        }
        if (at + 1 >= argc) return usage(("option " + word + " needs a value").c_str());
        const char* value = argv[++at];
        char* end = nullptr;
        if (word == "--title") title = value;
        else if (word == "--timeout-ms") timeout_ms = std::strtol(value, &end, 10);
        else if (word == "--settle-ms") settle_ms = std::strtol(value, &end, 10);
        else return usage(("unknown option " + word).c_str());
        if (end && *end) return usage(("not a number: " + std::string(value)).c_str());
    }
    if (at >= argc) return usage("no program given");

    Display* display = XOpenDisplay(nullptr);
    if (!display) return usage("cannot open the X display");

    const pid_t child = ::fork();
    if (child < 0) return usage("cannot start the program");
    if (child == 0) {
        ::execv(argv[at], argv + at);
        std::perror("x11-close-run: exec");
        std::_Exit(127);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::optional<Window> window;
    while (!window && Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "x11-close-run: the program ended before its window appeared\n");
            return exit_code_of(status);
        }
        window = find_window(display, title);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window) return give_up(child, "no window titled \"" + title + "\" appeared in time");
    // Lets the program reach its event loop before the close request arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
    send_close_request(display, *window);
    const auto code = wait_child(child, deadline);
    XCloseDisplay(display);
    if (!code) return give_up(child, "the program did not end after the close request");
    return *code;
}
