/*
 * Two modal dialogs hand a personal route to other players and take one in. The export side
 * encodes its copies of the route and profile, plus the typed author alias, into a code that can
 * be copied or written to a file. The import side takes pasted or file text through a preview,
 * which decodes it and counts the usable quests, and the decoded payload it keeps is what the
 * import later stores under the chosen profile. Without a successful preview there is nothing to
 * import. Failures end up as text inside the dialog.
 */
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"

#include <fstream>
#include <string_view>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// Width in pixels of the wrapped labels; their height follows from their text.
constexpr int WRAP = 520;

// A closed dialog is deleted by Qt, so a pointer kept to one must notice its end, as QPointer
// does. The modality blocks the other windows, although the dialogs are opened with show(), which
// returns at once.
void set_up_window(QDialog& dialog, const QString& title) {
    dialog.setAttribute(Qt::WA_DeleteOnClose);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::ApplicationModal);
}

// Fixed size, 80 right of and 60 below the main window's top-left corner.
void place(QDialog& dialog) {
    // The size is settled before the move. Without a parent the window system chooses the
    // position.
    fit_fixed_window(dialog);
    if (const QWidget* owner = dialog.parentWidget())
        dialog.move(owner->mapToGlobal(QPoint(SHARE_DIALOG_OFFSET_X, SHARE_DIALOG_OFFSET_Y)));
}

QLabel* label(QWidget* parent, Theme& theme, const QString& text, FontRole font, ColorRole colour, bool wrap) {
    auto* l = new QLabel(text, parent);
    theme.style_label(*l, font, color(colour));
    // Names, authors and paths from outside end up in these labels. Left to itself, QLabel guesses
    // the format and would render text that looks like markup as rich text.
    l->setTextFormat(Qt::PlainText);
    if (wrap) {
        l->setWordWrap(true);
        l->setFixedWidth(WRAP);
    }
    return l;
}

// The box is sized by text rather than pixels: with a line spacing of 15, 7 lines give a height of
// 7 * 15 + 14 = 119.
QPlainTextEdit* code_edit(QWidget* parent, Theme& theme, int columns, int lines, bool read_only) {
    auto* box = new QPlainTextEdit(parent);
    box->setFont(theme.qfont(FontRole::mono));
    box->setReadOnly(read_only);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word too, so a long code without blanks stays within the box's width.
    box->setWordWrapMode(QTextOption::WrapAnywhere);
    const QFontMetrics metrics(box->font());
    box->setFixedSize(text_columns_width(box->font(), columns) + 16, metrics.lineSpacing() * lines + 14);
    return box;
}

ThemedButton* button(QWidget* parent, Theme& theme, const QString& text, int width, int height,
                     std::function<void()> command) {
    return new ThemedButton(parent, theme, text, std::move(command),
                            caption_fit_width(theme.qfont(FontRole::nav), text, width), height);
}

// The text of a share file chosen by the player; IoError when it cannot be
// read or is not UTF-8 text, ShareError ERR_TOO_LARGE past the input limit.
std::string read_share_file(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are in the file, so no line end is translated before the
    // UTF-8 check.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("cannot read " + path.string());
    std::string text = read_share_input(in);
    // Only a real read error sets bad(); reaching the end of the file does not. Without this check
    // a read that broke off would pass as a shorter text.
    if (in.bad()) throw IoError("cannot read " + path.string());
    if (!utf8::is_valid(text)) throw IoError(path.string() + " is not UTF-8 text");
    return text;
}

}  // namespace

// Makes a file name without extension from a route name: " Ab: 1/2. " first becomes " Ab_ 1_2. "
// and then "Ab_ 1_2". Bytes of multi-byte UTF-8 characters pass unchanged.
std::string share_file_stem(const std::string& route_name) {
    std::string stem;
    for (const char c : route_name) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20,
        // turning each non-ASCII letter into underscores.
        const auto byte = static_cast<unsigned char>(c);
        // Characters no file name of the supported systems may hold.
        const bool unfit = byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
        stem += unfit ? '_' : c;
    }
    // Leading and trailing blanks and dots make names that Windows drops or refuses.
    const auto first = stem.find_first_not_of(" .");
    // Reached for an empty name or one of blanks and dots only. A name such as "///" does not come
    // here, as it has already become "___".
    if (first == std::string::npos) return "route";
    return stem.substr(first, stem.find_last_not_of(" .") - first + 1);
}

