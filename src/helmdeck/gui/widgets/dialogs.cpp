/*
 * Builds the modal message box and the text prompt, and makes their callers wait for an answer.
 * The shortcuts such as `showinfo` and `confirm` go through `ask`, which takes a queued preset or
 * else builds a `Modal` on the stack, runs it in a nested event loop and stores the outcome in the
 * history; `askstring` does the same with a `StringPrompt`. Each dialog lays itself out in its
 * constructor and fixes its size and place last. Its `finished_` flag lets the first answer stand
 * and tells `run` when waiting is pointless.
 */
#include "helmdeck/gui/widgets/dialogs.hpp"

#include <algorithm>

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {
namespace {

constexpr int kButtonHeight = 38;

// The window frame shared by both dialogs: background `bg`, a one-pixel
// `border` outline, and a `panel` body 2 pixels inside with margins of 20
// across and 16 down. Returns the body.
QWidget* build_frame(QDialog& dialog, const Translator& tr, const QString& title) {
    dialog.setWindowTitle(title.isEmpty() ? qtr(tr, "app.title") : title);
    dialog.setModal(true);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* outer = new QVBoxLayout(&dialog);
    // Leaves the window's edge uncovered; without this margin the body would hide the outline that
    // `paint_dialog_frame` draws there.
    outer->setContentsMargins(2, 2, 2, 2);
    auto* body = new QWidget(&dialog);
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, color(ColorRole::panel));
    body->setPalette(pal);
    outer->addWidget(body);
    return body;
}

// A label wrapped at `wrap` pixels, only as wide as its text needs.
QLabel* wrapped_label(QWidget* parent, Theme& theme, const QString& text, FontRole font, ColorRole colour, int wrap) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, font, color(colour));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Markup in a message is shown as typed, which also agrees with the measurement below, made on
    // the raw characters.
    label->setTextFormat(Qt::PlainText);
    const QFontMetrics metrics(label->font());
    // The height of 100000 is there so that only the width limits the wrapping. With `wrap` 440, a
    // text measured at 120 gets a label 122 wide, while one measured at 439 is held at 440.
    const QRect needed = metrics.boundingRect(QRect(0, 0, wrap, 100000), Qt::TextWordWrap, text);
    label->setFixedWidth(std::clamp(needed.width() + 2, 1, wrap));
    return label;
}

// Sizes the dialog to its contents before freezing that size, so it must run after the last widget
// has been added. Without an owner the position is left alone. An owner of 1000 x 700 and a dialog
// of 500 x 250 give offsets of 250 across and 150 down; a dialog larger than its owner starts at
// the owner's top left corner, because negative offsets become 0.
void place(QDialog& dialog) {
    dialog.adjustSize();
    dialog.setFixedSize(dialog.size());
    const QWidget* owner = dialog.parentWidget();
    if (owner == nullptr) return;
    const QPoint origin = owner->mapToGlobal(QPoint(0, 0));
    const int x = origin.x() + std::max(0, (owner->width() - dialog.width()) / 2);
    const int y = origin.y() + std::max(0, (owner->height() - dialog.height()) / 3);
    dialog.move(x, y);
}

}  // namespace

void paint_dialog_frame(QWidget& w) {
    QPainter painter(&w);
    painter.fillRect(w.rect(), color(ColorRole::bg));
    painter.setPen(color(ColorRole::border));
    // A one-pixel pen draws a rectangle's right and bottom edges one pixel beyond its size, so the
    // rectangle is shrunk by one to keep them inside the widget.
    painter.drawRect(w.rect().adjusted(0, 0, -1, -1));
}

