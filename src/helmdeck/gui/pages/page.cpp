/*
 * Sends failures of page actions to the hub's log and an error box, and paints the page background
 * in the theme colour.
 */
#include "helmdeck/gui/pages/page.hpp"

#include <QPainter>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {

Page::Page(QWidget* parent, PageHost& app) : QWidget(parent), app_(app), theme_(app.theme()) {}

FailureOutlet Page::failure_outlet() {
    FailureOutlet outlet;
    outlet.log = [&host = app_](const std::string& line) { host.log(line); };
    outlet.dialogs = &app_.dialogs();
    outlet.title = qtr(translator(), "app.err_title");
    outlet.owner = this;
    return outlet;
}

bool Page::run(const std::string& where, const std::function<void()>& action) {
    // Starts as an empty outlet because failure_outlet() is virtual and may throw itself;
    // run_action() then still gets a usable object and the action still runs.
    FailureOutlet outlet;
    try {
        outlet = failure_outlet();
    } catch (...) {
        // Without its outlet the failure still reaches standard error.
    }
    return run_action(outlet, where, action);
}

void Page::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

}  // namespace helmdeck
