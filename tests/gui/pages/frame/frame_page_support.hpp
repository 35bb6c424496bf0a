#pragma once
// Shared by the frame pages' tests: waiting for the hub to route an
// operation, and reading what landed in the settings file.

#include <string>

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "helmdeck/app/helmdeck_app.hpp"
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

inline Json settings_on_disk(const Paths& paths) { return Json::parse(read_file(paths.settings_path)); }

}  // namespace helmdeck::framepages_test
