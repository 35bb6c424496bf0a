#pragma once
// Shared by the GUI test folders: include as "helpers/qt_app.hpp" in the
// test files of one executable. The one QApplication of the test program is
// made before the first test and destroyed after the last, before static
// destructors run (Qt's own statics must outlive it); offscreen unless the
// environment names another platform.

#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "helpers/bounded_wait.hpp"

namespace helmdeck::testing_qt {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        application_ = std::make_unique<QApplication>(argc_, argv_);
        // Tests open and close many windows; the program must not end with one.
        application_->setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { application_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "helmdeck_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

// Registered once per program, however many files include this header.
inline ::testing::Environment* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

inline QApplication& app() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// Processes the window's events until `done()` holds or `limit` has passed
// (wait_until of bounded_wait.hpp); whether it held.
template <typename Done>
[[nodiscard]] bool wait_for_events(Done done, std::chrono::milliseconds limit = WAIT_LIMIT) {
    return wait_until(done, limit, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

}  // namespace helmdeck::testing_qt
