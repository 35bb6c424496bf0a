/*
 * Catches whatever an action throws and passes its description to a log and a display, with
 * standard error as the last resort. run_widget_action() first looks up the outlet by climbing the
 * parent chain, then run_action() runs the action and hands a failure to report_failure(). Those
 * three are noexcept, so an exception that escaped their own catch blocks would end the program.
 */
#include "helmdeck/gui/pages/action_funnel.hpp"

#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QWidget>

#include "helmdeck/gui/pages/funnel_application.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

std::string describe_current_failure() { return describe_exception(std::current_exception()); }

void report_failure(const FailureOutlet& outlet, const std::string& where, const std::string& text) noexcept {
    const std::string line = where.empty() ? text : where + ": " + text;
    try {
        if (outlet.log)
            outlet.log(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    } catch (...) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Kept apart from the log's try block, so that a failing log does not stop the failure from
    // being shown. `show` wins over the error box; with neither set, nothing is displayed.
    try {
        if (outlet.show)
            outlet.show(QString::fromStdString(text));
        else if (outlet.dialogs)
            outlet.dialogs->showerror(outlet.title, QString::fromStdString(text), outlet.owner);
    } catch (...) {
        std::fprintf(stderr, "showing a failure: %s\n", describe_current_failure().c_str());
    }
}

bool run_action(const FailureOutlet& outlet, const std::string& where, const std::function<void()>& action) noexcept {
    try {
        action();
        return true;
    } catch (...) {
        std::string text;
        // Describing the exception can itself throw, for example when memory runs out; the fixed
        // text still lets the report go on.
        try {
            text = describe_current_failure();
        } catch (...) {
            text = "Exception: unknown error";
        }
        report_failure(outlet, where, text);
        return false;
    }
}

FailureOutlet outlet_for(QWidget* widget) {
    for (QWidget* at = widget; at; at = at->parentWidget())
        if (auto* reporter = dynamic_cast<FailureReporter*>(at)) return reporter->failure_outlet();
    if (auto* app = qobject_cast<FunnelApplication*>(QCoreApplication::instance())) return app->outlet();
    return {};
}

bool run_widget_action(QWidget* widget, const std::string& where, const std::function<void()>& action) noexcept {
    FailureOutlet outlet;
    try {
        outlet = outlet_for(widget);
    } catch (...) {
        // A reporter that cannot say where to report: standard error still hears of it.
    }
    return run_action(outlet, where, action);
}

}  // namespace helmdeck
