/*
 * Edits one column's filter in a modal window whose controls depend on the column's kind. The
 * constructor builds, places and shows the window and then returns; nothing waits for an answer. A
 * category column is edited on a working copy, the offered_, captions_ and ticks_ vectors joined
 * by index, and its boxes are rebuilt from that copy at each search. The other layouts keep their
 * edits in the widgets. The shared FilterState is written on Apply or Clear, both of which end in
 * finish(), and done_ keeps a finished pop-up from writing again.
 */
#include "helmdeck/gui/widgets/datatable/column_filter_popup.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

#include "helmdeck/datatable/filter_entry.hpp"
#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {
namespace {

constexpr int kButtonWidth = 92;
constexpr int kButtonHeight = 30;
constexpr int kLineHeight = 28;

QString entry_style() {
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; selection-background-color: %3; }")
        .arg(color_name(ColorRole::input_bg), color_name(ColorRole::text), color_name(ColorRole::select));
}

// An entry `chars` characters wide in its font.
void size_entry(QLineEdit& entry, int chars) {
    entry.setMinimumWidth(QFontMetrics(entry.font()).averageCharWidth() * chars + 12);
}

}  // namespace

// Members are initialised in declaration order, so kind_ looks the column up through key_,
// column_key having been moved from by then. The state and translator are held by reference and
// the theme by pointer, so all three must outlive the pop-up.
ColumnFilterPopup::ColumnFilterPopup(QWidget* parent, FilterState& state, std::string column_key, RowsSource rows_source,
                                     const Translator& tr, Theme* theme, int x, int y, std::function<void()> on_apply)
    : QDialog(parent),
      state_(state),
      key_(std::move(column_key)),
      kind_(state.column(key_).kind),
      rows_source_(std::move(rows_source)),
      tr_(tr),
      theme_(theme),
      on_apply_(std::move(on_apply)) {
    // With this attribute close() destroys the pop-up through deleteLater(), not on the spot;
    // finish() relies on that when it still uses members after closing.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(qstr(state_.column(key_).name()));
    setObjectName(QStringLiteral("columnFilterPopup"));
    setStyleSheet(QStringLiteral("#columnFilterPopup { background-color: %1; } #popupBody { background-color: %2; }")
                      .arg(color_name(ColorRole::bg), color_name(ColorRole::panel)));
    // ThemedButton takes its theme by reference, so without a caller's theme the pop-up needs one
    // of its own before the buttons are built.
    if (theme_ == nullptr) flat_theme_ = std::make_unique<Theme>(std::filesystem::path(), 1.0, ThemeOptions{.decode_images = false});

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body_widget = new QWidget(this);
    body_widget->setObjectName(QStringLiteral("popupBody"));
    body_widget->setAttribute(Qt::WA_StyledBackground, true);
    outer->addWidget(body_widget);
    auto* body = new QVBoxLayout(body_widget);
    body->setContentsMargins(14, 12, 14, 12);
    body->setSpacing(0);

    // Only the chosen builder creates its widgets. The pointers of the other layouts stay null,
    // and the wheel filter and the focus choice below go by that. A kind other than category or
    // number gets the text layout.
    switch (kind_) {
        case ColumnKind::category: build_category(body); break;
        case ColumnKind::number: build_number(body); break;
        default: build_text(body); break;
    }

    body->addSpacing(10);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    Theme& button_theme = theme_ != nullptr ? *theme_ : *flat_theme_;
    apply_btn_ = new ThemedButton(body_widget, button_theme, qtr(tr_, "flt.apply"), [this] { apply(); }, kButtonWidth, kButtonHeight);
    clear_btn_ = new ThemedButton(body_widget, button_theme, qtr(tr_, "flt.clear"), [this] { clear_filter(); }, kButtonWidth, kButtonHeight);
    cancel_btn_ = new ThemedButton(body_widget, button_theme, qtr(tr_, "imp.cancel"), [this] { cancel(); }, kButtonWidth, kButtonHeight);
    if (theme_ == nullptr)
        for (ThemedButton* b : {apply_btn_, clear_btn_, cancel_btn_}) b->setFont(QFont());
    buttons->addWidget(apply_btn_);
    buttons->addSpacing(6);
    buttons->addWidget(clear_btn_);
    buttons->addSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(cancel_btn_);
    body->addLayout(buttons);

    // Laid out once: at least 320 wide, as high as the content asks; then
    // kept on the screen and fixed in size.
    adjustSize();
    // A size hint of 280 by 210 becomes 320 by 210. The size is final after this, so anything that
    // appears later needs its room reserved by now.
    const QSize size(std::max(kMinWidth, sizeHint().width()), sizeHint().height());
    setFixedSize(size);
    const QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QSize screen_size = screen != nullptr ? screen->geometry().size() : QSize(1920, 1080);
    move(placed(QPoint(x, y), size, screen_size));
    show();
    raise();
    activateWindow();
    // While the pop-up exists, the wheel anywhere over it scrolls its list
    // (the filter goes with the pop-up).
    if (list_area_ != nullptr) QCoreApplication::instance()->installEventFilter(this);
    if (search_ != nullptr) search_->setFocus();
    else if (entry_a_ != nullptr) entry_a_->setFocus();
    else if (query_ != nullptr) query_->setFocus();
}

