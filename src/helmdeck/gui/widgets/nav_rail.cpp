/*
 * Creates one button for each entry of the page table and afterwards only moves these buttons in
 * and out of the scrolling list when the mode changes. Clicking a page button marks it active,
 * brings it into sight and then tells the owner through the select callback. A scroll request made
 * before the rail is visible stays pending until a show or resize event carries it out. Wheel
 * turns over the list or the rest of the rail share one scrolling routine.
 */
#include "helmdeck/gui/widgets/nav_rail.hpp"

#include <algorithm>
#include <cstdlib>

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {
namespace {

constexpr int kPageButtonHeight = 42;
constexpr int kModeButtonHeight = 40;
constexpr int kButtonGap = 4;
constexpr int kScrollBarWidth = 12;

}  // namespace

int NavRail::button_width(double scale) { return round_half_even(203 * scale); }

int NavRail::wheel_units(int delta) {
    if (delta == 0) return 0;
    // Integer division drops partial notches, and the lower bound of 1 keeps small deltas from
    // being lost: 60 gives -1, 240 gives -2 and -300 gives 2.
    const int units = std::max(1, std::abs(delta) / 120);
    return delta > 0 ? -units : units;
}

NavRail::NavRail(QWidget* parent, Theme& theme, const Translator& tr, std::function<void(const std::string&)> on_select,
                 bool easy_mode, std::function<void(bool)> on_mode_change)
    : QWidget(parent),
      theme_(theme),
      tr_(tr),
      on_select_(std::move(on_select)),
      on_mode_change_(std::move(on_mode_change)),
      easy_mode_(easy_mode) {
    const int w = button_width(theme_.scale());
    // The 32 is what surrounds a button: 1 + 1 for the outer margins plus 30 inside them, which is
    // 12 + 18 around the mode button and 11 + 7 + 12 (the scroll bar) around a page button. These
    // numbers have to change together.
    setFixedWidth(w + 32);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 12, 1, 8);
    outer->setSpacing(8);

    auto* top = new QVBoxLayout();
    top->setContentsMargins(12, 0, 18, 0);
    top->setSpacing(6);
    mode_label_ = new QLabel(this);
    theme_.style_label(*mode_label_, FontRole::heading, color(ColorRole::gold));
    mode_button_ = new ThemedButton(this, theme_, QString(), [this] { set_mode(!easy_mode_, true); }, w,
                                    kModeButtonHeight);
    top->addWidget(mode_label_);
    top->addWidget(mode_button_);
    outer->addLayout(top);

    list_ = new QScrollArea(this);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);  // the list follows the width of the visible area
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; border: none; }"
                                        "QScrollBar:vertical { width: %2px; margin: 0; background-color: %1;"
                                        " border: none; }"
                                        "QScrollBar::handle:vertical { background-color: %3; min-height: 24px;"
                                        " border: 1px solid %4; }"
                                        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                             .arg(color_name(ColorRole::bg))
                             .arg(kScrollBarWidth)
                             .arg(color_name(ColorRole::panel_hi), color_name(ColorRole::border)));
    content_ = new QWidget();
    for (QWidget* surface : {list_->viewport(), content_}) {
        QPalette pal = surface->palette();
        pal.setColor(QPalette::Window, color(ColorRole::bg));
        surface->setPalette(pal);
        surface->setAutoFillBackground(true);
    }
    content_layout_ = new QVBoxLayout(content_);
    content_layout_->setContentsMargins(11, 0, 7, 0);
    content_layout_->setSpacing(kButtonGap);
    // This stretch stays the last item: page buttons go in before it, and it takes up the spare
    // height so that a short list sits at the top.
    content_layout_->addStretch(1);
    list_->setWidget(content_);
    list_->verticalScrollBar()->setSingleStep(kPageButtonHeight + kButtonGap);
    outer->addWidget(list_, 1);

    for (const auto& entry : PAGES) {
        const std::string id(entry.id);
        std::function<void()> command;
        if (entry.implemented)
            command = [this, id] {
                // The rail's own state changes first, so the callback already finds active() at
                // the new page.
                set_active(id);
                if (on_select_) on_select_(id);
            };
        auto* button = new ThemedButton(content_, theme_, QString(), command, w, kPageButtonHeight, entry.implemented);
        button->hide();
        buttons_[id] = button;
        watch_wheel(button);
    }
    watch_wheel(list_->viewport());
    watch_wheel(content_);
    // Needs the full button map, since it looks buttons up by id. It also gives the buttons their
    // first captions; without notify the owner is not called during construction.
    set_mode(easy_mode, false);
}

