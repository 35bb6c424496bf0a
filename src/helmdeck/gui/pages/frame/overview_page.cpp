#include "helmdeck/gui/pages/frame/overview_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

struct Step {
    const char* title;
    const char* description;
    const char* button;
};
constexpr std::array<Step, 4> STEPS = {{
    {"ov.s1_t", "ov.s1_d", "ov.s1_btn"},
    {"ov.s2_t", "ov.s2_d", "ov.s2_btn"},
    {"ov.s3_t", "ov.s3_d", "ov.s3_btn"},
    {"ov.s4_t", "ov.s4_d", "ov.s4_btn"},
}};

Json member_or_zero(const Json& summary, const char* key) {
    if (!summary.contains(key) || summary[key].is_null()) return 0;
    return summary[key];
}

}  // namespace

std::string overview_status_text(const Json& summary, const Translator& tr) {
    if (!summary.is_object() || summary.empty()) return tr.tr("ov.status_none");
    std::string stamp = summary.contains("generatedAt") ? value_text(summary["generatedAt"]) : std::string();
    if (stamp.empty()) stamp = "—";
    return tr.tr("ov.status_line", {{"stamp", stamp},
                                    {"src", member_or_zero(summary, "providersWithUsableRecords")},
                                    {"found", member_or_zero(summary, "newToWayloftUnique")},
                                    {"review", member_or_zero(summary, "needsReviewNewQuests")}});
}

OverviewPage::OverviewPage(QWidget* parent, PageHost& app, OverviewServices services)
    : Page(parent, app), services_(std::move(services)) {}

QString OverviewPage::title() const { return {}; }

void OverviewPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* column = filling_panel_column(*this, 10);
    QWidget* body = column->parentWidget();
    const QFont button_font = theme().qfont(FontRole::nav);

    auto* head = new QLabel(qtr(tr, "ov.head"), body);
    theme().style_label(*head, FontRole::title, color(ColorRole::gold));
    column->addWidget(head);
    auto* intro = new QLabel(qtr(tr, "ov.intro"), body);
    theme().style_label(*intro, FontRole::body, color(ColorRole::text));
    intro->setWordWrap(true);
    intro->setMaximumWidth(860);
    column->addWidget(intro);

    for (std::size_t i = 0; i < STEPS.size(); ++i) {
        // Each step on the panel colour with a one-pixel border outline.
        auto* row = new QFrame(body);
        row->setObjectName("overview_step");
        row->setStyleSheet(QStringLiteral("QFrame#overview_step { background: %1; border: 1px solid %2; }")
                               .arg(color_name(ColorRole::panel), color_name(ColorRole::border)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        auto* texts = new QVBoxLayout();
        auto* step_title = new QLabel(QStringLiteral("%1. %2").arg(i + 1).arg(qtr(tr, STEPS[i].title)), row);
        theme().style_label(*step_title, FontRole::heading, color(ColorRole::gold));
        texts->addWidget(step_title, 0, Qt::AlignLeft);
        auto* description = new QLabel(qtr(tr, STEPS[i].description), row);
        theme().style_label(*description, FontRole::body, color(ColorRole::text));
        description->setWordWrap(true);
        description->setFixedWidth(500);  // wraps at 500 whatever the row gives
        // No alignment: an aligned wrapped label gets the height of its
        // preferred width, not of the width it is given, and loses lines.
        texts->addWidget(description);
        // The texts keep to the left; the room between them and the button stays empty.
        line->addLayout(texts);
        line->addStretch(1);
        const QString caption = qtr(tr, STEPS[i].button);
        steps_[i] = new ThemedButton(row, theme(), caption, [this, i] { step(i); },
                                     caption_fit_width(button_font, caption, 240), 46);
        line->addWidget(steps_[i], 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    status_ = new QLabel(body);
    theme().style_label(*status_, FontRole::body, color(ColorRole::text_dim));
    status_->setWordWrap(true);
    status_->setMaximumWidth(900);
    column->addWidget(status_);

    auto* last = new QHBoxLayout();
    const QString bugs_caption = qtr(tr, "ov.bugs");
    bugs_ = new ThemedButton(body, theme(), bugs_caption, [this] {
        run("Overview: opening bugs", [this] { services_.show_page("bugs"); });
    }, caption_fit_width(button_font, bugs_caption, 202), 40);
    last->addWidget(bugs_);
    auto* hint = new QLabel(qtr(tr, "ov.adv_hint"), body);
    theme().style_label(*hint, FontRole::small, color(ColorRole::text_dim));
    last->addWidget(hint);
    last->addStretch(1);
    column->addLayout(last);
    column->addStretch(1);
}

void OverviewPage::step(std::size_t index) {
    run("Overview: step " + std::to_string(index + 1), [&] {
        switch (index) {
            case 0: services_.show_page("routeeditor"); break;
            case 1:
                if (services_.start_online_check) services_.start_online_check();
                break;
            case 2: services_.show_page("newquests"); break;
            default: services_.show_page("routes"); break;
        }
    });
}

void OverviewPage::on_show() {
    Json summary = Json::object();
    try {
        if (services_.online_summary) summary = services_.online_summary();
    } catch (...) {
        // A summary that cannot be read is not shown as no check at all: its
        // figures are unknown ("?"), as the home page shows them.
        status_->setText(qtr(translator(), "ov.status_line",
                             {{"stamp", "—"}, {"src", "?"}, {"found", "?"}, {"review", "?"}}));
        return;
    }
    status_->setText(qstr(overview_status_text(summary, translator())));
}

}  // namespace helmdeck