// Defined here rather than in the header because flat_theme_ is a unique_ptr to Theme, which the
// header only declares; deleting it needs the full type.
ColumnFilterPopup::~ColumnFilterPopup() = default;

// Installed on the application, since a wheel event goes to whichever child lies under the
// pointer. Only wheel events for the pop-up or its descendants are taken; the rest go on
// unchanged.
bool ColumnFilterPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && list_area_ != nullptr) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && (widget == this || isAncestorOf(widget))) {
            // One line per notch (a delta of 120), the fraction dropped; a
            // turn away from the user scrolls up.
            const int lines = static_cast<QWheelEvent*>(event)->angleDelta().y() / 120;
            // Two notches up (a delta of 240) lower the value by 56 pixels, one notch down raises
            // it by 28. The scroll bar clamps the value, and taking the event keeps the area from
            // scrolling a second time.
            QScrollBar* bar = list_area_->verticalScrollBar();
            bar->setValue(bar->value() - lines * kLineHeight);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A 320 by 400 pop-up wanted at (1800, 900) on a 1920 by 1080 screen goes to (1588, 640). The
// bound of 4 is applied last, so a pop-up larger than the screen still keeps its top left corner
// in view.
QPoint ColumnFilterPopup::placed(QPoint wanted, QSize size, QSize screen) {
    const int left = std::max(4, std::min(wanted.x(), screen.width() - size.width() - 12));
    const int top = std::max(4, std::min(wanted.y(), screen.height() - size.height() - 40));
    return {left, top};
}

QFont ColumnFilterPopup::font_of(FontRole role) const { return theme_ != nullptr ? theme_->qfont(role) : QFont(); }

void ColumnFilterPopup::style_label(QLabel& label, FontRole font, ColorRole colour) const {
    label.setFont(font_of(font));
    label.setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; border: none; }").arg(color_name(colour)));
}

QCheckBox* ColumnFilterPopup::make_box(const QString& text, ColorRole colour, QWidget* parent) const {
    auto* box = new QCheckBox(text, parent);
    box->setFont(font_of(FontRole::body));
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; background: transparent; }").arg(color_name(colour)));
    return box;
}

QComboBox* ColumnFilterPopup::make_choice(QWidget* parent, std::span<const std::string_view> keys,
                                          const std::string& caption_prefix, const std::string& preset, int chars) const {
    // A read-only choice: each key captioned by its catalogue text, the
    // preset preselected (else the first), `chars` characters wide.
    auto* choice = new QComboBox(parent);
    choice->setEditable(false);
    choice->setFont(font_of(FontRole::body));
    // The item shows the translated text but carries the bare key as its data. apply() reads that
    // data, so the stored filter doesn't depend on the language.
    for (const auto key : keys) choice->addItem(qtr(tr_, caption_prefix + std::string(key)), qstr(key));
    // findData() gives -1 for a preset that is not among the keys, which becomes index 0.
    choice->setCurrentIndex(std::max(0, choice->findData(qstr(preset))));
    choice->setMinimumContentsLength(chars);
    choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return choice;
}

// ---- category layout ----------------------------------------------------

