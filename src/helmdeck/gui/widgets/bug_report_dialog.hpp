#pragma once
// The bug-report dialog: the player writes a short report (issue type,
// level, zone, race / class, quest or step and what happened), and the
// program hands the pre-filled public issue draft of the project's tracker
// to the browser for the player to review and submit there. Nothing is
// posted, logged or kept. The dialog is modal and returns at once.

#include <functional>
#include <string>

#include <QDialog>

#include "helmdeck/frame/bug_report.hpp"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace helmdeck {

class PageHost;
class ThemedButton;

// Asks the browser to open an address; false when the hand-off failed.
using UrlOpener = std::function<bool(const std::string& url)>;
// The platform's browser (xdg-open here).
UrlOpener system_url_opener();

class BugReportDialog : public QDialog {
    Q_OBJECT
public:
    BugReportDialog(QWidget* parent, PageHost& host, const BugReportFields& initial, UrlOpener opener);

    // The fields as typed (not yet trimmed).
    BugReportFields fields() const;
    // Checks, asks and opens the draft; closes the dialog when it was opened.
    void submit();

    QComboBox* category_box() const { return category_; }
    QLineEdit* level_entry() const { return level_; }
    QLineEdit* zone_entry() const { return zone_; }
    QLineEdit* profile_entry() const { return profile_; }
    QLineEdit* quest_entry() const { return quest_; }
    QPlainTextEdit* description_box() const { return description_; }
    ThemedButton* open_button() const { return open_; }
    ThemedButton* cancel_button() const { return cancel_; }

private:
    QLineEdit* entry_row(class QGridLayout& grid, int row, const char* key, const std::string& value);

    PageHost& host_;
    UrlOpener opener_;
    QComboBox* category_ = nullptr;
    QLineEdit* level_ = nullptr;
    QLineEdit* zone_ = nullptr;
    QLineEdit* profile_ = nullptr;
    QLineEdit* quest_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    ThemedButton* open_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

// Opens the dialog over `parent`'s window, pre-filled with `initial`; it
// deletes itself when closed.
BugReportDialog* open_bug_report(QWidget* parent, PageHost& host, const BugReportFields& initial = {},
                                 UrlOpener opener = system_url_opener());

}  // namespace helmdeck
