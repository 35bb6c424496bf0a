/*
 * Builds a page of three centred labels, title, heading and note, in one section panel. A derived
 * page changes the texts through title() and note(); an empty return falls back to the translated
 * defaults.
 */
#include "helmdeck/gui/pages/dev/dev_page.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {

void DevPage::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* panel = new SectionPanel(this, theme());
    layout->addWidget(panel);

    auto* column = new QVBoxLayout(panel->body());
    column->setSpacing(10);
    // Equal stretches above and below the labels keep the block in the vertical middle.
    column->addStretch(1);
    const QString dev = qtr(translator(), "page.dev");
    title_label_ = new QLabel(title().isEmpty() ? dev : title(), panel->body());
    theme().style_label(*title_label_, FontRole::title, color(ColorRole::gold));
    heading_label_ = new QLabel(dev, panel->body());
    theme().style_label(*heading_label_, FontRole::heading, color(ColorRole::warn));
    note_label_ = new QLabel(note().isEmpty() ? qtr(translator(), "page.dev_note") : note(), panel->body());
    theme().style_label(*note_label_, FontRole::body, color(ColorRole::text_dim));
    note_label_->setWordWrap(true);
    // The fixed width gives the wrapped note a line length of its own, whatever the width of the
    // window.
    note_label_->setFixedWidth(460);
    note_label_->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {title_label_, heading_label_, note_label_}) {
        if (label != note_label_) label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

}  // namespace helmdeck