void fit_fixed_window(QWidget& w) {
    QLayout* layout = w.layout();
    if (!layout) {
        w.setFixedSize(w.sizeHint());
        return;
    }
    // A wrapped label of a set width needs the height of its lines at that
    // width; saying so keeps the layout from squeezing its neighbours instead.
    for (QLabel* label : w.findChildren<QLabel*>()) {
        // Equal minimum and maximum widths mark a label of a set width; the height of any other
        // wrapped label is not known before the layout has run.
        if (!label->wordWrap() || label->minimumWidth() != label->maximumWidth()) continue;
        label->setMinimumHeight(label->text().isEmpty() ? 0 : label->heightForWidth(label->minimumWidth()));
    }
    // The layout keeps the window at the size its contents ask for and
    // follows every later change of a text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Drops the cached size hints, which predate the new minimum heights, and lays out at once
    // instead of at the next event.
    layout->invalidate();
    layout->activate();
}

KindIcon kind_icon(const std::string& kind) {
    if (kind == "warn") return {QStringLiteral("!"), "#c8922a"};
    if (kind == "error") return {QString::fromUtf8("\u2715"), "#b03a2e"};
    if (kind == "question") return {QStringLiteral("?"), "#c8a24a"};
    return {QStringLiteral("i"), "#c8a24a"};
}

int dialog_button_width(const QString& caption) {
    // Counts code points, so a character that takes two UTF-16 units counts once. Captions of up
    // to 10 characters get 120 pixels; 12 characters get 138.
    const auto characters = static_cast<int>(caption.toUcs4().size());
    return std::max(120, 9 * characters + 30);
}

// ---- Modal ----

Modal::Modal(QWidget* parent, Theme& theme, const Translator& tr, const QString& title, const QString& message,
             const DialogButtons& buttons, const Answer& default_key, const std::string& kind, int width)
    : QDialog(parent ? parent->window() : nullptr) {
    QWidget* body = build_frame(*this, tr, title);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(16);

    const KindIcon icon = kind_icon(kind);
    glyph_ = new QLabel(icon.glyph, body);
    theme.style_label(*glyph_, FontRole::title, QColor(icon.color));
    glyph_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Reserves two digits' width, so a narrow glyph such as "i" does not pull the text column to
    // the left.
    glyph_->setMinimumWidth(2 * QFontMetrics(glyph_->font()).horizontalAdvance(QLatin1Char('0')));
    grid->addWidget(glyph_, 0, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    heading_ = wrapped_label(body, theme, title, FontRole::heading, ColorRole::gold, width);
    message_ = wrapped_label(body, theme, message, FontRole::body, ColorRole::text, width);
    column->addWidget(heading_);
    column->addWidget(message_);
    column->addStretch(1);
    grid->addLayout(column, 0, 1);

    // From the right edge leftwards in list order; 10 pixels left of the first.
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    for (const auto& choice : buttons) {
        const QString caption = choice.label ? *choice.label : qtr(tr, choice.key);
        // The click handler runs long after this loop, so it captures its own copy of the key
        // rather than a reference into `buttons`.
        const std::string key = choice.key;
        auto* button = new ThemedButton(body, theme, caption, [this, key] { choose(key); },
                                        dialog_button_width(caption), kButtonHeight);
        keyed_.emplace_back(key, button);
        buttons_.push_back(button);
        // A later match replaces an earlier one: yes/no ends with "no", ok/cancel with "cancel",
        // and a lone "ok" makes Escape answer "ok".
        if (key == "cancel" || key == "no" || key == "ok") cancel_key_ = key;
    }
    // Counts down because the row is filled from left to right: for a, b, c it adds c, b, the gap
    // and then a at the right edge. The test comes before the decrement, so an empty list ends the
    // loop at once.
    for (std::size_t i = buttons_.size(); i-- > 0;) {
        if (i == 0) row->addSpacing(10);
        row->addWidget(buttons_[i]);
    }
    grid->addLayout(row, 1, 0, 1, 2);

    ThemedButton* focused = nullptr;
    if (default_key)
        for (const auto& [key, button] : keyed_)
            if (key == *default_key) focused = button;
    // A default key that matches no button leaves the initial focus to Qt.
    if (focused != nullptr) focused->setFocus(Qt::OtherFocusReason);
    place_over_owner();
}

// Returns null when no button has the key; with duplicates the last one wins, as it does for the
// default focus.
ThemedButton* Modal::button(const std::string& key) const {
    ThemedButton* found = nullptr;
    for (const auto& [k, b] : keyed_)
        if (k == key) found = b;
    return found;
}

// The flag and the answer are set before `done`, because that emits `finished` and listeners may
// read both. Later calls return at the guard. Cancelling also closes with Accepted, so callers
// must look at `answer()` and not at the result code.
void Modal::choose(const Answer& key) {
    if (finished_) return;
    finished_ = true;
    answer_ = key;
    done(QDialog::Accepted);
}

// Answers with the cancel key instead of calling the base class; without such a key the box closes
// with no answer.
void Modal::reject() { choose(cancel_key_); }

void Modal::place_over_owner() { place(*this); }

void Modal::paintEvent(QPaintEvent*) { paint_dialog_frame(*this); }

// ---- StringPrompt ----

StringPrompt::StringPrompt(QWidget* parent, Theme& theme, const Translator& tr, const QString& title,
                           const QString& prompt, const QString& initial)
    : QDialog(parent ? parent->window() : nullptr) {
    QWidget* body = build_frame(*this, tr, title);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    column->addWidget(wrapped_label(body, theme, title, FontRole::heading, ColorRole::gold, 440));
    // An empty prompt leaves out its label and the gap above it.
    if (!prompt.isEmpty()) {
        column->addSpacing(6);
        column->addWidget(wrapped_label(body, theme, prompt, FontRole::body, ColorRole::text, 440));
    }
    column->addSpacing(10);
    entry_ = new QLineEdit(initial, body);
    entry_->setFont(theme.qfont(FontRole::body));
    entry_->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                         " selection-background-color: %4; padding: 3px; }")
                              .arg(color_name(ColorRole::input_bg), color_name(ColorRole::text),
                                   color_name(ColorRole::border), color_name(ColorRole::select)));
    // Room for 44 digits, plus 8 for the 3-pixel padding and 1-pixel border on both sides. The
    // font must be set first, since the digit width is taken from it.
    entry_->setFixedWidth(44 * QFontMetrics(entry_->font()).horizontalAdvance(QLatin1Char('0')) + 8);
    entry_->selectAll();
    column->addWidget(entry_);
    column->addSpacing(14);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    row->addStretch(1);
    ok_ = new ThemedButton(body, theme, qtr(tr, "ok"), [this] { accept_entry(); }, 120, kButtonHeight);
    cancel_ = new ThemedButton(body, theme, qtr(tr, "cancel"), [this] { reject(); }, 120, kButtonHeight);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    column->addLayout(row);
    entry_->setFocus(Qt::OtherFocusReason);
    place_over_owner();
}

