/*
 * Assembles a complete window from the real widgets, with fixed sample content, so that pictures
 * can be taken of it without the application behind it. The constructor stacks header, middle row
 * and status bar, and puts the rail and one page side by side in the middle. The page fills itself
 * in build() and hands its first panel back through a pointer to the window's own field, which is
 * how a test reaches that panel.
 */
#include "demo_window.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/log_view.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// The demo page: a panel of buttons in every state and a panel with a log.
class DemoPage : public Page {
public:
    // `first_panel` must point to storage that is still alive when build() runs, because build()
    // writes through it without a null check.
    DemoPage(QWidget* parent, PageHost& app, SectionPanel** first_panel) : Page(parent, app), first_(first_panel) {}

    void build() override {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(14);
        auto* buttons = new SectionPanel(this, theme());
        *first_ = buttons;
        auto* inner = new QVBoxLayout(buttons->body());
        auto* heading = new QLabel("Buttons", buttons->body());
        theme().style_label(*heading, FontRole::heading, color(ColorRole::gold));
        auto* hint = new QLabel("At rest, under the pointer, pressed and disabled.", buttons->body());
        theme().style_label(*hint, FontRole::small, color(ColorRole::text_dim));
        inner->addWidget(heading);
        inner->addWidget(hint);
        auto* row = new QHBoxLayout();
        row->setSpacing(12);
        const char* states[] = {"normal", "hover", "pressed", "disabled"};
        const char* captions[] = {"Build route", "Export", "Validate", "Release"};
        // Only hover and pressed are forced with apply_state, since no pointer is there to cause
        // them. The first button keeps its initial state and the last one is disabled through the
        // constructor: for i = 3, `i != 3` passes false.
        for (int i = 0; i < 4; ++i) {
            auto* button = new ThemedButton(buttons->body(), theme(), captions[i], [] {}, 168, 34, i != 3);
            if (i == 1 || i == 2) button->apply_state(states[i]);
            row->addWidget(button);
        }
        // The stretch takes up the spare width, so the buttons stay together at the left.
        row->addStretch(1);
        inner->addLayout(row);
        column->addWidget(buttons);

        auto* logs = new SectionPanel(this, theme());
        auto* log_column = new QVBoxLayout(logs->body());
        auto* log_heading = new QLabel("Run log", logs->body());
        theme().style_label(*log_heading, FontRole::heading, color(ColorRole::gold));
        log_column->addWidget(log_heading);
        // The log gets a clock that stands at 09:05:03, so its times do not depend on when the
        // picture is taken.
        auto* view = new LogView(logs->body(), theme(), 8, [] { return QTime(9, 5, 3); });
        view->append("Helmdeck started");
        view->append("Quest cache scan: 4213 quests read");
        view->append("Route \"Elwynn 1-10\" validated: 0 errors, 2 warnings");
        log_column->addWidget(view);
        // With the only stretch factor in this column, the log panel takes the height the button
        // panel leaves over.
        column->addWidget(logs, 1);
    }

private:
    SectionPanel** first_;
};

}  // namespace

DemoWindow::DemoWindow(Theme& theme, bool easy_mode) : theme_(theme), dialogs_(theme, tr_, this) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color(ColorRole::bg));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    header_ = new Header(this, theme_, tr_,
                         {testing_ui::shipped_assets() / "wayloft_compass_original.png", QStringLiteral("0.1.0")});
    header_->set_health(3, 4, 1, "remote");
    header_->set_last_refresh("2026-12-21 09:05");
    outer->addWidget(header_);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    rail_ = new NavRail(this, theme_, tr_, {}, easy_mode);
    rail_->set_active(std::string("home"));
    middle->addWidget(rail_);
    auto* area = new QWidget(this);
    auto* area_layout = new QVBoxLayout(area);
    area_layout->setContentsMargins(0, 0, 0, 0);
    // The window passes itself as the page's host and `panel_` as the place for the panel's
    // address.
    area_layout->addWidget(make_page<DemoPage>(area, *this, &panel_));
    middle->addWidget(area, 1);
    outer->addLayout(middle, 1);

    status_ = new StatusBar(this, theme_, tr_, [] {});
    // Sample progress puts the bar in its running look; no operation is behind it, and the cancel
    // callback does nothing.
    status_->set_running("Quest cache scan", "reading WDB cache", 0.42);
    outer->addWidget(status_);
}

}  // namespace helmdeck
