#pragma once
// The two share dialogs of the route pages. ShareExportDialog shows the
// share code of one draft (with an optional creator alias), copies it to
// the clipboard or saves the payload as a ".wlroute" file.
// ShareImportDialog takes a pasted code or a chosen file, checks it, shows
// a preview with its warnings and, only by its import button, stores a new
// draft under the local profile the player picks; no stored draft changes.
//
// Both are windows of their own over the main window, modal without
// blocking their caller: the open_ functions show them and return them.

#include <functional>
#include <optional>
#include <string>

#include <QDialog>

#include "helmdeck/gui/pages/routes/route_services.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/sharing/route_share.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

// Where both dialogs sit: this far right of and below the main window's top-left corner.
inline constexpr int SHARE_DIALOG_OFFSET_X = 80;
inline constexpr int SHARE_DIALOG_OFFSET_Y = 60;
// How many unknown quest ids the import preview lists.
inline constexpr std::size_t SHARE_UNKNOWN_LISTED = 12;

class ShareExportDialog : public QDialog {
    Q_OBJECT
public:
    ShareExportDialog(QWidget* parent, Theme& theme, const Translator& tr, RouteDraft route, PersonalProfile profile,
                      RouteServices services);
    ~ShareExportDialog() override;

    // Makes the code again from the draft, the profile and the alias.
    void refresh_code();
    void copy_code();
    void save_file();
    // The code kept now; none after a refusal.
    const std::optional<std::string>& code() const { return code_; }

    QLineEdit* alias_entry() const { return alias_; }
    QPlainTextEdit* code_box() const { return code_box_; }
    QLabel* message_label() const { return message_; }
    ThemedButton* copy_button() const { return copy_; }
    ThemedButton* save_button() const { return save_; }
    ThemedButton* close_button() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show_message(const QString& text, bool ok);

    Theme& theme_;
    const Translator& tr_;
    RouteDraft route_;
    PersonalProfile profile_;
    RouteServices services_;
    std::optional<std::string> code_;
    QLineEdit* alias_ = nullptr;
    QPlainTextEdit* code_box_ = nullptr;
    QLabel* message_ = nullptr;
    ThemedButton* copy_ = nullptr;
    ThemedButton* save_ = nullptr;
    ThemedButton* close_ = nullptr;
};

class ShareImportDialog : public QDialog {
    Q_OBJECT
public:
    using OnImported = std::function<void(const RouteDraft& draft)>;

    ShareImportDialog(QWidget* parent, Theme& theme, const Translator& tr, RouteServices services,
                      OnImported on_imported = {}, std::optional<std::string> preferred_profile = std::nullopt);
    ~ShareImportDialog() override;

    void browse();
    void run_preview();
    void import_payload();
    // The payload of the last successful preview.
    const std::optional<SharePayload>& payload() const { return payload_; }

    QPlainTextEdit* source_box() const { return source_; }
    QComboBox* profile_box() const { return profile_box_; }
    QLabel* info_label() const { return info_; }
    QLabel* warning_label() const { return warning_; }
    QLabel* error_label() const { return error_; }
    ThemedButton* browse_button() const { return browse_; }
    ThemedButton* preview_button() const { return preview_; }
    ThemedButton* import_button() const { return import_; }
    ThemedButton* cancel_button() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Theme& theme_;
    const Translator& tr_;
    RouteServices services_;
    OnImported on_imported_;
    std::vector<PersonalProfile> profiles_;
    std::optional<SharePayload> payload_;
    QPlainTextEdit* source_ = nullptr;
    QComboBox* profile_box_ = nullptr;
    QLabel* info_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* error_ = nullptr;
    ThemedButton* browse_ = nullptr;
    ThemedButton* preview_ = nullptr;
    ThemedButton* import_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

// "Name (ORC SHAMAN)": how the import dialog lists a profile.
std::string share_profile_choice(const PersonalProfile& profile);

// Show the dialogs (the pages save the draft first) and return them; they
// delete themselves when closed.
ShareExportDialog* open_share_export(QWidget* parent, Theme& theme, const Translator& tr, const RouteDraft& route,
                                     const PersonalProfile& profile, const RouteServices& services);
ShareImportDialog* open_share_import(QWidget* parent, Theme& theme, const Translator& tr, const RouteServices& services,
                                     ShareImportDialog::OnImported on_imported = {},
                                     std::optional<std::string> preferred_profile = std::nullopt);

}  // namespace helmdeck
