#include "helmdeck/gui/pages/frame/page_parts.hpp"

#include <QVBoxLayout>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

QVBoxLayout* filling_panel_column(Page& page, int spacing) {
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(16, 14, 16, 14);
    auto* panel = new SectionPanel(&page, page.theme());
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

bool run_page_action(Page& page, const std::string& what, const std::function<void()>& action) {
    std::string text;
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        text = describe_exception(error);
    } catch (...) {
        text = "unknown failure";
    }
    try {
        page.log(what + ": " + text);
        page.app().dialogs().showerror(qtr(page.translator(), "app.err_title"), qstr(text), &page);
    } catch (...) {
        // Reporting the failure failed too; nothing more can be done here.
    }
    return false;
}

}  // namespace helmdeck
