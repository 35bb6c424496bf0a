#pragma once
// ProfileDialog: the modal form that creates or edits one personal profile.
// Race and class are chosen from the legal table (the class list follows
// the race), the faction follows from the race, and Save checks the record
// with the profile rules before closing; problems stay in the error line
// with every field as typed. The caller runs it (Dialogs::run_dialog) and
// then reads result(): none when cancelled.

#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "helmdeck/profiles/personal_profile.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

// The zone choices of the dialog: an empty entry, then the distinct
// non-empty names of the uiMap-to-name table in plain text order.
std::vector<std::string> profile_zone_choices(const std::vector<std::string>& zone_names);

// The professions of the entry: split at commas, trimmed, upper-cased, empty items dropped.
std::vector<std::string> parse_professions(const std::string& text);

// The translated problem codes of a profile, joined by "  •  ".
std::string profile_problems_text(const std::vector<std::string>& codes, const Translator& tr);

// A level as a spin box's text shows it; none when it is not a whole number.
std::optional<int> spin_box_level(const QSpinBox& box);

class ProfileDialog : public QDialog {
    Q_OBJECT
public:
    // `zone_choices` as profile_zone_choices gives them.
    ProfileDialog(QWidget* parent, Theme& theme, const Translator& tr, std::optional<PersonalProfile> profile,
                  std::vector<std::string> zone_choices);

    // The checked record, or none (cancelled, or not saved yet).
    const std::optional<PersonalProfile>& result() const { return result_; }

    // The Save button: builds and checks the record; closes when it is valid.
    void save();

    QLineEdit* name_entry() const { return name_; }
    QComboBox* race_box() const { return race_; }
    QComboBox* class_box() const { return class_; }
    QLabel* faction_label() const { return faction_; }
    QSpinBox* level_start_box() const { return level_start_; }
    QSpinBox* level_end_box() const { return level_end_; }
    QComboBox* zone_box() const { return zone_; }
    QComboBox* playstyle_box() const { return playstyle_; }
    QLineEdit* professions_entry() const { return professions_; }
    QLabel* error_label() const { return error_; }
    ThemedButton* save_button() const { return save_; }
    ThemedButton* cancel_button() const { return cancel_; }

    // The race and class tokens the two choices show (empty: none).
    std::string chosen_race() const;
    std::string chosen_class() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void race_changed();

    Theme& theme_;
    const Translator& tr_;
    std::optional<PersonalProfile> given_;
    std::optional<PersonalProfile> result_;
    std::vector<std::string> races_;
    QLineEdit* name_ = nullptr;
    QComboBox* race_ = nullptr;
    QComboBox* class_ = nullptr;
    QLabel* faction_ = nullptr;
    QSpinBox* level_start_ = nullptr;
    QSpinBox* level_end_ = nullptr;
    QComboBox* zone_ = nullptr;
    QComboBox* playstyle_ = nullptr;
    QLineEdit* professions_ = nullptr;
    QLabel* error_ = nullptr;
    ThemedButton* save_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

}  // namespace helmdeck