void StringPrompt::accept_entry() {
    if (finished_) return;
    finished_ = true;
    // A blank entry becomes an empty string, which is still an answer; only `reject` leaves
    // nothing.
    answer_ = entry_->text().trimmed();
    done(QDialog::Accepted);
}

void StringPrompt::reject() {
    if (finished_) return;
    finished_ = true;
    answer_.reset();
    done(QDialog::Rejected);
}

void StringPrompt::keyPressEvent(QKeyEvent* event) {
    // Return accepts wherever the focus is (a focused button handles its own keys first).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        accept_entry();
        return;
    }
    // The remaining keys go to QDialog, which turns Escape into `reject()`.
    QDialog::keyPressEvent(event);
}

void StringPrompt::place_over_owner() { place(*this); }

void StringPrompt::paintEvent(QPaintEvent*) { paint_dialog_frame(*this); }

// ---- Dialogs ----

Dialogs::Dialogs(Theme& theme, const Translator& tr, QWidget* main_window)
    : theme_(&theme), tr_(tr), main_window_(main_window) {}

QWidget* Dialogs::owner_for(QWidget* parent) const { return parent != nullptr ? parent : main_window_; }

// A template because it needs the dialog's own `finished()` flag, which plain QDialog lacks; there
// the name is a signal.
template <typename D>
void Dialogs::run(D& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (on_shown_) on_shown_(dialog);
    // The hook may already have closed the dialog. Its signal would then have fired before the
    // loop was connected, and the loop would wait with nothing to end it.
    if (dialog.finished()) return;
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    if (!dialog.finished()) loop.exec(QEventLoop::DialogExec);
}

