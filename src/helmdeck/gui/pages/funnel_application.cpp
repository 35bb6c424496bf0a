#include "helmdeck/gui/pages/funnel_application.hpp"

#include <QEvent>
#include <QTimer>

namespace helmdeck {

FunnelApplication::FunnelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool FunnelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        escaped(receiver, event);
        return true;  // the event counts as handled: nothing else retries it
    }
}

void FunnelApplication::escaped(QObject* receiver, QEvent* event) noexcept {
    std::string where = "event";
    std::string text = "Exception: unknown error";
    try {
        text = describe_current_failure();
        where = "event " + std::to_string(static_cast<int>(event ? event->type() : QEvent::None)) + " to " +
                (receiver ? receiver->metaObject()->className() : "nothing");
    } catch (...) {
    }
    // Logged now; the box waits until the event that failed is over (a
    // failure inside a paint must not open a window in the middle of it).
    FailureOutlet log_only = outlet_;
    log_only.show = nullptr;
    log_only.dialogs = nullptr;
    report_failure(log_only, where, text);
    if (showing_ || (!outlet_.dialogs && !outlet_.show)) return;
    try {
        showing_ = true;
        QTimer::singleShot(0, this, [this, text] {
            FailureOutlet show_only = outlet_;
            show_only.log = [](const std::string&) {};
            report_failure(show_only, {}, text);
            showing_ = false;
        });
    } catch (...) {
        showing_ = false;
    }
}

}  // namespace helmdeck
