/*
 * Supplies the parts of the quest verification editor: styled entries and labels, a framed section
 * for one endpoint, a single-line objective row, and a separate modal dialog that shows a diff for
 * approval. EndpointSection and ObjectiveNode work in both directions, as fill() writes JSON into
 * the widgets and read() builds new JSON from what they hold. Both keep a reference to the
 * QuestVerifyDialog, which must outlive them, and leave zone labels, map picks, zone changes and
 * marker redraws to it. Typing in certain entries redraws the markers through an event filter,
 * while values set from code do not.
 */
#include "helmdeck/gui/pages/review/verify_widgets.hpp"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/questreview/verify_form.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

// The smallest size of the diff view, in characters and lines. DiffDialog converts it to pixels
// with the metrics of its font, so the view grows with the font.
constexpr int DIFF_COLUMNS = 96;
constexpr int DIFF_LINES = 14;

QComboBox* read_only_box(QWidget* parent, const std::vector<QString>& items, int chars) {
    auto* box = new QComboBox(parent);
    box->setEditable(false);
    for (const QString& item : items) box->addItem(item);
    // Together with the size policy below, this ties the width to chars and not to the longest
    // item; a long zone name would otherwise stretch the whole form.
    box->setMinimumContentsLength(chars);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// The blank item comes first, so index 0 means that no zone is chosen. EndpointSection::clear()
// relies on this.
std::vector<QString> zone_items(const QuestVerifyDialog& dialog) {
    std::vector<QString> items{QString()};
    items.insert(items.end(), dialog.zone_labels().begin(), dialog.zone_labels().end());
    return items;
}

// Redraws the editor's markers after every key release in the entry.
class KeyReleaseRedraw : public QObject {
public:
    // Owned by the entry it watches and therefore destroyed with it. The dialog is only referenced
    // and has to outlive the entry.
    KeyReleaseRedraw(QObject* parent, QuestVerifyDialog& dialog) : QObject(parent), dialog_(dialog) {}
    // Waits for the release because the press has by then changed the text that the redraw reads.
    // Returning false lets the entry handle the event normally.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease)
            run_widget_action(qobject_cast<QWidget*>(watched), "markers", [this] { dialog_._refresh_markers(); });
        return false;
    }

private:
    QuestVerifyDialog& dialog_;
};

// Only key events reach the filter. Code that changes an entry with setText(), clear() or insert()
// has to see to the redraw itself.
void redraw_on_keys(QLineEdit* entry, QuestVerifyDialog& dialog) {
    entry->installEventFilter(new KeyReleaseRedraw(entry, dialog));
}

// The selection stays as it is when the dialog has no label for the map or the box does not list
// that label, so this cannot be used to blank the zone.
void select_zone(QComboBox* box, const QuestVerifyDialog& dialog, std::optional<std::int64_t> map_id) {
    const auto label = dialog.label_for_map(map_id);
    if (!label) return;
    const int index = box->findText(*label);
    if (index >= 0) box->setCurrentIndex(index);
}

Json opt_id(const std::optional<std::int64_t>& id) { return id ? Json(*id) : Json(); }

std::string entry_text(const QLineEdit* entry) { return unicode::trim(ustr(entry->text())); }

void set_fraction(QLineEdit* entry, const Json& value) { entry->setText(qstr(_fmt_xy(value))); }

ThemedButton* small_button(QWidget* parent, Theme& theme, const QString& caption, int width,
                           std::function<void()> command) {
    const QFont font = theme.qfont(FontRole::nav);
    return new ThemedButton(parent, theme, caption, std::move(command), caption_fit_width(font, caption, width), 28);
}

}  // namespace

QLineEdit* form_entry(QWidget* parent, Theme& theme, int chars) {
    auto* entry = new QLineEdit(parent);
    entry->setStyleSheet(QString("QLineEdit { background: %1; color: %2; selection-background-color: %3; }")
                             .arg(color(ColorRole::input_bg).name(), color(ColorRole::text).name(),
                                  color(ColorRole::select).name()));
    entry->setFont(theme.qfont(FontRole::body));
    // The metrics are taken after setFont(), so the width fits the font really used. With digits 7
    // pixels wide and 5 characters, the minimum is 7 * 5 + 12 = 47 pixels.
    const QFontMetrics metrics(entry->font());
    entry->setMinimumWidth(metrics.horizontalAdvance(QChar('0')) * chars + 12);
    return entry;
}

