// The self-checks behind the command-line switches, in the form the program
// has today: the stages that can run do, and each report names the stages
// that are not part of the program yet.

#include <fstream>
#include <optional>
#include <sstream>

#include <QWidget>

#include "helmdeck/app/startup.hpp"
#include "helmdeck/frame/stale_package_files.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {
namespace {

// A self-check works on the user's workspace but must leave the settings
// file as it found it: the hub saves the settings at every page switch and
// loading may migrate a stale path. The file's bytes (or its absence) are
// kept at the start and put back at the end.
class SettingsFileKeeper {
public:
    explicit SettingsFileKeeper(std::filesystem::path file) : file_(std::move(file)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_, ec)) original_ = read_file(file_);
    }
    ~SettingsFileKeeper() {
        try {
            std::error_code ec;
            if (original_) {
                if (!std::filesystem::exists(file_, ec) || read_file(file_) != *original_)
                    write_file_atomic(file_, *original_);
            } else {
                std::filesystem::remove(file_, ec);
            }
        } catch (...) {
            // The check's own report is what counts; a file that cannot be put
            // back stays as the check left it.
        }
    }
    SettingsFileKeeper(const SettingsFileKeeper&) = delete;
    SettingsFileKeeper& operator=(const SettingsFileKeeper&) = delete;

private:
    std::filesystem::path file_;
    std::optional<std::string> original_;
};

}  // namespace

int run_gui_selfcheck(const Paths& paths, const std::vector<std::string>& args, const EnvLookup& env,
                      std::ostream& out) {
    const SettingsFileKeeper keep_settings(paths.settings_path);
    std::ostringstream report;
    bool failed = false;
    try {
        QWidget window;
        HubOptions options;
        options.schedule_startup_scan = false;
        HelmdeckApp hub(&window, paths, std::move(options));
        for (std::string_view id : PAGE_IDS) {
            try {
                hub.show_page(std::string(id));
                report << "[selftest-gui] page " << id << ": ok\n";
            } catch (const std::exception& e) {
                report << "[selftest-gui] page " << id << ": FAIL " << describe_exception(e) << "\n";
                failed = true;
            }
        }
        hub.wait_idle();
        for (const std::string& arg : args) {
            if (arg.rfind("--selftest-", 0) != 0 || arg == "--selftest-gui") continue;
            if (arg == "--selftest-route" && !env("WAYLOFT_SELFTEST_ISOLATED"))
                report << "[selftest-gui] route: skipped (WAYLOFT_SELFTEST_ISOLATED is not set)\n";
            else
                report << "[selftest-gui] " << arg.substr(11) << ": skipped (scenario not part of this build)\n";
        }
    } catch (const std::exception& e) {
        report << "[selftest-gui] window: FAIL " << describe_exception(e) << "\n";
        failed = true;
    }
    report << "[selftest-gui] " << (failed ? "FAIL" : "PASS") << "\n";
    out << report.str();
    out.flush();
    try {
        std::filesystem::create_directories(paths.logs_dir);
        write_file_atomic(paths.logs_dir / "selftest_gui.log", report.str());
    } catch (const std::exception& e) {
        out << "[selftest-gui] log: FAIL " << describe_exception(e) << "\n";
        failed = true;
    }
    return failed ? 1 : 0;
}

}  // namespace helmdeck
