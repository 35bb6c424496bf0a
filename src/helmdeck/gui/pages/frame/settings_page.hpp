#pragma once
// The settings page ("settings"): the display language, the five folder and
// file settings that the operations read, the text size of the next start,
// where the program keeps its data, and the reset of four paths to their
// defaults. Every change is written to the settings file at once; there is
// no Save button. What the page shows is fixed when it is built (the hub
// builds it again after a language change).

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/support/json/json_writer.hpp"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace helmdeck {

class Settings;
class ThemedButton;

// The path settings the page edits, in the order of its rows.
inline const std::array<const TextOrNoneSetting*, 5> SETTINGS_PAGE_PATHS = {
    &setting::wow_dir, &setting::wow_cache_path, &setting::wl_db_path, &setting::snapshot_path,
    &setting::output_path};
// The settings "Reset paths" sets back to their defaults.
inline const std::array<const TextOrNoneSetting*, 4> RESETTABLE_PATHS = {
    &setting::wow_cache_path, &setting::wl_db_path, &setting::snapshot_path, &setting::output_path};

struct FontScaleChoice {
    const char* label_key;
    double value;
};
inline constexpr std::array<FontScaleChoice, 3> FONT_SCALE_CHOICES = {{
    {"set.font.normal", 1.0}, {"set.font.large", 1.18}, {"set.font.largest", 1.4}}};

// What the page needs of the hub.
struct SettingsPageServices {
    Settings* settings = nullptr;
    // Writes the settings file; a failure is the settings' own save error.
    std::function<void()> save;
    // Switches the display language (the hub rebuilds every page).
    std::function<void(const std::string& code)> set_language;
    // The game's AddOns folder, or none.
    std::function<std::optional<std::filesystem::path>()> detect_addons;
    // The defaults of RESETTABLE_PATHS, by key.
    std::map<std::string, std::string, std::less<>> path_defaults;
    std::string version;
    std::filesystem::path workspace;
    std::filesystem::path repo_root;
};

// The choice that a `font_scale` value marks: an empty value counts as
// 1.18; a value that is none of the three choices marks none.
std::optional<std::size_t> marked_font_choice(const Json& font_scale);

class SettingsPage : public Page {
    Q_OBJECT
public:
    SettingsPage(QWidget* parent, PageHost& app, SettingsPageServices services);

    void build() override;
    QString title() const override;

    QComboBox* language_box() const { return language_; }
    // The entry of one of SETTINGS_PAGE_PATHS, or none.
    QLineEdit* path_entry(const TextOrNoneSetting& path) const;
    QRadioButton* font_choice(std::size_t index) const { return font_choices_.at(index); }
    QLabel* info_label() const { return info_; }
    ThemedButton* reset_button() const { return reset_; }

    void reset_paths();

private:
    void language_chosen(int index);
    void path_edited(const TextOrNoneSetting& path, const QString& text);
    void font_chosen(std::size_t index);
    bool save(const std::string& what);

    SettingsPageServices services_;
    QComboBox* language_ = nullptr;
    std::map<const TextOrNoneSetting*, QLineEdit*> entries_;
    std::array<QRadioButton*, 3> font_choices_{};
    QButtonGroup* font_group_ = nullptr;
    QLabel* info_ = nullptr;
    ThemedButton* reset_ = nullptr;
};

}  // namespace helmdeck
