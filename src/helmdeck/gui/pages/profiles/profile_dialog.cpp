/*
 * Builds the profile form, keeps its dependent choices in step and turns its fields back into a
 * checked record. The constructor fills the controls from the given profile, or from defaults,
 * then runs race_changed() once so that the faction and class list match the race. Race and class
 * are held only as translated captions, and chosen_race() and chosen_class() map them back to
 * tokens for race_changed() and save(). save() works on a copy of the given profile and stores it
 * as the result only when validation finds no problem. The free functions convert between text and
 * values.
 */
#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"

#include <algorithm>
#include <set>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

// The std::set both sorts the names and drops repeats: "B", "", "A", "B" comes out as "", "A",
// "B". The leading empty entry lets the user pick no zone.
std::vector<std::string> profile_zone_choices(const std::vector<std::string>& zone_names) {
    std::set<std::string> distinct;
    for (const std::string& name : zone_names)
        if (!name.empty()) distinct.insert(name);
    std::vector<std::string> choices{""};
    choices.insert(choices.end(), distinct.begin(), distinct.end());
    return choices;
}

std::vector<std::string> parse_professions(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The bound is inclusive so that the text after the last comma is handled too. For "a, b"
    // (size 4) the first pass takes "A" and sets start to 2; the second finds no comma, uses 4 as
    // the end, takes "B" and sets start to 5, which ends the loop. Empty text makes one pass and
    // yields nothing.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string item = unicode::upper(unicode::trim(std::string_view(text).substr(start, comma - start)));
        if (!item.empty()) out.push_back(std::move(item));
        start = comma + 1;
    }
    return out;
}

// Each code is itself the translation key. The separator goes in only once text has content, so a
// single problem stands alone and no codes give an empty string.
std::string profile_problems_text(const std::vector<std::string>& codes, const Translator& tr) {
    std::string text;
    for (const std::string& code : codes) text += (text.empty() ? "" : "  •  ") + tr.tr(code);
    return text;
}

std::optional<int> spin_box_level(const QSpinBox& box) {
    // A ValueError becomes none here, so save() can go on to validation instead of being left by
    // the exception.
    try {
        return parse_level(ustr(box.cleanText()));
    } catch (const ValueError&) {
        return std::nullopt;
    }
}

namespace {

QLabel* grid_label(QWidget* parent, Theme& theme, const QString& text) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, FontRole::body, color(ColorRole::text));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

}  // namespace