void ColumnFilterPopup::build_category(QVBoxLayout* body) {
    QWidget* host = body->parentWidget();
    const DistinctValues distinct = state_.distinct(key_, rows_source_());
    offered_ = distinct.values;
    has_blanks_ = distinct.has_blanks;
    const ColumnInfo& info = state_.column(key_);
    for (const auto& v : offered_) captions_.push_back(qstr(info.caption(v)));
    // Ticks show what passes now.
    const ColumnFilter& filter = state_.get(key_);
    // An unset values set means no restriction, so everything is ticked. If the set holds only A
    // and the column offers A and B, the ticks become true and false. filter.blanks counts only
    // when a set exists.
    for (const auto& v : offered_) ticks_.push_back(!filter.values || filter.values->count(v) != 0);
    blanks_tick_ = !filter.values || filter.blanks;

    auto* hint = new QLabel(qtr(tr_, "flt.search"), host);
    style_label(*hint, FontRole::small, ColorRole::text_dim);
    body->addWidget(hint);
    search_ = new QLineEdit(host);
    search_->setFont(font_of(FontRole::body));
    search_->setStyleSheet(entry_style());
    size_entry(*search_, 26);
    body->addWidget(search_);
    body->addSpacing(6);
    connect(search_, &QLineEdit::textChanged, this, [this] { fill_list(); });

    select_all_ = make_box(qtr(tr_, "flt.select_all"), ColorRole::text, host);
    select_all_->setChecked(true);
    connect(select_all_, &QCheckBox::clicked, this, [this](bool on) { select_all_clicked(on); });
    body->addWidget(select_all_);

    list_area_ = new QScrollArea(host);
    list_area_->setFrameShape(QFrame::NoFrame);
    list_area_->setWidgetResizable(true);
    list_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_area_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background-color: %1; }")
                                  .arg(color_name(ColorRole::panel)));
    // No parent is given because setWidget() takes ownership. The layout goes in before that call,
    // as QScrollArea requires.
    list_ = new QWidget();
    auto* list_layout = new QVBoxLayout(list_);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(0);
    list_layout->addStretch(1);
    list_area_->setWidget(list_);
    // Sized by everything on offer, not by what the search leaves, because the window can't grow
    // or shrink later.
    list_area_->setFixedHeight(value_list_height(offered_.size(), has_blanks_));
    body->addWidget(list_area_);
    fill_list();
}

// Search text and captions go through the same folding, so case doesn't matter. An empty result,
// as when nothing was typed, lets each value match.
std::string ColumnFilterPopup::needle() const {
    return search_ != nullptr ? textfold::fold_case(unicode::trim(ustr(search_->text()))) : std::string();
}

// Expects a needle already folded by needle() and looks for it anywhere in the caption the user
// sees, not in the stored value.
bool ColumnFilterPopup::caption_matches(std::size_t value, const std::string& needle) const {
    return needle.empty() || textfold::fold_case(ustr(captions_[value])).find(needle) != std::string::npos;
}

// Rebuilds the boxes from ticks_ and the current search, so ticks of hidden values survive while
// box pointers taken earlier no longer hold. It is called by the builder, the search entry and the
// select-all box, none of which it destroys, so a plain delete will do.
void ColumnFilterPopup::fill_list() {
    auto* layout = static_cast<QVBoxLayout*>(list_->layout());
    for (QCheckBox* box : value_boxes_) delete box;
    value_boxes_.clear();
    delete blanks_box_;
    blanks_box_ = nullptr;
    delete empty_mark_;
    empty_mark_ = nullptr;

    int at = 0;
    const auto add = [&](QWidget* w) {
        w->setFixedHeight(kLineHeight);
        layout->insertWidget(at++, w);
    };
    if (has_blanks_) {
        blanks_box_ = make_box(qtr(tr_, "flt.blanks"), ColorRole::warn, list_);
        blanks_box_->setChecked(blanks_tick_);
        connect(blanks_box_, &QCheckBox::toggled, this, [this](bool on) { blanks_tick_ = on; });
        add(blanks_box_);
    }
    const std::string n = needle();
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        if (!caption_matches(i, n)) continue;
        QCheckBox* box = make_box(captions_[i], ColorRole::text, list_);
        // The tick is set before the signal is connected, so building a box writes nothing back.
        // The handler captures the index, which stays valid because offered_ isn't changed after
        // the build.
        box->setChecked(ticks_[i]);
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) { ticks_[i] = on; });
        add(box);
        value_boxes_.push_back(box);
    }
    // The dash marks that no value matched, even when the blanks box is shown above it.
    if (value_boxes_.empty()) {
        empty_mark_ = new QLabel(QStringLiteral("—"), list_);
        style_label(*empty_mark_, FontRole::body, ColorRole::muted);
        add(empty_mark_);
    }
}

void ColumnFilterPopup::select_all_clicked(bool on) {
    // Only the values the search shows; hidden values and blanks keep their ticks.
    const std::string n = needle();
    for (std::size_t i = 0; i < offered_.size(); ++i)
        if (caption_matches(i, n)) ticks_[i] = on;
    fill_list();
}

// ---- number layout ------------------------------------------------------

