#pragma once
// Shared by the frame pages' tests: a window whose hub takes the test's
// own options, waiting for the hub to route an operation, and reading what
// landed in the settings file.

#include <string>

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck::framepages_test {

// Waits (at most a minute) until the hub has routed operation `name`, and
// checks that it succeeded (or, with `ok` false, that it failed).
inline ::testing::AssertionResult wait_routed(QSignalSpy& routed, const std::string& name, bool ok = true) {
    for (int waited = 0; waited < 120; ++waited) {
        for (const QList<QVariant>& signal : routed)
            if (signal.at(0).toString().toStdString() == name) {
                QCoreApplication::processEvents();
                if (signal.at(1).toBool() == ok) return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << name << (ok ? " failed" : " succeeded");
            }
        routed.wait(500);
    }
    return ::testing::AssertionFailure() << name << " was not routed within a minute";
}

// The window with its hub over `paths`, in the given language and mode,
// with the test's services and pages.
struct OptionsWindow {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    HelmdeckApp* hub = nullptr;

    OptionsWindow(const Paths& paths, const std::string& language, HubOptions options, bool easy = false) {
        {
            Settings settings(paths);
            settings.set("language", language);
            settings.set("easy_mode", easy);
            settings.save();
        }
        options.schedule_startup_scan = false;
        hub = new HelmdeckApp(root.get(), paths, std::move(options));
        root->resize(1400, 880);
        root->show();
        QCoreApplication::processEvents();
    }
    ~OptionsWindow() {
        if (hub) hub->runner().wait_idle();
        root.reset();
    }
    template <typename P>
    P& show(const std::string& page_id) {
        hub->show_page(page_id);
        QCoreApplication::processEvents();
        auto* page = dynamic_cast<P*>(hub->built_page(page_id));
        if (!page) throw std::runtime_error("page " + page_id + " is not of the expected class");
        return *page;
    }
};

inline Json settings_on_disk(const Paths& paths) { return Json::parse(read_file(paths.settings_path)); }

}  // namespace helmdeck::framepages_test
