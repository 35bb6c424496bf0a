/*
 * Shows a modal form for a bug report and hands the finished report to the browser as an issue
 * address. open_bug_report creates the dialog, the constructor fills the fields from the given
 * values, and the open button runs submit(), which reads them back, checks and confirms, then
 * calls the opener. The dialog closes as accepted only when the opener reports success; otherwise
 * it stays open with the text intact.
 */
#include "helmdeck/gui/widgets/bug_report_dialog.hpp"

#include <memory>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/platform/browser.hpp"
#include "helmdeck/platform/process.hpp"

namespace helmdeck {

namespace {

constexpr int DIALOG_WIDTH = 670, DIALOG_HEIGHT = 640, MIN_WIDTH = 560, MIN_HEIGHT = 540;
constexpr int PUBLIC_WRAP = 590;

// Has no selector, so it applies to the widget it is set on and takes precedence over the
// application's sheet: these inputs get the panel colour instead of the darker input background.
QString input_style() {
    return QStringLiteral("background-color: %1; color: %2;")
        .arg(color(ColorRole::panel).name(), color(ColorRole::text).name());
}

}  // namespace

UrlOpener system_url_opener() {
    auto runner = std::make_shared<SystemProcessRunner>();
    auto opener = std::make_shared<XdgBrowserOpener>(*runner);
    // The opener is built on a reference to the runner, so the function captures both; copies of
    // it share the pair and keep it alive.
    return [runner, opener](const std::string& url) { return opener->open(url); };
}

// Keeps a reference to the host, which must outlive the dialog. The parent may be null; otherwise
// its top-level window becomes the owner, so the dialog belongs to the whole window and not to one
// page.
BugReportDialog::BugReportDialog(QWidget* parent, PageHost& host, const BugReportFields& initial, UrlOpener opener)
    : QDialog(parent ? parent->window() : nullptr), host_(host), opener_(std::move(opener)) {
    const Translator& tr = host.translator();
    Theme& theme = host.theme();
    setWindowTitle(qtr(tr, "bugreport.title"));
    setModal(true);
    resize(DIALOG_WIDTH, DIALOG_HEIGHT);
    setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, color(ColorRole::bg));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 16, 18, 16);
    outer->setSpacing(10);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    auto* category_label = new QLabel(qtr(tr, "bugreport.category"), this);
    theme.style_label(*category_label, FontRole::body, color(ColorRole::gold));
    grid->addWidget(category_label, 0, 0);
    category_ = new QComboBox(this);
    category_->setEditable(false);
    category_->setStyleSheet(input_style());
    const QString wanted = qstr(initial.category);
    bool listed = false;
    for (const char* c : BUG_CATEGORIES) {
        category_->addItem(QString::fromUtf8(c));
        listed = listed || wanted == QString::fromUtf8(c);
    }
    // A pre-filled text outside the six stays shown until the player picks one of them.
    if (!wanted.isEmpty() && !listed) category_->insertItem(0, wanted);
    // An empty category selects the first entry. Any other text is in the list by now, either as a
    // known category or as the entry just inserted, so findText finds it.
    category_->setCurrentIndex(wanted.isEmpty() ? 0 : category_->findText(wanted));
    grid->addWidget(category_, 0, 1);
    level_ = entry_row(*grid, 1, "bugreport.level", initial.level);
    zone_ = entry_row(*grid, 2, "bugreport.zone", initial.zone);
    profile_ = entry_row(*grid, 3, "bugreport.profile", initial.profile);
    quest_ = entry_row(*grid, 4, "bugreport.quest", initial.quest);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    auto* description_label = new QLabel(qtr(tr, "bugreport.description"), this);
    theme.style_label(*description_label, FontRole::body, color(ColorRole::gold));
    outer->addWidget(description_label);
    description_ = new QPlainTextEdit(this);
    description_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    description_->setStyleSheet(input_style());
    description_->setFont(theme.qfont(FontRole::body));
    // Room for eight lines plus 12 pixels: a line spacing of 18 gives 156. The font must be set
    // before this, since the metrics are taken from it.
    description_->setMinimumHeight(QFontMetrics(description_->font()).lineSpacing() * 8 + 12);
    description_->setPlainText(qstr(initial.description));
    // The stretch gives extra height to the description when the dialog grows.
    outer->addWidget(description_, 1);

    auto* note = new QLabel(qtr(tr, "bugreport.public"), this);
    theme.style_label(*note, FontRole::small, color(ColorRole::gold));
    note->setWordWrap(true);
    // At the opening width of 670 the side margins leave 634, so the note stops at 590; at the
    // minimum width of 560 only 524 remain and it wraps there.
    note->setMaximumWidth(PUBLIC_WRAP);
    outer->addWidget(note);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QString cancel_text = qtr(tr, "bugreport.cancel");
    cancel_ = new ThemedButton(this, theme, cancel_text, [this] { reject(); },
                               caption_fit_width(theme.qfont(FontRole::nav), cancel_text, 120), 34);
    const QString open_text = qtr(tr, "bugreport.open");
    open_ = new ThemedButton(this, theme, open_text, [this] { submit(); },
                             caption_fit_width(theme.qfont(FontRole::nav), open_text, 200), 34);
    buttons->addWidget(cancel_);
    buttons->addWidget(open_);
    outer->addLayout(buttons);
}

