/*
 * Turns the user's entries into a provider description and hands it to the registry. save() copies
 * the widgets into a SourceForm, source_description() checks and converts that without touching a
 * widget, and the registry then accepts the result or throws. A refused or failed save ends in the
 * error label with the dialog still open; a success sets result_ and then accepts. Accepting and
 * rejecting both pass through done(), where finished_ is set, so the opener can tell a closed
 * dialog from a waiting one.
 */
#include "helmdeck/gui/pages/online/add_database_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/online/online_display.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// The dialog's place relative to the main window's top-left corner.
constexpr int kOffsetX = 120;
constexpr int kOffsetY = 90;

// Empty pieces are dropped, so leading, doubled and trailing slashes leave no trace: "/a//b/"
// gives {a, b}, and an empty address gives an empty list.
std::vector<std::string> segments(std::string_view address) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= address.size()) {
        const std::size_t slash = address.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? address.size() : slash;
        if (end > start) out.emplace_back(address.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

// The query or fragment is cut off first, since it may hold slashes of its own:
// "d/turnin.json?v=a/b" gives "turnin.json". Without either mark the search returns npos and
// substr() keeps the whole address.
std::string last_segment(std::string_view address) {
    const auto parts = segments(address.substr(0, address.find_first_of("?#")));
    return parts.empty() ? std::string() : parts.back();
}

// The key of the source's one file: "quest" for the QuestieDB parser;
// for EverythingQuests "turnin" when the file's name says so, else
// "available" (the parser reads only those two keys); else "data".
std::string file_key(const std::string& parser, std::string_view address) {
    if (parser == "questiedb") return "quest";
    // Only the last segment counts, compared without regard to case: "data/QuestTurnIn.json" gives
    // "turnin", while "turnin/data.json" gives "available".
    if (parser == "everythingquests")
        return unicode::casefold(last_segment(address)).find("turnin") != std::string::npos ? "turnin" : "available";
    return "data";
}

}  // namespace

std::string source_id(std::string_view name) {
    const std::string folded = unicode::casefold(name);
    std::string id;
    for (std::size_t pos = 0; pos < folded.size();) {
        const std::size_t start = pos;
        // decode_next() moves `pos` past the character, which is why the loop has no step of its
        // own. The bytes from `start` to `pos` are copied together, so a letter of several bytes
        // stays whole.
        const char32_t cp = utf8::decode_next(folded, pos);
        if (cp == U'_' || cp == U'-' || unicode::is_alpha(cp) || unicode::is_decimal(cp))
            id.append(folded, start, pos - start);
        else
            id += '_';
    }
    // Runs inside the id are kept and only the ends are stripped: "My  Quests!" becomes
    // "my__quests_" and then "my__quests". Different names can share an id, as "My DB" and "my
    // db!" both give "my_db".
    const std::size_t first = id.find_first_not_of("_-");
    if (first == std::string::npos) return "source";
    const std::size_t last = id.find_last_not_of("_-");
    return id.substr(first, last - first + 1);
}

// Callers must test error_key first: when it is set, the description is left at its default value
// and must not be registered.
SourceDescription source_description(const SourceForm& form) {
    SourceDescription out;
    const std::string name = unicode::trim(form.name);
    if (name.empty()) {
        out.error_key = "online.add.err_name";
        return out;
    }
    // Set before the address is checked, so a result refused for its address still carries an id.
    out.id = source_id(name);
    const std::string address = unicode::trim(form.address);
    if (address.empty()) {
        out.error_key = "online.add.err_url";
        return out;
    }
    OrderedJson description = OrderedJson::object();
    description["title"] = name;
    description["parser"] = form.parser;
    description["trusted"] = form.trusted;
    const std::string key = file_key(form.parser, address);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // plain prefix test.
    if (address.rfind("https://", 0) == 0) {
        description["urls"] = OrderedJson{{key, address}};
    } else {
        const std::vector<std::string> parts = segments(address);
        // Two segments name the repository and at least one more must name the file, hence the
        // minimum of three.
        if (address.find('/') == std::string::npos || parts.size() < 3) {
            out.error_key = "online.add.err_url";
            return out;
        }
        // "owner/name/data/q.json" gives the repository "owner/name" and the path "data/q.json".
        // The path is put together again from the segments, so doubled slashes in the entry do not
        // reach it.
        description["repo"] = parts[0] + "/" + parts[1];
        std::string path;
        for (std::size_t i = 2; i < parts.size(); ++i) path += (i > 2 ? "/" : "") + parts[i];
        description["files"] = OrderedJson{{key, path}};
    }
    out.description = std::move(description);
    return out;
}

// The parent is the owner's top-level window, so the dialog is placed against the whole window and
// not the page inside it. The translator is kept by reference for later error lines and must
// outlive the dialog.
AddDatabaseDialog::AddDatabaseDialog(QWidget* owner, Theme& theme, const Translator& tr, std::filesystem::path state_dir)
    : QDialog(owner ? owner->window() : nullptr), tr_(tr), state_dir_(std::move(state_dir)) {
    setModal(true);
    setWindowTitle(qtr(tr, "online.add.title"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, color(ColorRole::panel));
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    column->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
    auto* heading = new QLabel(qtr(tr, "online.add.title"), this);
    theme.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    const auto label = [&](const char* key, int row) {
        auto* l = new QLabel(qtr(tr, key), this);
        theme.style_label(*l, FontRole::body, color(ColorRole::text));
        grid->addWidget(l, row, 0);
    };
    label("online.add.name", 0);
    name_ = new QLineEdit(this);
    name_->setMinimumWidth(text_columns_width(name_->font(), 46));
    grid->addWidget(name_, 0, 1);
    // The address's hint is long: it stands above its entry.
    auto* url_hint = new QLabel(qtr(tr, "online.add.url"), this);
    theme.style_label(*url_hint, FontRole::body, color(ColorRole::text));
    grid->addWidget(url_hint, 1, 0, 1, 2);
    url_ = new QLineEdit(this);
    grid->addWidget(url_, 2, 0, 1, 2);
    label("online.add.parser", 3);
    parser_ = new QComboBox(this);
    parser_->setEditable(false);
    // save() passes the shown text on as the parser's name, so the items are the raw format names
    // and must not be translated.
    for (std::string_view choice : PARSER_CHOICES) parser_->addItem(qstr(choice));
    parser_->setCurrentIndex(0);
    grid->addWidget(parser_, 3, 1);
    column->addLayout(grid);

    trust_ = new QCheckBox(qtr(tr, "online.add.trust"), this);
    // Starts unticked, so that permission takes a deliberate act. An unticked box is not refused
    // in this dialog's own checks: it goes to the registry as trusted = false.
    trust_->setChecked(false);
    column->addWidget(trust_);
    error_ = new QLabel(this);
    theme.style_label(*error_, FontRole::small, color(ColorRole::bad));
    // The dialog's size follows its layout, so a long message without wrapping would stretch the
    // whole window sideways.
    error_->setWordWrap(true);
    column->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QFont button_font = theme.qfont(FontRole::nav);
    const QString cancel_text = qtr(tr, "cancel"), save_text = qtr(tr, "online.add.save");
    cancel_ = new ThemedButton(this, theme, cancel_text, [this] { reject(); },
                               caption_fit_width(button_font, cancel_text, 120), 32);
    save_ = new ThemedButton(this, theme, save_text, [this] { save(); }, caption_fit_width(button_font, save_text, 150), 32);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);

    // frameGeometry() counts the window's title bar and borders and is in screen coordinates, as a
    // top-level move() needs. Without a parent the placement is left to the window system.
    if (QWidget* main = parentWidget()) move(main->frameGeometry().topLeft() + QPoint(kOffsetX, kOffsetY));
}

void AddDatabaseDialog::save() {
    SourceForm form{ustr(name_->text()), ustr(url_->text()), ustr(parser_->currentText()), trust_->isChecked()};
    const SourceDescription made = source_description(form);
    if (made.error_key) {
        error_->setText(qtr(tr_, *made.error_key));
        return;
    }
    try {
        ProviderRegistry(state_dir_).add_custom_provider(made.id, made.description);
    } catch (const ValueError& refusal) {
        error_->setText(qstr(refusal.what()));  // the registry's codes, unchanged
        return;
    } catch (const std::exception& failure) {
        // Anything that is not a ValueError is described as an exception instead of shown as a
        // bare code; the entries stay in place for another try.
        error_->setText(qstr(describe_exception(failure)));
        return;
    }
    // Set before accept(), because accepting ends a running exec() and its caller then reads
    // result_name(). The name is trimmed just as it was for the stored title.
    result_ = unicode::trim(form.name);
    accept();
}

// finished_ is set before the base call, so code run by the signals that call emits already sees
// the dialog as finished.
void AddDatabaseDialog::done(int result) {
    finished_ = true;
    QDialog::done(result);
}

}  // namespace helmdeck