// A profile "Ana" with race "Dwarf" and klass "Priest" reads "Ana (Dwarf Priest)". Two profiles
// can give the same label, so it must not serve as a key.
std::string share_profile_choice(const PersonalProfile& profile) {
    return profile.name + " (" + profile.race + " " + profile.klass + ")";
}

// ---- ShareExportDialog ----

ShareExportDialog::ShareExportDialog(QWidget* parent, Theme& theme, const Translator& tr, RouteDraft route,
                                     PersonalProfile profile, RouteServices services)
    : QDialog(parent ? parent->window() : nullptr),
      theme_(theme),
      tr_(tr),
      route_(std::move(route)),
      profile_(std::move(profile)),
      services_(std::move(services)) {
    set_up_window(*this, qtr(tr_, "share.title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    column->addWidget(label(this, theme_, qtr(tr_, "share.title"), FontRole::heading, ColorRole::gold, false));
    column->addWidget(label(this, theme_, qtr(tr_, "share.code_hint"), FontRole::small, ColorRole::text_dim, true));
    auto* alias_row = new QHBoxLayout();
    alias_row->addWidget(label(this, theme_, qtr(tr_, "share.author"), FontRole::body, ColorRole::text, false));
    alias_ = new QLineEdit(this);
    alias_->setFixedWidth(text_columns_width(alias_->font(), 30));
    // refresh_code uses code_box_ and message_, which are created further down. The alias text
    // must therefore not be changed between this connection and their creation.
    connect(alias_, &QLineEdit::textChanged, this,
            widget_action(this, "Share code", [this](const QString&) { refresh_code(); }));
    alias_row->addWidget(alias_);
    alias_row->addStretch(1);
    column->addLayout(alias_row);
    code_box_ = code_edit(this, theme_, 64, 7, true);
    column->addWidget(code_box_);
    message_ = label(this, theme_, QString(), FontRole::small, ColorRole::bad, true);
    column->addWidget(message_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    copy_ = button(this, theme_, qtr(tr_, "share.copy"), 190, 36, [this] { copy_code(); });
    save_ = button(this, theme_, qtr(tr_, "share.save_file"), 190, 36, [this] { save_file(); });
    close_ = button(this, theme_, qtr(tr_, "close"), 110, 36, [this] { close(); });
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    column->addLayout(buttons);
    // Shows the code for the still empty alias at once, and has to wait until the code box and the
    // message label exist.
    refresh_code();
    place(*this);
}

ShareExportDialog::~ShareExportDialog() = default;

void ShareExportDialog::paintEvent(QPaintEvent*) { paint_dialog_frame(*this); }

// Shows one message in the ok or bad colour; an empty text clears the line. The window is refitted
// each time because a wrapped message changes the height needed.
void ShareExportDialog::show_message(const QString& text, bool ok) {
    theme_.style_label(*message_, FontRole::small, color(ok ? ColorRole::ok : ColorRole::bad));
    // A long path may hold no blank to break at, so wrap points are added to keep it within the
    // label's fixed width.
    message_->setText(with_path_wrap_points(text));
    fit_fixed_window(*this);
}

// Runs at opening and after every change of the alias. It keeps code_ and the box in step: both
// hold the new code, or both are empty when encoding failed, so an outdated code cannot be copied.
void ShareExportDialog::refresh_code() {
    try {
        code_ = encode_share(route_, profile_, ustr(alias_->text()));
        // Removes an earlier refusal, and also a "copied" or "saved" note that belonged to the
        // previous code.
        show_message(QString(), false);
        code_box_->setPlainText(qstr(*code_));
    } catch (const ShareError& refusal) {
        // The refusal code itself, untranslated.
        code_.reset();
        code_box_->clear();
        show_message(qstr(refusal.what()), false);
    } catch (const std::exception& error) {
        code_.reset();
        code_box_->clear();
        show_message(qstr(describe_exception(error)), false);
    }
}

void ShareExportDialog::copy_code() {
    // Without a code the refusal from refresh_code stays visible and the clipboard keeps its
    // content.
    if (!code_) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(qstr(*code_));
    show_message(qtr(tr_, "share.copied"), true);
}

// Works from the route, profile and current alias rather than from code_, so a refusal can turn up
// here as well and is shown in the same way.
void ShareExportDialog::save_file() {
    try {
        SaveRequest request{qtr(tr_, "share.save_file"), qstr(share_file_stem(route_.name) + ".wlroute"),
                            {{QStringLiteral("Wayloft route"), QStringLiteral("*.wlroute")}}, QStringLiteral(".wlroute")};
        const std::optional<QString> chosen = services_.save_file(this, request);
        // A cancelled file dialog changes nothing, not even the message shown.
        if (!chosen || chosen->isEmpty()) return;
        // The message names the path that write_wlroute returns, not the one picked in the dialog.
        const std::filesystem::path written =
            write_wlroute(route_, profile_, std::filesystem::path(ustr(*chosen)), ustr(alias_->text()));
        show_message(qtr(tr_, "share.saved", {{"path", written.string()}}), true);
    } catch (const ShareError& refusal) {
        show_message(qstr(refusal.what()), false);
    } catch (const std::exception& error) {
        show_message(qstr(describe_exception(error)), false);
    }
}

// ---- ShareImportDialog ----

ShareImportDialog::ShareImportDialog(QWidget* parent, Theme& theme, const Translator& tr, RouteServices services,
                                     OnImported on_imported, std::optional<std::string> preferred_profile)
    : QDialog(parent ? parent->window() : nullptr),
      theme_(theme),
      tr_(tr),
      services_(std::move(services)),
      on_imported_(std::move(on_imported)) {
    set_up_window(*this, qtr(tr_, "share.import_title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    column->addWidget(label(this, theme_, qtr(tr_, "share.import_title"), FontRole::heading, ColorRole::gold, false));
    column->addWidget(label(this, theme_, qtr(tr_, "share.paste_hint"), FontRole::small, ColorRole::text_dim, true));
    source_ = code_edit(this, theme_, 64, 6, false);
    column->addWidget(source_);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    browse_ = button(this, theme_, qtr(tr_, "share.browse"), 170, 32, [this] { browse(); });
    preview_ = button(this, theme_, qtr(tr_, "share.preview"), 150, 32, [this] { run_preview(); });
    row->addWidget(browse_);
    row->addWidget(preview_);
    row->addWidget(label(this, theme_, qtr(tr_, "share.profile"), FontRole::body, ColorRole::text, false));
    profile_box_ = new QComboBox(this);
    profile_box_->setFixedWidth(text_columns_width(profile_box_->font(), 40) + 24);
    row->addWidget(profile_box_);
    row->addStretch(1);
    column->addLayout(row);
    info_ = label(this, theme_, QString(), FontRole::body, ColorRole::text, true);
    warning_ = label(this, theme_, QString(), FontRole::small, ColorRole::warn, true);
    error_ = label(this, theme_, QString(), FontRole::small, ColorRole::bad, true);
    column->addWidget(info_);
    column->addWidget(warning_);
    column->addWidget(error_);
    auto* buttons = new QHBoxLayout();
    import_ = button(this, theme_, qtr(tr_, "share.import_btn"), 230, 38, [this] { import_payload(); });
    // Only a preview with usable quests enables this button.
    import_->set_enabled(false);
    cancel_ = button(this, theme_, qtr(tr_, "cancel"), 110, 38, [this] { close(); });
    buttons->addWidget(import_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);

    // The profile list is read once, when the dialog opens.
    try {
        // If the list cannot be read the dialog still opens and can preview, but with no profiles
        // the import button stays disabled.
        profiles_ = services_.profiles().list();
    } catch (const std::exception& error) {
        error_->setText(qstr(describe_exception(error)));
    }
    // The preferred profile wins, otherwise the first: with three profiles and the second
    // preferred the index goes from 0 to 1. A preferred id that is not listed leaves 0, and an
    // empty list gives -1, no selection.
    int selected = profiles_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < profiles_.size(); ++i) {
        // Each entry keeps its profile id: equal labels stay apart.
        profile_box_->addItem(qstr(share_profile_choice(profiles_[i])), qstr(profiles_[i].profile_id));
        if (preferred_profile && profiles_[i].profile_id == *preferred_profile) selected = static_cast<int>(i);
    }
    // Set after filling, because a combo box selects its first item by itself when that is added.
    profile_box_->setCurrentIndex(selected);
    place(*this);
}

ShareImportDialog::~ShareImportDialog() = default;

void ShareImportDialog::paintEvent(QPaintEvent*) { paint_dialog_frame(*this); }

void ShareImportDialog::browse() {
    // Refits the window on every way out, early returns included, since an error line may have
    // changed the height.
    const auto refit = qScopeGuard([this] { fit_fixed_window(*this); });
    try {
        const std::optional<QString> chosen =
            services_.open_file(this, qtr(tr_, "share.browse"),
                                {{QStringLiteral("Wayloft route"), QStringLiteral("*.wlroute *.txt")},
                                 {QStringLiteral("All files"), QStringLiteral("*.*")}});
        if (!chosen || chosen->isEmpty()) return;
        std::string text;
        try {
            text = read_share_file(std::filesystem::path(ustr(*chosen)));
        } catch (const std::exception& error) {
            // The text box and an earlier preview stay as they were when the file cannot be read.
            error_->setText(qstr(error.what()));
            return;
        }
        // The file's text goes through the box, because run_preview reads its input from there.
        // Pasted and loaded text thus take the same path.
        source_->setPlainText(qstr(text));
        run_preview();
    } catch (const std::exception& error) {
        error_->setText(qstr(describe_exception(error)));
    }
}

void ShareImportDialog::run_preview() {
    // The lines below may take several wrapped lines each: the window grows to show them whole.
    const auto refit = qScopeGuard([this] { fit_fixed_window(*this); });
    // The old result is dropped before decoding, so a text that is refused cannot leave the
    // previous route ready for import.
    payload_.reset();
    import_->set_enabled(false);
    info_->clear();
    warning_->clear();
    error_->clear();
    try {
        SharePayload payload;
        try {
            payload = decode_share(ustr(source_->toPlainText()));
        } catch (const ShareError& refusal) {
            error_->setText(qtr(tr_, "share.err", {{"err", refusal.what()}}));
            return;
        }
        // The preview has to read the payload before it is moved into payload_.
        const SharePreview shown = preview(payload, services_.known_quests());
        payload_ = std::move(payload);
        info_->setText(qtr(tr_, "share.preview_line",
                           {{"name", shown.name},
                            {"race", shown.race},
                            {"klass", shown.klass},
                            {"lo", shown.level_start},
                            {"hi", shown.level_end},
                            {"n", static_cast<long long>(shown.quest_usable)}}));
        QStringList warnings;
        if (!shown.author.empty()) warnings << qtr(tr_, "share.author") + ": " + qstr(shown.author);
        if (!shown.quest_unknown.empty()) {
            QStringList listed;
            // Only the first ids are listed, while the count in the message covers them all. If
            // the limit were 10, 14 unknown ids would give n = 14 and ten numbers.
            for (std::size_t i = 0; i < shown.quest_unknown.size() && i < SHARE_UNKNOWN_LISTED; ++i)
                listed << QString::number(shown.quest_unknown[i]);
            warnings << qtr(tr_, "share.unknown_qids",
                            {{"n", static_cast<long long>(shown.quest_unknown.size())}, {"list", ustr(listed.join(", "))}});
        }
        // A route without any usable quest is still described in the info line; this warning tells
        // why the import button stays disabled.
        if (shown.quest_usable == 0) warnings << qtr(tr_, "share.err", {{"err", "ERR_NO_KNOWN_QUESTS"}});
        warning_->setText(warnings.join("\n"));
        // Both conditions are needed: 12 usable quests with no profile to receive them leave the
        // button disabled. It is the last step, so a failure further up never enables it.
        import_->set_enabled(shown.quest_usable > 0 && !profiles_.empty());
    } catch (const std::exception& error) {
        // payload_ may already be set when building the texts fails, so it is cleared again.
        payload_.reset();
        error_->setText(qstr(describe_exception(error)));
    }
}

// Stores the payload of the last preview under the selected profile, passes the new route to the
// callback, then closes and confirms. On failure the dialog stays open with the reason in the
// error line.
void ShareImportDialog::import_payload() {
    if (!payload_) return;
    auto refit = qScopeGuard([this] { fit_fixed_window(*this); });
    try {
        const std::string id = ustr(profile_box_->currentData().toString());
        // Points into profiles_, which is filled in the constructor and not changed afterwards, so
        // it stays valid during the import.
        const PersonalProfile* chosen = nullptr;
        for (const PersonalProfile& p : profiles_)
            if (p.profile_id == id) {
                chosen = &p;
                break;
            }
        if (!chosen) {
            error_->setText(qtr(tr_, "share.err", {{"err", "no profile"}}));
            return;
        }
        ShareImport imported;
        try {
            // The known quests are asked for again here instead of being kept from the preview.
            imported = import_route(*payload_, chosen->profile_id, services_.routes(), services_.known_quests());
        } catch (const ShareError& refusal) {
            error_->setText(qtr(tr_, "share.err", {{"err", refusal.what()}}));
            return;
        }
        // Called while the dialog is still open, so an exception from the callback is caught below
        // and shown in the error line.
        if (on_imported_) on_imported_(imported.route);
        // All that the closing message needs is put into locals first, because closing hands the
        // dialog over to deletion and its members must not be used once the box is up.
        Dialogs* dialogs = services_.dialogs;
        const QString title = qtr(tr_, "share.import_title");
        const QString done = qtr(tr_, "share.done", {{"name", imported.route.name}});
        // The box belongs to the window behind, not to the dialog that is about to go.
        QWidget* owner = parentWidget();
        // Otherwise the guard would refit the dialog after it was closed, when it may no longer
        // exist.
        refit.dismiss();
        close();
        if (dialogs) dialogs->showinfo(title, done, owner);
    } catch (const std::exception& error) {
        error_->setText(qstr(describe_exception(error)));
    }
}

// Returns at once with the dialog on screen. The dialog works on its own copies, so later edits of
// the route do not show in it. It deletes itself on closing, so the caller must not delete it or
// keep a plain pointer.
ShareExportDialog* open_share_export(QWidget* parent, Theme& theme, const Translator& tr, const RouteDraft& route,
                                     const PersonalProfile& profile, const RouteServices& services) {
    auto* dialog = new ShareExportDialog(parent, theme, tr, route, profile, services);
    dialog->show();
    return dialog;
}

// Same lifetime as the export dialog. The preferred profile only sets the first selection, and the
// player can pick another before importing. An empty callback is allowed and is skipped.
ShareImportDialog* open_share_import(QWidget* parent, Theme& theme, const Translator& tr, const RouteServices& services,
                                     ShareImportDialog::OnImported on_imported,
                                     std::optional<std::string> preferred_profile) {
    auto* dialog = new ShareImportDialog(parent, theme, tr, services, std::move(on_imported),
                                         std::move(preferred_profile));
    dialog->show();
    return dialog;
}

}  // namespace helmdeck