void ColumnFilterPopup::build_number(QVBoxLayout* body) {
    QWidget* host = body->parentWidget();
    const ColumnFilter& filter = state_.get(key_);
    op_choice_ = make_choice(host, NUM_OPS, "flt.op.", filter.num_op.value_or(std::string()), 20);
    body->addWidget(op_choice_, 0, Qt::AlignLeft);
    body->addSpacing(6);

    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    entry_a_label_ = new QLabel(host);
    auto* b_label = new QLabel(qtr(tr_, "flt.max"), host);
    for (QLabel* l : {entry_a_label_, b_label}) style_label(*l, FontRole::body, ColorRole::text_dim);
    entry_a_ = new QLineEdit(qstr(number_entry_text(filter.num_a)), host);
    entry_b_ = new QLineEdit(qstr(number_entry_text(filter.num_b)), host);
    for (QLineEdit* e : {entry_a_, entry_b_}) {
        e->setFont(font_of(FontRole::body));
        e->setStyleSheet(entry_style());
        size_entry(*e, 10);
    }
    grid->addWidget(entry_a_label_, 0, 0);
    grid->addWidget(entry_a_, 0, 1, Qt::AlignLeft);
    grid->addWidget(b_label, 1, 0);
    grid->addWidget(entry_b_, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    body->addLayout(grid);
    body->addSpacing(6);

    blanks_box_ = make_box(qtr(tr_, "flt.blanks"), ColorRole::warn, host);
    blanks_box_->setChecked(filter.blanks);
    body->addWidget(blanks_box_);
    error_line_ = new QLabel(host);
    style_label(*error_line_, FontRole::small, ColorRole::bad);
    // Reserves one line while the label is still empty, as the window's height is fixed before a
    // refusal can appear in it.
    error_line_->setMinimumHeight(QFontMetrics(error_line_->font()).height());
    body->addWidget(error_line_);

    connect(op_choice_, &QComboBox::currentIndexChanged, this, [this] { operator_changed(); });
    // The preset was selected before the signal was connected, so the first caption and enabled
    // state have to be set by this call.
    operator_changed();
}

void ColumnFilterPopup::operator_changed() {
    const QString op = op_choice_->currentData().toString();
    entry_a_label_->setText(qtr(tr_, op == QStringLiteral("eq") ? "flt.value" : "flt.min"));
    // Entry B keeps its text while disabled.
    entry_b_->setEnabled(op == QStringLiteral("between"));
}

// ---- text layout --------------------------------------------------------

void ColumnFilterPopup::build_text(QVBoxLayout* body) {
    QWidget* host = body->parentWidget();
    const ColumnFilter& filter = state_.get(key_);
    mode_choice_ = make_choice(host, TEXT_MODES, "flt.m.", filter.text_mode, 18);
    body->addWidget(mode_choice_, 0, Qt::AlignLeft);
    body->addSpacing(6);

    query_ = new QLineEdit(qstr(filter.text_query), host);
    query_->setFont(font_of(FontRole::body));
    query_->setStyleSheet(entry_style());
    size_entry(*query_, 26);
    body->addWidget(query_);
    body->addSpacing(6);

    blanks_box_ = make_box(qtr(tr_, "flt.blanks"), ColorRole::warn, host);
    blanks_box_->setChecked(filter.blanks);
    body->addWidget(blanks_box_);
}

// ---- outcomes -----------------------------------------------------------

bool ColumnFilterPopup::apply() {
    // A closed pop-up lives on until the event loop deletes it; a second Return or click in that
    // time must not write or report again.
    if (done_) return false;
    ColumnFilter& filter = state_.get(key_);
    switch (kind_) {
        case ColumnKind::category:
            // Values that distinct no longer offers drop out.
            apply_value_choice(filter, offered_, ticks_, blanks_tick_);
            break;
        case ColumnKind::number:
            // The result is empty on success, else the catalogue key of the message. After a
            // refusal done_ is still false, so the user can correct the entry and apply again.
            if (const auto refusal = apply_number_choice(filter, ustr(op_choice_->currentData().toString()),
                                                         ustr(entry_a_->text()), ustr(entry_b_->text()),
                                                         blanks_box_->isChecked())) {
                error_line_->setText(qtr(tr_, *refusal));
                return false;
            }
            break;
        default:
            filter.text_mode = ustr(mode_choice_->currentData().toString());
            filter.text_query = ustr(query_->text());
            filter.blanks = blanks_box_->isChecked();
            break;
    }
    finish();
    return true;
}

void ColumnFilterPopup::clear_filter() {
    if (done_) return;
    state_.clear_column(key_);
    finish();
}

void ColumnFilterPopup::finish() {
    // Set before close(), so anything that runs during closing already finds the pop-up finished.
    done_ = true;
    // Closed before the callback: the page may rebuild the table, which owns no pop-up.
    close();
    if (on_apply_) run_widget_action(this, "table filter", on_apply_);
}

void ColumnFilterPopup::cancel() {
    done_ = true;
    close();
}

// Taken before QDialog sees them: its own handling would click a default button on Return and call
// reject() on Escape. Here the keys share the paths of the buttons.
void ColumnFilterPopup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape: cancel(); return;
        case Qt::Key_Return:
        case Qt::Key_Enter: apply(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void ColumnFilterPopup::closeEvent(QCloseEvent* event) {
    done_ = true;
    QDialog::closeEvent(event);
}

}  // namespace helmdeck
