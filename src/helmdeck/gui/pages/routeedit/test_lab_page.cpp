/*
 * Offers the buttons that start a validation or the regression suite and shows the values these
 * runs produce. The page computes nothing itself: a click only calls a service function, and the
 * results come in separately through show_validation and show_suite. Showing the page refills the
 * validation side from the last stored value but leaves the suite table as it is. build() has to
 * run before any of the show methods, which use its widgets without null checks.
 */
#include "helmdeck/gui/pages/routeedit/test_lab_page.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/flow_layout.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/routeedit/lab_view.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

constexpr const char* WHERE = "Test Lab";

}  // namespace

// Only stores the services; the widget pointers stay null until build().
TestLabPage::TestLabPage(QWidget* parent, PageHost& app, TestLabServices services)
    : Page(parent, app), services_(std::move(services)) {}

void TestLabPage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(12);

    auto* top = new SectionPanel(this, theme());
    outer->addWidget(top);
    auto* column_top = new QVBoxLayout(top->body());
    column_top->setContentsMargins(0, 0, 0, 0);
    column_top->setSpacing(8);
    column_top->addWidget(fitted_label(top->body(), theme(), FontRole::title, ColorRole::gold, qtr(tr, "tl.title")));
    // The buttons flow onto a second line in a narrow window.
    auto* buttons = new FlowLayout(nullptr, 10);
    column_top->addLayout(buttons);
    const QFont font = theme().qfont(FontRole::nav);
    // The lambda's references to locals are used only while build() runs. The click handler holds
    // its own copy of the action and the page pointer, so it stays valid afterwards. Each action
    // goes through run() under the page's name.
    const auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        auto* b = new ThemedButton(top->body(), theme(), caption,
                                   [this, action = std::move(action)] { run(WHERE, action); },
                                   caption_fit_width(font, caption, width), 32);
        buttons->addWidget(b);
        return b;
    };
    // The strings "staged" and "frozen" select the bundle and are the two values start_validate
    // takes. A service function that was not supplied makes the click do nothing.
    staged_ = button("tl.val_staged", 200, [this] {
        if (services_.start_validate) services_.start_validate("staged");
    });
    frozen_ = button("tl.val_frozen", 200, [this] {
        if (services_.start_validate) services_.start_validate("frozen");
    });
    suite_ = button("tl.run", 200, [this] {
        if (services_.start_suite) services_.start_suite();
    });
    summary_ = fitted_label(top->body(), theme(), FontRole::small, ColorRole::text_dim);
    // Lets the reader select and copy the line, which can contain paths.
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column_top->addWidget(summary_);

    auto* panels = new QHBoxLayout();
    panels->setSpacing(12);
    outer->addLayout(panels, 1);
    const auto panel = [&](const char* key, int stretch) {
        auto* p = new SectionPanel(this, theme());
        panels->addWidget(p, stretch);
        auto* col = new QVBoxLayout(p->body());
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(8);
        col->addWidget(fitted_label(p->body(), theme(), FontRole::heading, ColorRole::gold, qtr(tr, key)));
        return std::pair{p->body(), col};
    };
    // Findings take three fifths of the shared width and the suite two: of 1000 pixels, about 600
    // and 400, as far as the minimum sizes allow.
    auto [findings_body, findings_column] = panel("tl.findings", 3);
    // show_validation passes the rows of finding_rows on unchanged, so these column keys and the
    // keys of those rows have to agree; the suite table depends on suite_rows in the same way.
    findings_ = new DataTable(findings_body, {fitted_column("severity", tr.tr("col.severity"), 90),
                                              fitted_column("profile", tr.tr("col.profile"), 150),
                                              fitted_column("band", tr.tr("col.band"), 60),
                                              fitted_column("kind", tr.tr("col.kind"), 170),
                                              fitted_column("detail", tr.tr("col.detail"), 360)});
    findings_column->addWidget(findings_, 1);
    auto [suite_body, suite_column] = panel("tl.suite", 2);
    suite_table_ = new DataTable(suite_body, {fitted_column("suite", tr.tr("col.suite"), 240),
                                              fitted_column("result", tr.tr("col.result"), 120),
                                              fitted_column("detail", tr.tr("col.detail"), 360)});
    suite_column->addWidget(suite_table_, 1);
}

void TestLabPage::on_show() {
    // With no service function or no earlier validation, the table and the summary keep what they
    // show.
    if (services_.last_validation)
        if (const BundleValidation* last = services_.last_validation()) show_validation(*last);
}

void TestLabPage::show_validation(const BundleValidation& result) {
    findings_->set_rows(finding_rows(result));
    // The wrap points let a long path break across lines, but they become part of the label's
    // text. Code that compares or reuses the line should read it through summary_text().
    summary_->set_fitted_text(with_path_wrap_points(qstr(validation_line(translator(), result))));
}

void TestLabPage::show_suite(const Json& result) { suite_table_->set_rows(suite_rows(result)); }

QString TestLabPage::summary_text() const { return without_wrap_points(summary_->text()); }

}  // namespace helmdeck