void NavRail::watch_wheel(QObject* object) { object->installEventFilter(this); }

std::vector<std::string> NavRail::simple_ids() const { return {SIMPLE_IDS.begin(), SIMPLE_IDS.end()}; }

std::vector<std::string> NavRail::listed_ids() const { return listed_; }

ThemedButton* NavRail::page_button(const std::string& id) const {
    auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

void NavRail::relabel() {
    mode_label_->setText(qtr(tr_, easy_mode_ ? "nav.simple" : "nav.advanced"));
    mode_button_->set_text(qtr(tr_, easy_mode_ ? "nav.to_advanced" : "nav.to_simple"));
    for (const auto& [id, button] : buttons_) button->set_text(qtr(tr_, "nav." + id));
}

void NavRail::set_mode(bool simple, bool notify) {
    easy_mode_ = simple;
    relabel();
    for (const auto& id : listed_) {
        ThemedButton* button = buttons_.at(id);
        content_layout_->removeWidget(button);
        button->hide();
    }
    listed_.clear();
    if (simple) {
        // Each id here must also be in PAGES, because the lookup with at() below throws for an id
        // that has no button.
        for (auto id : SIMPLE_IDS) listed_.emplace_back(id);
    } else {
        for (const auto& entry : PAGES)
            if (entry.id != kOverviewId) listed_.emplace_back(entry.id);
    }
    // Insert before the closing stretch, in list order.
    int index = 0;
    for (const auto& id : listed_) {
        ThemedButton* button = buttons_.at(id);
        content_layout_->insertWidget(index++, button);
        button->show();
    }
    content_layout_->activate();
    list_->verticalScrollBar()->setValue(0);
    // Sets the looks but requests no scroll of its own, unlike set_active(), which could undo the
    // jump to the top.
    mark_active(active_);
    if (notify && on_mode_change_) on_mode_change_(simple);
}

void NavRail::set_active(const std::optional<std::string>& id) {
    mark_active(id);
    scroll_pending_ = true;
    scroll_to_active();
}

void NavRail::scroll_to_active() {
    // Before the rail is laid out the buttons have no place yet: its first
    // showing does it.
    if (!scroll_pending_ || !isVisible() || list_->viewport()->height() <= 0) return;
    // Cleared before the checks below, so a request for no page, or for one not in this mode's
    // list, is dropped and does not fire on a later resize.
    scroll_pending_ = false;
    if (!active_) return;
    const auto it = buttons_.find(*active_);
    if (it == buttons_.end() || !it->second->isVisibleTo(content_)) return;
    // Applies any outstanding layout so that the button's position is current when the scroll
    // distance is worked out.
    content_layout_->activate();
    list_->ensureWidgetVisible(it->second, 0, 0);
}

// The list is laid out once the events of the showing or resize are done.
void NavRail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { scroll_to_active(); });
}

void NavRail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Has an effect only while a request is pending, so a resize does not pull back a list the
    // user has scrolled.
    QTimer::singleShot(0, this, [this] { scroll_to_active(); });
}

void NavRail::mark_active(const std::optional<std::string>& id) {
    active_ = id;
    for (const auto& entry : PAGES) {
        if (!entry.implemented) continue;
        buttons_.at(std::string(entry.id))->set_resting_look(id && *id == entry.id ? "pressed" : "normal");
    }
}

void NavRail::scroll_by_wheel(int delta) {
    const int units = wheel_units(delta);
    if (units == 0) return;
    QScrollBar* bar = list_->verticalScrollBar();
    // One unit is a button and its gap, 42 + 4 = 46 pixels, so a delta of -240 moves the list 92
    // pixels down. The scroll bar limits the value to its range.
    bar->setValue(bar->value() + units * bar->singleStep());
}

bool NavRail::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        scroll_by_wheel(wheel->angleDelta().y());
        wheel->accept();
        // Returning true ends the event here; otherwise the same turn would be handled again
        // further on and scroll the list twice.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Catches wheel turns outside the list, such as those over the mode button, which pass up to the
// rail as its parent.
void NavRail::wheelEvent(QWheelEvent* event) {
    scroll_by_wheel(event->angleDelta().y());
    event->accept();
}

void NavRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
    painter.setPen(color(ColorRole::border));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace helmdeck