// An invalid colour means that the caller has no preference and gets the dim text colour.
QLabel* form_label(QWidget* parent, Theme& theme, const QString& text, const QColor& colour) {
    auto* label = new QLabel(text, parent);
    theme.style_label(*label, FontRole::body, colour.isValid() ? colour : color(ColorRole::text_dim));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Builds the header with its buttons, the two lines of fields and the origin note. The side string
// is this section's identity: it goes into the object name and tells the dialog which section a
// map pick is for.
EndpointSection::EndpointSection(QWidget* parent, QuestVerifyDialog& dialog, const QString& title, std::string side)
    : QFrame(parent), dialog_(dialog), side_(std::move(side)), title_(title) {
    Theme& theme = dialog.theme();
    const Translator& tr = dialog.translator();
    setFrameShape(QFrame::StyledPanel);
    // The border rule is bound to this object name because QLabel derives from QFrame: a plain
    // QFrame rule would also draw a border around each label inside. The name has to be set before
    // the style sheet below reads it.
    setObjectName(qstr("section_" + side_));
    setStyleSheet(QString("QFrame#%1 { border: 1px solid %2; }").arg(objectName(), color(ColorRole::border).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(6);

    auto* head = new QHBoxLayout();
    auto* heading = new QLabel(title, this);
    theme.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    head->addWidget(heading);
    head->addStretch(1);
    // The pick only arms the dialog and changes no field here. The section is named by side_, with
    // the remaining members of the target left empty.
    pick_ = small_button(this, theme, qtr(tr, "qe.pick_map"), 120,
                         widget_action(this, "pick", [this] { dialog_.arm_pick(PickTarget{side_, {}, {}, {}}); }));
    clear_ = small_button(this, theme, qtr(tr, "qe.clear"), 120, widget_action(this, "clear", [this] { clear(); }));
    head->addWidget(pick_);
    head->addWidget(clear_);
    column->addLayout(head);

    auto* first = new QHBoxLayout();
    first->addWidget(form_label(this, theme, qtr(tr, "qe.etype")));
    std::vector<QString> types;
    for (std::string_view t : correction::ENTITY_TYPES) types.push_back(qstr(t));
    type_ = read_only_box(this, types, 7);
    first->addWidget(type_);
    first->addWidget(form_label(this, theme, qtr(tr, "qe.eid")));
    id_ = form_entry(this, theme, 6);
    first->addWidget(id_);
    first->addWidget(form_label(this, theme, qtr(tr, "qe.ename")));
    name_ = form_entry(this, theme, 10);
    first->addWidget(name_, 1);
    column->addLayout(first);

    auto* second = new QHBoxLayout();
    second->addWidget(form_label(this, theme, qtr(tr, "qe.zone")));
    zone_ = read_only_box(this, zone_items(dialog), 12);
    second->addWidget(zone_, 1);
    second->addWidget(form_label(this, theme, qtr(tr, "qe.xy")));
    x_ = form_entry(this, theme, 5);
    y_ = form_entry(this, theme, 5);
    second->addWidget(x_);
    second->addWidget(y_);
    column->addLayout(second);

    origin_ = new QLabel(this);
    theme.style_label(*origin_, FontRole::small, color(ColorRole::text_dim));
    origin_->setWordWrap(true);
    column->addWidget(origin_);

    // activated is emitted for a choice by the user only, so set_zone_map(), called from fill()
    // and set_xy(), does not trigger zone_changed().
    connect(zone_, &QComboBox::activated, this,
            widget_action(this, "zone", [this](int) { dialog_.zone_changed(this); }));
    // Typing a coordinate or the name redraws the markers; the id entry is left out, so typing
    // there does not.
    for (QLineEdit* e : {x_, y_, name_}) redraw_on_keys(e, dialog_);
}

void EndpointSection::set_zone_map(std::optional<std::int64_t> map_id) { select_zone(zone_, dialog_, map_id); }

// Looks the map up by the visible label, so the labels in the box and those known to the dialog
// have to stay the same strings.
std::optional<std::int64_t> EndpointSection::map_id() const { return dialog_.map_for_label(zone_->currentText()); }

// Overwrites type, id, name and coordinates, which fall back to the first type and to null or
// empty input when the JSON lacks them. The zone and the origin note are replaced only when a map
// id or a non-empty origin is given, and otherwise keep what they showed.
void EndpointSection::fill(const Json& ep, const QString& origin) {
    const Json endpoint = ep.is_object() ? ep : Json::object();
    // The contains() test has to come first: endpoint is const, and operator[] on a const JSON
    // object may not be used with a missing key.
    const std::string type = endpoint.contains("entityType") && endpoint["entityType"].is_string()
                                 ? endpoint["entityType"].get<std::string>()
                                 : std::string();
    const int type_index = type_->findText(qstr(type));
    type_->setCurrentIndex(type_index >= 0 ? type_index : 0);
    const CorrectionPoint point = point_of(endpoint);
    // Only a JSON integer is accepted as the id; 42.5 or the string 42 leaves the entry empty.
    const auto id = endpoint.contains("entityId") && endpoint["entityId"].is_number_integer()
                        ? std::optional<long long>(endpoint["entityId"].get<long long>())
                        : std::nullopt;
    id_->setText(id ? QString::number(*id) : QString());
    name_->setText(endpoint.contains("name") && endpoint["name"].is_string() ? qstr(endpoint["name"].get<std::string>())
                                                                              : QString());
    if (point.map_id) set_zone_map(*point.map_id);
    set_fraction(x_, endpoint.value("x", Json()));
    set_fraction(y_, endpoint.value("y", Json()));
    if (!origin.isEmpty()) origin_->setText(origin);
}

// Resets the place alone: type, id, name and origin note are kept. The pick is disarmed too, so
// that a pending one does not fill the section again.
void EndpointSection::clear() {
    x_->clear();
    y_->clear();
    zone_->setCurrentIndex(0);
    dialog_.disarm_pick();
}

// Reads the widgets without changing them. The type is trimmed and put into ASCII capitals, and
// the id and the two coordinates are each parsed from their text, so the result reflects what is
// typed now and not what fill() received.
Json EndpointSection::read() const {
    return make_endpoint(utf8::ascii_upper(unicode::trim(ustr(type_->currentText()))),
                         parse_entity_id(ustr(id_->text())), entry_text(name_), map_id(),
                         _parse_xy(ustr(x_->text())), _parse_xy(ustr(y_->text())));
}

// Writes the coordinates with the same formatter as fill(), so read() parses both in the same way.
// The zone follows only if the dialog has a label for the map.
void EndpointSection::set_xy(double fx, double fy, std::optional<std::int64_t> map_id) {
    x_->setText(qstr(_fmt_xy(std::optional<double>(fx))));
    y_->setText(qstr(_fmt_xy(std::optional<double>(fy))));
    set_zone_map(map_id);
}

// The index goes into the object name alone, giving for example objective_2. The dialog is told
// about a row by its pointer, so the number plays no part in picking or removing.
ObjectiveNode::ObjectiveNode(QWidget* parent, QuestVerifyDialog& dialog, int index) : QFrame(parent), dialog_(dialog) {
    Theme& theme = dialog.theme();
    setObjectName(QString("objective_%1").arg(index));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(6);
    desc_ = form_entry(this, theme, 8);
    line->addWidget(desc_, 2);
    zone_ = read_only_box(this, zone_items(dialog), 9);
    line->addWidget(zone_, 2);
    x_ = form_entry(this, theme, 5);
    y_ = form_entry(this, theme, 5);
    line->addWidget(x_);
    line->addWidget(y_);
    // Objective rows share the side obj, so the target also carries the pointer to this row to
    // tell it from the others.
    pick_ = small_button(this, theme, qtr(dialog.translator(), "qe.pick_map"), 110,
                         widget_action(this, "pick", [this] { dialog_.arm_pick(PickTarget{"obj", this, {}, {}}); }));
    remove_ = small_button(this, theme, QString::fromUtf8("✕"), 34,
                           widget_action(this, "remove", [this] { dialog_.remove_objective(this); }));
    line->addWidget(pick_);
    line->addWidget(remove_);
    connect(zone_, &QComboBox::activated, this,
            widget_action(this, "zone", [this](int) { dialog_.zone_changed(this); }));
    // In an objective row, the description takes the place of the name among the entries that
    // redraw the markers.
    for (QLineEdit* e : {x_, y_, desc_}) redraw_on_keys(e, dialog_);
}

void ObjectiveNode::set_zone_map(std::optional<std::int64_t> map_id) { select_zone(zone_, dialog_, map_id); }

std::optional<std::int64_t> ObjectiveNode::map_id() const { return dialog_.map_for_label(zone_->currentText()); }

// Meant for a row that has just been made and is still empty: insert() adds at the cursor and does
// not replace, so an entry that reads 12 and receives 34 ends up as 1234. set_xy() uses setText()
// and can be called repeatedly.
void ObjectiveNode::fill(const Json& node) {
    // Anything other than an object leaves the row blank, ready for typing.
    if (!node.is_object()) return;
    if (node.contains("desc") && node["desc"].is_string()) desc_->insert(qstr(node["desc"].get<std::string>()));
    if (auto map = point_of(node).map_id) set_zone_map(*map);
    x_->insert(qstr(_fmt_xy(node.value("x", Json()))));
    y_->insert(qstr(_fmt_xy(node.value("y", Json()))));
}

Json ObjectiveNode::read() const {
    return make_objective(entry_text(desc_), map_id(), _parse_xy(ustr(x_->text())), _parse_xy(ustr(y_->text())));
}

void ObjectiveNode::set_xy(double fx, double fy, std::optional<std::int64_t> map_id) {
    x_->setText(qstr(_fmt_xy(std::optional<double>(fx))));
    y_->setText(qstr(_fmt_xy(std::optional<double>(fy))));
    set_zone_map(map_id);
}

// Shows the lines and warnings and records the answer in result_; it saves nothing itself, so
// acting on the approval is up to the caller.
DiffDialog::DiffDialog(QWidget* parent, Theme& theme, const Translator& tr, const std::vector<std::string>& lines,
                       const std::vector<std::string>& warnings)
    : QDialog(parent) {
    setWindowTitle(qtr(tr, "qe.diff_title"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(qtr(tr, "qe.diff_title"), this);
    theme.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    // Without wrapping, each diff line stays on one row and keeps its alignment in the mono font;
    // longer lines are reached by scrolling sideways.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(theme.qfont(FontRole::mono));
    std::string joined;
    // The line break goes before every line but the first, so the text does not end in an empty
    // line.
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\n" : "") + lines[i];
    text_->setPlainText(qstr(joined));
    const QFontMetrics metrics(text_->font());
    text_->setMinimumSize(metrics.horizontalAdvance(QChar('0')) * DIFF_COLUMNS + 24,
                          metrics.lineSpacing() * DIFF_LINES + 12);
    column->addWidget(text_, 1);
    warnings_ = new QLabel(this);
    theme.style_label(*warnings_, FontRole::small, color(ColorRole::warn));
    warnings_->setWordWrap(true);
    // The label exists in either case, and without warnings it is hidden so that it takes no room.
    // Two warnings a and b appear as a; b after the translated caption.
    if (!warnings.empty()) {
        std::string codes;
        for (std::size_t i = 0; i < warnings.size(); ++i) codes += (i ? "; " : "") + warnings[i];
        warnings_->setText(qtr(tr, "qe.warnings") + ": " + qstr(codes));
    } else {
        warnings_->hide();
    }
    column->addWidget(warnings_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QFont font = theme.qfont(FontRole::nav);
    // result_ is set before close(), so code that reacts to the closing already finds the answer.
    approve_ = new ThemedButton(this, theme, qtr(tr, "qe.approve"), [this] {
        result_ = true;
        close();
    }, caption_fit_width(font, qtr(tr, "qe.approve"), 150), 32);
    // Cancelling only closes and leaves result_ untouched, as does closing the window by other
    // means.
    cancel_ = new ThemedButton(this, theme, qtr(tr, "cancel"), [this] { close(); },
                               caption_fit_width(font, qtr(tr, "cancel"), 110), 32);
    buttons->addWidget(approve_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
}

// The frame is drawn from here because Qt allows painting on a widget only during its paint event.
void DiffDialog::paintEvent(QPaintEvent* event) {
    paint_dialog_frame(*this);
    QDialog::paintEvent(event);
}

}  // namespace helmdeck
