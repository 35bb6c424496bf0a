#pragma once
// The one way the window runs an action that may fail: a button command, a
// slot, a timer callback, a page refresh. A failure of any kind (a standard
// exception or anything else thrown) is caught, written to the run log as
// "where: TypeName: message" and shown to the user; it never crosses the
// event loop.
//
// Widgets that run callbacks of a page (buttons, tables) find their outlet
// by walking up from themselves to the nearest `FailureReporter` (every page
// is one); a widget outside any reporter falls back to the application's
// own outlet (`FunnelApplication`, set once the window is up) and, without
// that, to the program's standard error.

#include <functional>
#include <string>
#include <utility>

#include <QPointer>
#include <QString>
#include <QWidget>

namespace helmdeck {

class Dialogs;

// Where the failure of an action is told.
struct FailureOutlet {
    // Appends a line to the run log.
    std::function<void(const std::string& line)> log;
    // The error box: its heading, and the widget it opens over.
    Dialogs* dialogs = nullptr;
    QString title;
    QPointer<QWidget> owner;
    // Shows the failure's text in the caller's own place (a status line)
    // instead of the error box.
    std::function<void(const QString& text)> show;
};

// "TypeName: message" of the exception being handled (call inside a catch);
// anything not derived from std::exception reads "Exception: unknown error".
std::string describe_current_failure();

// Tells a failure: logs "where: text" and shows `text`. A failing log or
// box is swallowed (written to standard error).
void report_failure(const FailureOutlet& outlet, const std::string& where, const std::string& text) noexcept;

// Runs `action`; a failure is reported through `outlet` and goes no further.
// True when the action completed.
bool run_action(const FailureOutlet& outlet, const std::string& where, const std::function<void()>& action) noexcept;

// What reports the failures of actions run inside it (pages, dialogs with
// their own log).
class FailureReporter {
public:
    virtual FailureOutlet failure_outlet() = 0;

protected:
    ~FailureReporter() = default;
};

// The outlet of the nearest reporter from `widget` up; else the
// application's; else one that writes to standard error only.
FailureOutlet outlet_for(QWidget* widget);

// Runs an action of `widget` through the outlet that outlet_for() finds.
bool run_widget_action(QWidget* widget, const std::string& where, const std::function<void()>& action) noexcept;

}  // namespace helmdeck
