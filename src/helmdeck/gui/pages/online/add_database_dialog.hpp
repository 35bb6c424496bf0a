#pragma once
// The Add database dialog: registers a public data source of the user's
// own (a name, an https address or a repository path "owner/name/path",
// a parser format and the user's explicit permission to fetch it) with the
// provider registry. Nothing is stored until the registry accepts the
// provider description; a refusal shows the registry's codes and keeps the dialog open. The
// source is fetched only by the next online check the user starts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

#include "helmdeck/support/json/json_writer.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

// The registry id of a source name: case-folded, every character other
// than a letter, a digit, "_" or "-" made "_", "_" and "-" stripped from
// both ends; "source" when nothing is left.
std::string source_id(std::string_view name);

// What the entries make: the id and provider description to register, or the catalogue key
// of the error line.
struct SourceForm {
    std::string name;
    std::string address;
    std::string parser;
    bool trusted = false;
};
struct SourceDescription {
    std::optional<std::string> error_key;
    std::string id;
    OrderedJson description;
};
SourceDescription source_description(const SourceForm& form);

class AddDatabaseDialog : public QDialog {
    Q_OBJECT
public:
    // `owner`: the main window the dialog is placed over.
    AddDatabaseDialog(QWidget* owner, Theme& theme, const Translator& tr, std::filesystem::path state_dir);

    // Checks the entries and registers the source; on success the dialog
    // closes with the name as its result, else the error line says why.
    void save();
    // The registered source's name, once saved.
    const std::optional<std::string>& result_name() const { return result_; }
    bool finished() const { return finished_; }

    QLineEdit* name_entry() const { return name_; }
    QLineEdit* url_entry() const { return url_; }
    QComboBox* parser_choice() const { return parser_; }
    QCheckBox* trust_box() const { return trust_; }
    QLabel* error_label() const { return error_; }
    ThemedButton* save_button() const { return save_; }
    ThemedButton* cancel_button() const { return cancel_; }

    void done(int result) override;

private:
    const Translator& tr_;
    std::filesystem::path state_dir_;
    std::optional<std::string> result_;
    bool finished_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* url_ = nullptr;
    QComboBox* parser_ = nullptr;
    QCheckBox* trust_ = nullptr;
    QLabel* error_ = nullptr;
    ThemedButton* save_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

}  // namespace helmdeck
