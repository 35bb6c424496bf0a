/*
 * Shows the stored settings as input widgets and writes each change back at once. build() fills a
 * widget before connecting its signal, so showing a value does not count as a change. An edit then
 * goes through path_edited or font_chosen: the value is set in the shared Settings object first
 * and save() writes it out, with failures caught by run(). A language change goes to the hub
 * instead. entries_ links each path setting, by its address, to its line edit, which lets
 * reset_paths() update the screen too.
 */
#include "helmdeck/gui/pages/frame/settings_page.hpp"

#include <cmath>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "helmdeck/frame/settings.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"

namespace helmdeck {

namespace {

// Widths are counted in text columns, not pixels, so they grow with the font.
constexpr int LABEL_COLUMNS = 34;
constexpr int ENTRY_COLUMNS = 66;
constexpr int LANGUAGE_COLUMNS = 16;

// Settings are told apart by address, as in entries_. The last line stands for output_path: a path
// added to SETTINGS_PAGE_PATHS needs its own branch here, or it would carry that label.
const char* path_label_key(const TextOrNoneSetting& path) {
    if (&path == &setting::wow_dir) return "set.wow_dir";
    if (&path == &setting::wow_cache_path) return "set.wow_cache";
    if (&path == &setting::wl_db_path) return "set.wl_db";
    if (&path == &setting::snapshot_path) return "set.snapshot_path";
    return "set.output_path";
}

}  // namespace

// Null and the empty string keep the preset 1.18 and so mark index 1. The number 1.4 marks index
// 2, while 1.25 marks none. A text such as "1.4" is not a number and marks none either.
std::optional<std::size_t> marked_font_choice(const Json& font_scale) {
    double value = 1.18;
    if (font_scale.is_number()) {
        value = font_scale.get<double>();
    } else if (!font_scale.is_null() && !(font_scale.is_string() && font_scale.get<std::string>().empty())) {
        return std::nullopt;
    }
    // Compared with a tiny tolerance, so that a rounding difference in the stored number does not
    // lose the mark.
    for (std::size_t i = 0; i < FONT_SCALE_CHOICES.size(); ++i)
        if (std::fabs(FONT_SCALE_CHOICES[i].value - value) < 1e-9) return i;
    return std::nullopt;
}

SettingsPage::SettingsPage(QWidget* parent, PageHost& app, SettingsPageServices services)
    : Page(parent, app), services_(std::move(services)) {}

QString SettingsPage::title() const { return qtr(translator(), "set.title"); }

// Gives null for a setting without a row, and for every setting before build() has run.
QLineEdit* SettingsPage::path_entry(const TextOrNoneSetting& path) const {
    auto it = entries_.find(&path);
    return it == entries_.end() ? nullptr : it->second;
}

void SettingsPage::build() {
    const Translator& tr = translator();
    // `settings` must be set before the page is built: unlike the optional callbacks, it is used
    // without a test.
    Settings& settings = *services_.settings;
    QVBoxLayout* column = filling_panel_column(*this, 10);
    QWidget* body = column->parentWidget();

    auto* heading = new QLabel(qtr(tr, "set.title"), body);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    column->addWidget(heading);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    const QFont body_font = theme().qfont(FontRole::body);
    // The label column is at least LABEL_COLUMNS wide, and wider where a translated label needs
    // more, so no label is cut.
    auto add_label = [&](int row, const QString& text) {
        auto* label = new QLabel(text, body);
        theme().style_label(*label, FontRole::body, color(ColorRole::text));
        label->setMinimumWidth(std::max(text_columns_width(body_font, LABEL_COLUMNS), label->sizeHint().width()));
        grid->addWidget(label, row, 0);
    };

    // The language row.
    add_label(0, qtr(tr, "set.language"));
    language_ = new QComboBox(body);
    language_->setEditable(false);
    // The box shows the language's name and carries its code as item data, which language_chosen()
    // reads back.
    for (const LanguageName& lang : LANG_NAMES) language_->addItem(qstr(lang.name), qstr(lang.code));
    // findData() gives -1 for a code that is not in the list; the first language is then selected.
    // This happens before the signal is connected, so it triggers no language change.
    language_->setCurrentIndex(std::max(0, language_->findData(qstr(tr.current()))));
    language_->setMinimumWidth(text_columns_width(language_->font(), LANGUAGE_COLUMNS));
    auto* language_row = new QHBoxLayout();
    language_row->addWidget(language_);
    language_row->addStretch(1);
    grid->addLayout(language_row, 0, 1);
    connect(language_, &QComboBox::currentIndexChanged, this,
            guarded("Settings", [this](int index) { language_chosen(index); }));

    // The AddOns folder is looked for once, before the path rows are made.
    std::optional<std::filesystem::path> addons;
    // A failed detection is reported by run() and leaves `addons` empty; the rest of the page is
    // still built.
    run("Settings: detecting the AddOns folder", [&] {
        if (services_.detect_addons) addons = services_.detect_addons();
    });

    int row = 1;
    for (const TextOrNoneSetting* path : SETTINGS_PAGE_PATHS) {
        add_label(row, qtr(tr, path_label_key(*path)));
        auto* entry = new QLineEdit(body);
        entry->setMinimumWidth(text_columns_width(entry->font(), ENTRY_COLUMNS));
        std::string shown = settings.get(*path).value_or("");
        // The detected folder is shown, not stored: the setting stays empty
        // until the entry is edited.
        if (path == &setting::wow_dir && shown.empty() && addons) shown = addons->string();
        // Set before textChanged is connected. The other way round, filling the entry would save
        // at once and would store the detected folder.
        entry->setText(qstr(shown));
        entry->setCursorPosition(0);  // the start of a long path is what tells it apart
        // Fires for each change of the text, typed or set by code, which is why reset_paths() has
        // to block it.
        connect(entry, &QLineEdit::textChanged, this,
                guarded("Settings", [this, path](const QString& text) { path_edited(*path, text); }));
        grid->addWidget(entry, row, 1);
        entries_[path] = entry;
        ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    // Where the program keeps its data.
    auto text_or_dash = [](const std::string& text) { return text.empty() ? std::string("—") : text; };
    const std::string last_online = settings.get(setting::last_online_update).value_or("");
    // The first arg() call fills %1 to %9 and the second the remaining %10. The AddOns line shows
    // the detected folder, even where the setting above holds a different one.
    const QString info = QStringLiteral("%1: %2\n%3: %4\n%5: %6\n%7: %8\n%9: %10")
                             .arg(qtr(tr, "set.info.version"), qstr(services_.version), qtr(tr, "set.info.data"),
                                  qstr(services_.workspace.string()), qtr(tr, "set.info.repo"),
                                  qstr(services_.repo_root.string()), qtr(tr, "set.info.addons"),
                                  qstr(text_or_dash(addons ? addons->string() : std::string())),
                                  qtr(tr, "set.info.last_online"))
                             .arg(qstr(text_or_dash(last_online)));
    // A long path wraps onto the next line in a narrow window.
    info_ = fitted_label(body, theme(), FontRole::small, ColorRole::text_dim, info);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(info_);

    // The text size of the next start.
    auto* size_heading = new QLabel(qtr(tr, "set.font_scale"), body);
    theme().style_label(*size_heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(size_heading);
    auto* choices = new QHBoxLayout();
    choices->setSpacing(18);
    // A button group is exclusive by default, so choosing one size unmarks the others.
    font_group_ = new QButtonGroup(this);
    const std::optional<std::size_t> marked = marked_font_choice(settings.get(setting::font_scale));
    for (std::size_t i = 0; i < FONT_SCALE_CHOICES.size(); ++i) {
        auto* choice = new QRadioButton(qtr(tr, FONT_SCALE_CHOICES[i].label_key), body);
        choice->setFont(body_font);
        // With no marked choice all buttons start unchecked, which shows that the stored size is
        // none of the offered ones.
        choice->setChecked(marked && *marked == i);
        font_group_->addButton(choice, static_cast<int>(i));
        // `clicked` comes from the user alone. `toggled` would also fire for setChecked() and for
        // the button that loses its mark, and save the wrong size.
        connect(choice, &QRadioButton::clicked, this, guarded("Settings", [this, i] { font_chosen(i); }));
        choices->addWidget(choice);
        font_choices_[i] = choice;
    }
    choices->addStretch(1);
    column->addLayout(choices);
    auto* hint = new QLabel(qtr(tr, "set.restart_hint"), body);
    theme().style_label(*hint, FontRole::small, color(ColorRole::text_dim));
    column->addWidget(hint);

    const QString reset_text = qtr(tr, "set.reset");
    reset_ = new ThemedButton(body, theme(), reset_text, [this] { reset_paths(); },
                              caption_fit_width(theme().qfont(FontRole::nav), reset_text, 200), 30);
    column->addWidget(reset_, 0, Qt::AlignLeft);
    column->addStretch(1);
}

// `what` completes the run log entry, as in "Settings: saving the text size". The result is true
// when nothing failed, and also when no save service is set.
bool SettingsPage::save(const std::string& what) {
    return run("Settings: " + what, [this] {
        if (services_.save) services_.save();
    });
}

// An index of -1 has no item data and gives an empty code, so it is ignored. Choosing the current
// language again is ignored too, which spares a rebuild of every page.
void SettingsPage::language_chosen(int index) {
    const std::string code = ustr(language_->itemData(index).toString());
    if (code.empty() || code == translator().current()) return;
    run("Settings: changing the language", [&] {
        if (services_.set_language) services_.set_language(code);
    });
}

// Runs on each keystroke, so half-typed paths are stored as well. Clearing the entry stores an
// empty text; for wow_dir the detected folder then appears again when the page is next built.
void SettingsPage::path_edited(const TextOrNoneSetting& path, const QString& text) {
    services_.settings->set(path, ustr(text));
    save("saving " + std::string(path.key()));
}

// Only stores the number; nothing on this page is resized. An index outside the choices throws
// from at() before anything is set.
void SettingsPage::font_chosen(std::size_t index) {
    services_.settings->set(setting::font_scale, FONT_SCALE_CHOICES.at(index).value);
    save("saving the text size");
}

// Puts the RESETTABLE_PATHS back, which leaves wow_dir as the user set it. A path without an entry
// in path_defaults becomes empty.
void SettingsPage::reset_paths() {
    for (const TextOrNoneSetting* path : RESETTABLE_PATHS) {
        auto it = services_.path_defaults.find(path->key());
        const std::string value = it == services_.path_defaults.end() ? std::string() : it->second;
        // The value is stored directly here, because the blocked entry below does not pass it on
        // through path_edited(). It is stored even if the page has no entry for the path yet.
        services_.settings->set(*path, value);
        if (QLineEdit* entry = path_entry(*path)) {
            // One save for the whole reset, not one per entry.
            const QSignalBlocker quiet(entry);
            entry->setText(qstr(value));
        }
    }
    // The confirmation is logged only after a save without failure; run() has already reported any
    // other outcome.
    if (save("resetting the paths")) log(translator().tr("set.saved"));
}

}  // namespace helmdeck
