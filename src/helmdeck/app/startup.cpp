#include "helmdeck/app/startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include "helmdeck/app/command_switches.hpp"
#include "helmdeck/app/read_ahead.hpp"
#include "helmdeck/app/selftest_gui/selftest_gui.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/gui/pages/funnel_application.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/frame/version.hpp"
#include "helmdeck/selfcheck/selftest.hpp"

namespace helmdeck {

bool stderr_is_open() { return ::fcntl(STDERR_FILENO, F_GETFD) != -1 || errno != EBADF; }

bool redirect_stderr(const std::filesystem::path& logs_dir) {
    std::error_code ec;
    std::filesystem::create_directories(logs_dir, ec);
    if (ec) return false;
    const std::string file = (logs_dir / "helmdeck_stderr.log").string();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    if (fd != STDERR_FILENO) {
        if (::dup2(fd, STDERR_FILENO) < 0) {
            ::close(fd);
            return false;
        }
        ::close(fd);
    }
    std::clearerr(stderr);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);  // flushed at every line end
    std::cerr.clear();
    return true;
}

QString fatal_box_text(const std::string& message) {
    return QString("Fatal startup error:\n") + QString::fromStdString(message) +
           "\n\nDetails: logs/helmdeck_stderr.log";
}

namespace {

bool has_switch(const std::vector<std::string>& args, const char* name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

void plain_error_box(const QString& title, const QString& text) { QMessageBox::critical(nullptr, title, text); }

}  // namespace

StartupOutcome run_helmdeck(int& argc, char** argv, StartupSeams seams) {
    std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    std::ostream& out = seams.out ? *seams.out : std::cout;

    // 1-2. The self-check switches, headless first.
    // The headless check runs before any part of the toolkit exists.
    if (has_switch(args, "--selftest")) return {_selftest(seams.env, out), false};
    if (has_switch(args, "--selftest-gui")) {
        std::unique_ptr<QApplication> owned;
        if (!QCoreApplication::instance()) Theme::make_root_dpi_aware();
        if (!QCoreApplication::instance()) owned = std::make_unique<QApplication>(argc, argv);
        SelftestGuiInputs inputs{Paths::from_environment(seams.env), args, seams.env, seams.hub_options, &out};
        return {_selftest_gui(inputs), false};
    }

    // The switches, and one line instead of the toolkit's abort when no
    // window can be shown (judged over the environment the toolkit reads).
    if (asks_for_help(args)) return {(out << helmdeck_help_text()).good() ? 0 : 1, false};
    if (!QCoreApplication::instance())
        if (const std::optional<std::string> why = missing_display(args, process_environment())) {
            (seams.err ? *seams.err : std::cerr) << *why << '\n';
            return {1, false};
        }

    // 3-4. Display scaling, then the error stream of a process without a console.
    if (!QCoreApplication::instance()) Theme::make_root_dpi_aware();
    const Paths paths = Paths::from_environment(seams.env);
    if (!stderr_is_open()) redirect_stderr(paths.logs_dir);

    // The program's own services, and what the first pages read of them
    // read ahead while the toolkit starts (a failure here is met again and
    // reported below).
    std::optional<HubServices> services;
    std::unique_ptr<ReadAhead> read_ahead;
    if (!seams.hub_options) {
        try {
            services = program_services(paths);
            read_ahead = std::make_unique<ReadAhead>(*services);
        } catch (...) {
            services.reset();
        }
    }

    std::unique_ptr<QApplication> owned;
    if (!QCoreApplication::instance()) owned = std::make_unique<FunnelApplication>(argc, argv);
    // The last resort of the failure funnel, when the application is the program's own.
    auto* funnel = qobject_cast<FunnelApplication*>(QCoreApplication::instance());

    // 5. The window, its hub and the event loop.
    StartupOutcome outcome;
    try {
        auto window = std::make_unique<QWidget>();
        HubOptions options;
        if (seams.hub_options)
            options = seams.hub_options();
        else
            options.services = services ? std::move(*services) : program_services(paths);
        HelmdeckApp* hub = new HelmdeckApp(window.get(), paths, std::move(options));
        if (read_ahead) read_ahead->game_data(hub->game_data_shared());
        if (funnel) {
            FailureOutlet outlet = hub->failure_outlet();
            outlet.owner = nullptr;  // the error box opens over the main window
            funnel->set_outlet(std::move(outlet));
        }
        window->show();
        if (seams.after_start) seams.after_start(*hub);
        if (window->isVisible()) QApplication::exec();
        read_ahead.reset();
        outcome.worker_running = hub->busy();
        if (funnel) funnel->clear_outlet();
        window.reset();  // the hub is the window's child and goes with it
        outcome.code = 0;
    } catch (...) {
        if (funnel) funnel->clear_outlet();  // the hub is gone
        // 6. The trace on standard error, the plain box, exit code 1.
        const std::exception_ptr error = std::current_exception();
        std::string message;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown error";
        }
        if (stderr_is_open()) std::cerr << "Fatal startup error\n" << describe_exception(error) << std::endl;
        try {
            (seams.fatal_box ? seams.fatal_box : plain_error_box)(QString::fromUtf8(APP_NAME), fatal_box_text(message));
        } catch (...) {
        }
        outcome.code = 1;
    }
    return outcome;
}

}  // namespace helmdeck
