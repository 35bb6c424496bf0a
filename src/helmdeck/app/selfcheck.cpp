// The self-checks behind the command-line switches, in the form the program
// has today: the stages that can run do, and each report names the stages
// that are not part of the program yet.

#include <fstream>
#include <sstream>

#include <QWidget>

#include "helmdeck/app/startup.hpp"
#include "helmdeck/frame/stale_package_files.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/gui/theme/theme.hpp"

namespace helmdeck {

int run_headless_selfcheck(const Paths& paths, std::ostream& out) {
    bool failed = false;
    try {
        Settings settings(paths);
        out << "[selftest] config: ok (" << paths.settings_path.string() << ")\n";
    } catch (const std::exception& e) {
        out << "[selftest] config: FAIL " << describe_exception(e) << "\n";
        return 1;
    }
    try {
        const std::vector<std::string> stale = scan_self(paths);
        out << "[selftest] stale package files: " << stale.size() << " found\n";
        for (const std::string& file : stale) out << "[selftest]   " << file << "\n";
    } catch (const std::exception& e) {
        out << "[selftest] stale package files: FAIL " << describe_exception(e) << "\n";
        failed = true;
    }
    out << "[selftest] skipped: the route maintenance and release stages are not part of this build\n";
    out << "[selftest] " << (failed ? "FAIL" : "PASS") << "\n";
    out.flush();
    return failed ? 1 : 0;
}

int run_gui_selfcheck(const Paths& paths, const std::vector<std::string>& args, const EnvLookup& env,
                      std::ostream& out) {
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
        hub.runner().wait_idle();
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
