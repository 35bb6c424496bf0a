#pragma once
// The bug-report dialog: the player writes a short report, which becomes a
// pre-filled draft of a public issue that the browser opens for review.
// Nothing is posted, logged or stored. The home page opens it empty; other
// pages may pre-fill it.

#include <array>
#include <functional>
#include <string>

#include <QDialog>

#include "helmdeck/frame/bug_report_draft.hpp"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace helmdeck {

class Dialogs;
class Theme;
class ThemedButton;
class Translator;

// Asks the browser to open an address; false (or a failure) when it could not.
using BugReportOpener = std::function<bool(const std::string& url)>;

class BugReportDialog : public QDialog {
    Q_OBJECT
public:
    BugReportDialog(QWidget* parent, Theme& theme, const Translator& tr, Dialogs& dialogs, BugReportOpener open_url,
                    const BugReportFields& initial = {});

    // The fields as typed, trimmed.
    BugReportFields fields() const;
    // Checks the description, asks for confirmation and hands the draft to
    // the browser; the dialog closes only when the browser took it.
    void submit();

    QComboBox* category_box() const { return category_; }
    QLineEdit* entry(const std::string& field) const;
    QPlainTextEdit* description_box() const { return description_; }
    ThemedButton* open_button() const { return open_; }
    ThemedButton* cancel_button() const { return cancel_; }
    void set_url_opener(BugReportOpener opener) { open_url_ = std::move(opener); }

private:
    const Translator& tr_;
    Dialogs& dialogs_;
    BugReportOpener open_url_;
    QComboBox* category_ = nullptr;
    std::array<QLineEdit*, 4> entries_{};
    QPlainTextEdit* description_ = nullptr;
    ThemedButton* open_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

// Opens the dialog over `parent`'s window and returns at once (the dialog is
// modal and deletes itself when closed).
BugReportDialog* open_bug_report(QWidget* parent, Theme& theme, const Translator& tr, Dialogs& dialogs,
                                 BugReportOpener open_url, const BugReportFields& initial = {});

}  // namespace helmdeck