Answer Dialogs::ask(QWidget* parent, const QString& title, const QString& message, const std::string& kind,
                    const DialogButtons& buttons, const Answer& default_key, int width) {
    Record record{kind, title, message, {}, std::nullopt};
    for (const auto& b : buttons) record.keys.push_back(b.key);
    // A preset is used up even when it holds no answer, and it is not checked against the button
    // keys.
    if (!presets_.empty()) {
        record.answer = presets_.front();
        presets_.pop_front();
    } else {
        Modal dialog(owner_for(parent), *theme_, tr_, title, message, buttons, default_key, kind, width);
        run(dialog);
        record.answer = dialog.answer();
    }
    // Recorded once answered, so a dialog asked for while this one waits enters the history first.
    history_.push_back(record);
    return record.answer;
}

// Returns "ok" however the box was closed; the answer itself is kept in the history.
std::string Dialogs::showinfo(const QString& title, const QString& message, QWidget* parent) {
    ask(parent, title, message, "info", {{"ok"}}, std::string("ok"));
    return "ok";
}

std::string Dialogs::showwarning(const QString& title, const QString& message, QWidget* parent) {
    ask(parent, title, message, "warn", {{"ok"}}, std::string("ok"));
    return "ok";
}

std::string Dialogs::showerror(const QString& title, const QString& message, QWidget* parent) {
    ask(parent, title, message, "error", {{"ok"}}, std::string("ok"));
    return "ok";
}

// An empty answer compares unequal to "yes", so closing without a choice counts as no.
bool Dialogs::askyesno(const QString& title, const QString& message, QWidget* parent) {
    return ask(parent, title, message, "question", {{"yes"}, {"no"}}, std::string("yes")) == "yes";
}

bool Dialogs::askokcancel(const QString& title, const QString& message, QWidget* parent) {
    return ask(parent, title, message, "question", {{"ok"}, {"cancel"}}, std::string("ok")) == "ok";
}

bool Dialogs::confirm(QWidget* parent, const QString& title, const QString& message,
                      const std::optional<QString>& ok_label, const std::optional<QString>& cancel_label, bool danger) {
    // Custom captions change only what is shown: the keys stay "yes" and "no", so Escape answers
    // "no" and the comparison below holds.
    const DialogButtons buttons = {{"yes", ok_label ? ok_label : qtr(tr_, "yes")},
                                   {"no", cancel_label ? cancel_label : qtr(tr_, "cancel")}};
    return ask(parent, title, message, danger ? "error" : "question", buttons,
               std::string(danger ? "no" : "yes")) == "yes";
}

std::optional<QString> Dialogs::askstring(const QString& title, const QString& prompt, QWidget* parent,
                                          const QString& initial) {
    Record record{"prompt", title, prompt, {"ok", "cancel"}, std::nullopt};
    std::optional<QString> answer;
    if (!presets_.empty()) {
        // Trimmed like typed text; an empty preset leaves `answer` unset, as cancelling does.
        if (presets_.front()) answer = qstr(*presets_.front()).trimmed();
        presets_.pop_front();
    } else {
        StringPrompt dialog(owner_for(parent), *theme_, tr_, title, prompt, initial);
        run(dialog);
        answer = dialog.answer();
    }
    if (answer) record.answer = ustr(*answer);
    history_.push_back(record);
    return answer;
}

// Works with any QDialog by watching its signal. It takes no preset and writes no history, and the
// result stays with the dialog for the caller to read.
void Dialogs::run_dialog(QDialog& dialog) {
    bool closed = false;
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&closed] { closed = true; });
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (on_shown_) on_shown_(dialog);
    // Closed by the hook already: the signal that would end the loop has passed.
    if (closed) return;
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

}  // namespace helmdeck
