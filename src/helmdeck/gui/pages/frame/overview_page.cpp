/*
 * Lays out a guided start: numbered step rows made from one table of translation keys, a status
 * line, and a button that opens the bugs page. Button clicks go through run(), which catches
 * failures, and end in a hub service that shows a page or starts the online check. build() creates
 * the status label empty; on_show() fills it, reading the last summary anew each time, so the
 * figures follow a check made since the page was built.
 */
#include "helmdeck/gui/pages/frame/overview_page.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {

namespace {

// One row of the guide. The members are translation keys, not display texts; build() looks them up
// in the current language.
struct Step {
    const char* title;
    const char* description;
    const char* button;
};
// The order is tied to the switch in step(): entry i gets the button that calls step(i). Moving an
// entry means moving its case as well, and the length must match the steps_ array.
constexpr std::array<Step, 4> STEPS = {{
    {"ov.s1_t", "ov.s1_d", "ov.s1_btn"},
    {"ov.s2_t", "ov.s2_d", "ov.s2_btn"},
    {"ov.s3_t", "ov.s3_d", "ov.s3_btn"},
    {"ov.s4_t", "ov.s4_d", "ov.s4_btn"},
}};

// A missing or null count is shown as 0. The presence test comes before the subscript, because a
// const object cannot add a missing key.
Json member_or_zero(const Json& summary, const char* key) {
    if (!summary.contains(key) || summary[key].is_null()) return 0;
    return summary[key];
}

}  // namespace

std::string overview_status_text(const Json& summary, const Translator& tr) {
    // Something that is not an object is treated like an empty summary: no check has been made.
    if (!summary.is_object() || summary.empty()) return tr.tr("ov.status_none");
    // A summary without a time still gets its full line, with a dash in place of the stamp.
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
    // The steps are taller than a small window: the panel's body scrolls.
    QVBoxLayout* panel_column = filling_panel_column(*this, 0);
    // The widgets below are children of the scrolled body, not of the panel, so that they move
    // with it.
    QWidget* body = scrolling_body(*panel_column, "overview", 1);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const QFont button_font = theme().qfont(FontRole::nav);

    auto* head = new QLabel(qtr(tr, "ov.head"), body);
    theme().style_label(*head, FontRole::title, color(ColorRole::gold));
    column->addWidget(head);
    FittedLabel* intro = fitted_label(body, theme(), FontRole::body, ColorRole::text, qtr(tr, "ov.intro"));
    intro->setMaximumWidth(860);
    column->addWidget(intro);

    for (std::size_t i = 0; i < STEPS.size(); ++i) {
        // Each step on the panel colour with a one-pixel border outline.
        auto* row = new QFrame(body);
        row->setObjectName("overview_step");
        // The rule is bound to the object name. A plain QFrame rule would also reach the labels
        // inside the row, since QLabel derives from QFrame, and draw a border round each of them.
        row->setStyleSheet(QStringLiteral("QFrame#overview_step { background: %1; border: 1px solid %2; }")
                               .arg(color_name(ColorRole::panel), color_name(ColorRole::border)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        auto* texts = new QVBoxLayout();
        // Numbers shown to the user start at 1: index 0 gives "1. " and the title.
        auto* step_title = new QLabel(QStringLiteral("%1. %2").arg(i + 1).arg(qtr(tr, STEPS[i].title)), row);
        theme().style_label(*step_title, FontRole::heading, color(ColorRole::gold));
        texts->addWidget(step_title, 0, Qt::AlignLeft);
        // Wraps at 500 at most, narrower where the window gives less room;
        // the label asks for the height its lines need at the width it gets.
        FittedLabel* description =
            fitted_label(row, theme(), FontRole::body, ColorRole::text, qtr(tr, STEPS[i].description));
        description->setMaximumWidth(500);
        texts->addWidget(description);
        // The texts keep to the left; the room between them and the button stays empty.
        line->addLayout(texts, 1);
        const QString caption = qtr(tr, STEPS[i].button);
        // `i` is captured by value because the click comes long after the loop has ended.
        steps_[i] = new ThemedButton(row, theme(), caption, [this, i] { step(i); },
                                     caption_fit_width(button_font, caption, 240), 46);
        line->addWidget(steps_[i], 0, Qt::AlignVCenter);
        column->addWidget(row);
    }

    // Created without text; on_show() sets it.
    status_ = fitted_label(body, theme(), FontRole::body, ColorRole::text_dim);
    status_->setMaximumWidth(900);
    column->addWidget(status_);

    auto* last = new QHBoxLayout();
    const QString bugs_caption = qtr(tr, "ov.bugs");
    // The page is opened inside run(), so a failure while showing it is reported instead of
    // escaping from the click.
    bugs_ = new ThemedButton(body, theme(), bugs_caption, [this] {
        run("Overview: opening bugs", [this] { services_.show_page("bugs"); });
    }, caption_fit_width(button_font, bugs_caption, 202), 40);
    last->addWidget(bugs_);
    FittedLabel* hint = fitted_label(body, theme(), FontRole::small, ColorRole::text_dim, qtr(tr, "ov.adv_hint"));
    hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    last->addWidget(hint, 1);
    column->addLayout(last);
    // The trailing stretch takes the spare height, so the rows stay together at the top of a tall
    // window.
    column->addStretch(1);
}

// Runs the action of one step, counted from 0. The run log gets the number the user sees: index 1
// is logged as "Overview: step 2".
void OverviewPage::step(std::size_t index) {
    run("Overview: step " + std::to_string(index + 1), [&] {
        // show_page has to be set for the page to work, while start_online_check may be left
        // empty, and then its step does nothing. The last step is the default case.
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
    // Without an online_summary service the object stays empty, which leads to the text for no
    // check.
    Json summary = Json::object();
    // Failures are caught here rather than through run(): an unreadable summary is a state the
    // status line can show, so it needs no error dialog on each visit.
    try {
        if (services_.online_summary) summary = services_.online_summary();
    } catch (...) {
        // A summary that cannot be read is not shown as no check at all: its
        // figures are unknown ("?"), as the home page shows them.
        status_->set_fitted_text(qtr(translator(), "ov.status_line",
                             {{"stamp", "—"}, {"src", "?"}, {"found", "?"}, {"review", "?"}}));
        // Leaving here matters: `summary` is still the empty object, and the line below would
        // overwrite the unknown figures with the text for no check.
        return;
    }
    status_->set_fitted_text(qstr(overview_status_text(summary, translator())));
}

}  // namespace helmdeck
