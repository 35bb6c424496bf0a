#include "helmdeck/gui/pages/frame/page_parts.hpp"

#include <QVBoxLayout>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"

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

}  // namespace helmdeck
