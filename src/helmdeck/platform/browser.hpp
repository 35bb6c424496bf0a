#pragma once
// Opening an address in the user's web browser. On Linux: xdg-open, started
// by absolute path and not waited for.

#include <filesystem>
#include <functional>
#include <string>

#include "helmdeck/platform/process.hpp"

namespace helmdeck {

class BrowserOpener {
public:
    virtual ~BrowserOpener() = default;
    // True when the browser was asked to open the address. Only "http://",
    // "https://" and "file://" addresses are opened; anything else is refused
    // with false (an address is never passed on as an option or a command).
    virtual bool open(const std::string& url) = 0;
};

// Whether open() accepts the address.
bool is_openable_url(const std::string& url);

class XdgBrowserOpener : public BrowserOpener {
public:
    // `xdg_open` empty: looked up in /usr/bin, /usr/local/bin and /bin.
    explicit XdgBrowserOpener(ProcessRunner& runner, std::filesystem::path xdg_open = {});
    bool open(const std::string& url) override;

private:
    ProcessRunner& runner_;
    std::filesystem::path program_;
};

// The system's browser (xdg-open here) as a function: true when it was asked
// to open the address.
std::function<bool(const std::string& url)> system_browser();

}  // namespace helmdeck