// Works on the top-level window of the parent, so the dialog belongs to the window even when a
// nested widget opens it. given_ stays unchanged afterwards: race_changed() and save() both read
// it again.
ProfileDialog::ProfileDialog(QWidget* parent, Theme& theme, const Translator& tr,
                             std::optional<PersonalProfile> profile, std::vector<std::string> zone_choices)
    : QDialog(parent ? parent->window() : nullptr), theme_(theme), tr_(tr), given_(std::move(profile)),
      races_(profile_races()) {
    setWindowTitle(qtr(tr, given_ ? "profile.edit" : "profile.new"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(10);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    outer->addLayout(grid);

    const PersonalProfile start = given_.value_or(PersonalProfile{});
    name_ = new QLineEdit(qstr(start.name), this);
    name_->setMinimumWidth(text_columns_width(name_->font(), 34));

    race_ = new QComboBox(this);
    for (const std::string& race : races_) race_->addItem(qtr(tr, "race." + race));
    const auto stored_race = std::find(races_.begin(), races_.end(), unicode::upper(start.race));
    // Adding items to an empty combo box selects the first one, so an unknown or missing race
    // needs an explicit -1. The caption is then empty and chosen_race() returns no token.
    race_->setCurrentIndex(stored_race == races_.end() ? -1 : static_cast<int>(stored_race - races_.begin()));
    class_ = new QComboBox(this);
    faction_ = new QLabel(this);

    for (QComboBox* box : {race_, class_})
        box->setMinimumWidth(text_columns_width(box->font(), 24));

    level_start_ = new QSpinBox(this);
    level_end_ = new QSpinBox(this);
    for (QSpinBox* box : {level_start_, level_end_}) {
        // The range is set before the values because setValue() clamps to it.
        box->setRange(1, 60);
        box->setMinimumWidth(text_columns_width(box->font(), 6));
        box->setMaximumWidth(text_columns_width(box->font(), 8));
    }
    level_start_->setValue(given_ ? start.level_start.value_or(1) : 1);
    level_end_->setValue(given_ ? start.level_end.value_or(60) : 60);

    zone_ = new QComboBox(this);
    zone_->setEditable(true);
    // Typed text stays in the edit field and is not added to the list.
    zone_->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& zone : zone_choices) zone_->addItem(qstr(zone));
    zone_->setMinimumWidth(text_columns_width(zone_->font(), 31));
    // Set as text, not by index, so a stored zone that is not among the choices is still shown.
    zone_->setEditText(qstr(start.preferred_zones.empty() ? std::string() : start.preferred_zones.front()));

    playstyle_ = new QComboBox(this);
    playstyle_->addItem(qtr(tr, "profile.solo"));
    playstyle_->addItem(qtr(tr, "profile.group"));
    // Any stored playstyle other than GROUP, whatever its letter case, shows as solo.
    playstyle_->setCurrentIndex(unicode::upper(start.playstyle) == "GROUP" ? 1 : 0);
    playstyle_->setMinimumWidth(text_columns_width(playstyle_->font(), 24));

    std::string professions;
    for (const std::string& p : start.professions) professions += (professions.empty() ? "" : ", ") + p;
    professions_ = new QLineEdit(qstr(professions), this);
    professions_->setMinimumWidth(text_columns_width(professions_->font(), 34));

    const std::pair<const char*, QWidget*> rows[] = {
        {"profile.name", name_},           {"profile.race", race_},
        {"profile.class", class_},         {"profile.faction", faction_},
        {"profile.level_start", level_start_}, {"profile.level_end", level_end_},
        {"profile.zone", zone_},           {"profile.playstyle", playstyle_},
        {"profile.professions", professions_},
    };
    int row = 0;
    for (const auto& [key, field] : rows) {
        grid->addWidget(grid_label(this, theme, qtr(tr, key)), row, 0);
        grid->addWidget(field, row, 1, Qt::AlignLeft);
        ++row;
    }

    error_ = new QLabel(this);
    theme.style_label(*error_, FontRole::small, color(ColorRole::bad));
    error_->setWordWrap(true);
    error_->setFixedWidth(430);
    // Plain text keeps Qt from reading markup into the messages.
    error_->setTextFormat(Qt::PlainText);
    outer->addWidget(error_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QFont button_font = theme.qfont(FontRole::nav);
    save_ = new ThemedButton(this, theme, qtr(tr, "save"), [this] { save(); },
                             caption_fit_width(button_font, qtr(tr, "save"), 140), 36);
    cancel_ = new ThemedButton(this, theme, qtr(tr, "cancel"), [this] { reject(); },
                               caption_fit_width(button_font, qtr(tr, "cancel"), 140), 36);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);

    // Connected only after the stored race was selected, so that selection triggers nothing and
    // the direct call below does the first fill. The size is fixed after it, when the class list
    // has its entries.
    connect(race_, &QComboBox::currentIndexChanged, this, widget_action(this, "Profile", [this] { race_changed(); }));
    race_changed();
    adjustSize();
    setFixedSize(sizeHint());
    name_->setFocus(Qt::OtherFocusReason);
}

std::string ProfileDialog::chosen_race() const {
    // A label goes back to its token through the translations of the active language.
    const std::string label = ustr(race_->currentText());
    // The first race whose translation equals the caption wins. The empty check keeps a box
    // without a selection from matching a race with an empty translation.
    for (const std::string& race : races_)
        if (!label.empty() && tr_.tr("race." + race) == label) return race;
    return {};
}

std::string ProfileDialog::chosen_class() const {
    const std::string label = ustr(class_->currentText());
    // Searches every class, not just those of the chosen race; race_changed() is what limits the
    // box to legal ones.
    for (const std::string& klass : profile_classes())
        if (!label.empty() && tr_.tr("class." + klass) == label) return klass;
    return {};
}

void ProfileDialog::race_changed() {
    const std::string race = chosen_race();
    // Without a race the faction shows a muted dash, and the class box is left as it is.
    if (race.empty()) {
        faction_->setText(QString::fromUtf8("—"));
        theme_.style_label(*faction_, FontRole::body, color(ColorRole::muted));
        return;
    }
    faction_->setText(qtr(tr_, "faction." + faction_of(race).value_or("")));
    theme_.style_label(*faction_, FontRole::body, color(ColorRole::text));
    const std::vector<std::string> classes = classes_for_race(race);
    class_->clear();
    for (const std::string& klass : classes) class_->addItem(qtr(tr_, "class." + klass));
    // The stored class comes back when the stored race is chosen again.
    std::size_t pick = 0;
    // Only the stored race looks up the stored class; another race, or a stored class missing from
    // the list, falls back to index 0. A stored class in third place gives pick 2.
    if (given_ && unicode::upper(given_->race) == race) {
        const auto it = std::find(classes.begin(), classes.end(), unicode::upper(given_->klass));
        if (it != classes.end()) pick = static_cast<std::size_t>(it - classes.begin());
    }
    if (!classes.empty()) class_->setCurrentIndex(static_cast<int>(pick));
}

void ProfileDialog::save() {
    // Starting from the given profile keeps the value of every field not assigned below.
    PersonalProfile record = given_.value_or(PersonalProfile{});
    record.name = unicode::trim(ustr(name_->text()));
    record.race = chosen_race();
    record.klass = chosen_class();
    record.faction = record.race.empty() ? std::string() : faction_of(record.race).value_or("");
    record.level_start = spin_box_level(*level_start_);
    record.level_end = spin_box_level(*level_end_);
    // The dialog edits one preferred zone.
    const std::string zone = unicode::trim(ustr(zone_->currentText()));
    record.preferred_zones = zone.empty() ? std::vector<std::string>{} : std::vector<std::string>{zone};
    record.playstyle = playstyle_->currentText() == qtr(tr_, "profile.solo") ? "SOLO" : "GROUP";
    record.professions = parse_professions(ustr(professions_->text()));

    const std::vector<std::string> problems = validate_profile(record);
    // Returning before result_ is set leaves the dialog open with the entries untouched, so the
    // user can correct them and save again.
    if (!problems.empty()) {
        error_->setText(qstr(profile_problems_text(problems, tr_)));
        return;
    }
    error_->clear();
    // Stored before accept(), because that call closes the dialog and signals listeners who may
    // read the result.
    result_ = std::move(record);
    accept();
}

void ProfileDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::panel));
    painter.setPen(color(ColorRole::border));
    // A one-pixel outline reaches one pixel past the rectangle's width and height. At 400 pixels
    // wide, the reduced rectangle puts the right edge on column 399, the last visible one.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace helmdeck
