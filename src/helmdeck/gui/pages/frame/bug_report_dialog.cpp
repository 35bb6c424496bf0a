/*
 * Builds a modal form for a bug report and turns what was typed into the address of an issue
 * draft, which a supplied opener hands to the browser. A small table of field names and label keys
 * drives the creation, lookup and reading of the four one-line entries, while category and
 * description have widgets of their own. Submitting collects the fields once, checks the
 * description, asks for confirmation and calls the opener. The dialog is accepted only if the
 * opener reports success; in every other case it stays open with the text intact.
 */
#include "helmdeck/gui/pages/frame/bug_report_dialog.hpp"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {

namespace {

// Ties a field's key in BugReportFields to the translation key of its label.
struct EntryField {
    const char* name;
    const char* label_key;
};
// The order sets both the grid row and the index in entries_. That array has a fixed size of 4 in
// the class, so a new field here needs a larger array there.
constexpr std::array<EntryField, 4> ENTRY_FIELDS = {{
    {"level", "bugreport.level"},
    {"zone", "bugreport.zone"},
    {"profile", "bugreport.profile"},
    {"quest", "bugreport.quest"},
}};

// A field missing from the pre-filled values counts as empty, so callers may pass just the ones
// they know.
std::string initial_of(const BugReportFields& initial, const char* name) {
    auto it = initial.find(name);
    return it == initial.end() ? std::string() : it->second;
}

}  // namespace

// The translator and the dialogs are kept as references and used again in submit(), so both must
// outlive the dialog. A parent is replaced by its top-level window, and a null parent is allowed.
BugReportDialog::BugReportDialog(QWidget* parent, Theme& theme, const Translator& tr, Dialogs& dialogs,
                                 BugReportOpener open_url, const BugReportFields& initial)
    : QDialog(parent ? parent->window() : nullptr), tr_(tr), dialogs_(dialogs), open_url_(std::move(open_url)) {
    setWindowTitle(qtr(tr, "bugreport.title"));
    setModal(true);
    resize(670, 640);
    setMinimumSize(560, 540);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color(ColorRole::bg));
    setPalette(palette);
    const QString entry_style = QStringLiteral("QLineEdit, QPlainTextEdit { background: %1; color: %2; }")
                                    .arg(color_name(ColorRole::panel), color_name(ColorRole::text));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    auto add_label = [&](int row, const char* key) {
        auto* label = new QLabel(qtr(tr, key), this);
        theme.style_label(*label, FontRole::body, color(ColorRole::gold));
        grid->addWidget(label, row, 0);
    };
    add_label(0, "bugreport.category");
    category_ = new QComboBox(this);
    category_->setEditable(false);
    for (std::string_view category : BUG_CATEGORIES) category_->addItem(qstr(category));
    // A pre-filled category that is none of the six shows until one of them is picked.
    const QString wanted = qstr(initial_of(initial, "category"));
    if (!wanted.isEmpty()) {
        // The search is exact and case-sensitive, so a category that differs only in case is added
        // as an extra item at the top. With no category given, the box stays on the first of
        // BUG_CATEGORIES.
        if (category_->findText(wanted) < 0) category_->insertItem(0, wanted);
        category_->setCurrentIndex(category_->findText(wanted));
    }
    grid->addWidget(category_, 0, 1);
    for (std::size_t i = 0; i < ENTRY_FIELDS.size(); ++i) {
        // Row 0 belongs to the category, so entry i goes to row i + 1: "level" to row 1, "quest"
        // to row 4.
        add_label(static_cast<int>(i) + 1, ENTRY_FIELDS[i].label_key);
        entries_[i] = new QLineEdit(qstr(initial_of(initial, ENTRY_FIELDS[i].name)), this);
        entries_[i]->setStyleSheet(entry_style);
        grid->addWidget(entries_[i], static_cast<int>(i) + 1, 1);
    }
    // Only the second column stretches, so a wider window widens the inputs and not the labels.
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    auto* what = new QLabel(qtr(tr, "bugreport.description"), this);
    theme.style_label(*what, FontRole::body, color(ColorRole::gold));
    column->addWidget(what);
    description_ = new QPlainTextEdit(qstr(initial_of(initial, "description")), this);
    description_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    description_->setStyleSheet(entry_style);
    // Room for at least eight lines of text plus 12 pixels: with a line spacing of 15 that is 8 *
    // 15 + 12 = 132.
    description_->setMinimumHeight(QFontMetrics(description_->font()).lineSpacing() * 8 + 12);
    column->addWidget(description_, 1);

    auto* note = new QLabel(qtr(tr, "bugreport.public"), this);
    theme.style_label(*note, FontRole::small, color(ColorRole::gold));
    note->setWordWrap(true);
    note->setMaximumWidth(590);
    column->addWidget(note);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QFont button_font = theme.qfont(FontRole::nav);
    const QString cancel_text = qtr(tr, "bugreport.cancel");
    cancel_ = new ThemedButton(this, theme, cancel_text, [this] { reject(); },
                               caption_fit_width(button_font, cancel_text, 120), 34);
    buttons->addWidget(cancel_);
    const QString open_text = qtr(tr, "bugreport.open");
    open_ = new ThemedButton(this, theme, open_text, [this] { submit(); },
                             caption_fit_width(button_font, open_text, 220), 34);
    open_->set_gold(true);  // the dialog's main action
    buttons->addWidget(open_);
    column->addLayout(buttons);
}

// Knows the four one-line entries only. Any other name, "category" and "description" included,
// gives null.
QLineEdit* BugReportDialog::entry(const std::string& field) const {
    for (std::size_t i = 0; i < ENTRY_FIELDS.size(); ++i)
        if (field == ENTRY_FIELDS[i].name) return entries_[i];
    return nullptr;
}

// Each of the six keys is set even when its text is empty, which is why submit() can use at()
// without a check.
BugReportFields BugReportDialog::fields() const {
    BugReportFields out;
    out["category"] = ustr(category_->currentText().trimmed());
    for (std::size_t i = 0; i < ENTRY_FIELDS.size(); ++i)
        out[ENTRY_FIELDS[i].name] = ustr(entries_[i]->text().trimmed());
    out["description"] = ustr(description_->toPlainText().trimmed());
    return out;
}

void BugReportDialog::submit() {
    const QString title = qtr(tr_, "bugreport.title");
    // Read once, before any message box opens, so the text that was checked is the same text that
    // goes into the draft.
    const BugReportFields report = fields();
    // Checked before the confirmation, so nobody is asked to confirm a report that would then be
    // turned down.
    if (!bug_description_long_enough(report.at("description"))) {
        dialogs_.showwarning(title, qtr(tr_, "bugreport.required"), this);
        return;
    }
    if (!dialogs_.askyesno(title, qtr(tr_, "bugreport.confirm"), this)) return;
    bool opened = false;
    try {
        // A missing opener, a false result and an exception, also one from building the address,
        // all end in the same error message below.
        opened = open_url_ && open_url_(issue_url(report));
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        dialogs_.showerror(title, qtr(tr_, "bugreport.openerror"), this);
        return;
    }
    accept();
}

// The returned pointer is valid only until the dialog closes, because the dialog then deletes
// itself. A caller that keeps it longer needs a guarded pointer such as QPointer.
BugReportDialog* open_bug_report(QWidget* parent, Theme& theme, const Translator& tr, Dialogs& dialogs,
                                 BugReportOpener open_url, const BugReportFields& initial) {
    auto* dialog = new BugReportDialog(parent, theme, tr, dialogs, std::move(open_url), initial);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace helmdeck
