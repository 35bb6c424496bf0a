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

int run_headless_selfcheck(const Paths& paths, std::ostream& out) {
    const SettingsFileKeeper keep_settings(paths.settings_path);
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

}  // namespace helmdeck