// Reads the host through the member, which the initialiser list has already set when the
// constructor calls this. The dialog owns both widgets; the returned pointer is only for reading
// the text later.
QLineEdit* BugReportDialog::entry_row(QGridLayout& grid, int row, const char* key, const std::string& value) {
    auto* label = new QLabel(qtr(host_.translator(), key), this);
    host_.theme().style_label(*label, FontRole::body, color(ColorRole::gold));
    grid.addWidget(label, row, 0);
    auto* entry = new QLineEdit(qstr(value), this);
    entry->setStyleSheet(input_style());
    grid.addWidget(entry, row, 1);
    return entry;
}

BugReportFields BugReportDialog::fields() const {
    BugReportFields f;
    f.category = ustr(category_->currentText());
    f.level = ustr(level_->text());
    f.zone = ustr(zone_->text());
    f.profile = ustr(profile_->text());
    f.quest = ustr(quest_->text());
    f.description = ustr(description_->toPlainText());
    return f;
}

// Each early return leaves the dialog open for another try. The length check comes before the
// question, so the player is not asked to confirm a report that would be turned down.
void BugReportDialog::submit() {
    const Translator& tr = host_.translator();
    const QString title = qtr(tr, "bugreport.title");
    Dialogs& dialogs = host_.dialogs();
    try {
        const BugReportFields f = fields();
        if (!description_long_enough(f.description)) {
            dialogs.showwarning(title, qtr(tr, "bugreport.required"), this);
            return;
        }
        if (!dialogs.askyesno(title, qtr(tr, "bugreport.confirm"), this)) return;
        bool opened = false;
        try {
            // An empty opener counts as not opened instead of being called. An exception from
            // building the address or from the opener is treated the same way, so all of these end
            // in the one message below.
            opened = opener_ && opener_(issue_url(f));
        } catch (const std::exception&) {
            opened = false;
        }
        if (!opened) {
            dialogs.showerror(title, qtr(tr, "bugreport.openerror"), this);
            return;
        }
        accept();
    } catch (const std::exception& e) {
        // Nothing leaves a button's handler; the report stays as typed.
        dialogs.showerror(title, qstr(e.what()), this);
    }
}

// Returns at once, while the dialog is still on screen. It deletes itself when closed, so the
// caller must neither delete the pointer nor use it after that.
BugReportDialog* open_bug_report(QWidget* parent, PageHost& host, const BugReportFields& initial, UrlOpener opener) {
    auto* dialog = new BugReportDialog(parent, host, initial, std::move(opener));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace helmdeck
