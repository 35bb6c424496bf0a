/*
 * Hands an address to the desktop's xdg-open as a detached process. An address must first pass
 * is_openable_url, and the program path is settled once, when the opener is built. Each failure
 * along the way comes back as false, not as an exception for a refused address or a failed start.
 */
#include "helmdeck/platform/browser.hpp"

#include <memory>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

bool starts_with_ci(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        const char c = text[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != prefix[i]) return false;
    }
    return true;
}

fs::path find_xdg_open() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const fs::path candidate = fs::path(dir) / "xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

}  // namespace

bool is_openable_url(const std::string& url) {
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return starts_with_ci(url, "https://") || starts_with_ci(url, "http://") || starts_with_ci(url, "file://");
}

XdgBrowserOpener::XdgBrowserOpener(ProcessRunner& runner, fs::path xdg_open)
    : runner_(runner), program_(xdg_open.empty() ? find_xdg_open() : std::move(xdg_open)) {}

bool XdgBrowserOpener::open(const std::string& url) {
    // An empty program_ means that the lookup in the constructor found nothing; it is not repeated
    // here.
    if (!is_openable_url(url) || program_.empty()) return false;
    ProcessRequest request;
    request.program = program_;
    request.args = {url};
    try {
        runner_.spawn_detached(request);
    } catch (const ProcessError&) {
        return false;
    }
    return true;
}

std::function<bool(const std::string& url)> system_browser() {
    auto processes = std::make_shared<SystemProcessRunner>();
    auto opener = std::make_shared<XdgBrowserOpener>(*processes);
    // The opener holds only a reference to the runner, so the function captures both to keep the
    // runner alive as long as any copy of it exists.
    return [processes, opener](const std::string& url) { return opener->open(url); };
}

}  // namespace helmdeck
