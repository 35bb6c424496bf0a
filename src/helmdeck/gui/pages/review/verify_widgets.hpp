#pragma once
// The form widgets of the quest verification editor: the endpoint section
// (pickup or turn-in: entity, zone and position with its origin line), the
// objective row, and the confirmation dialog that shows the before → after
// lines of an approval. The widgets keep nothing but their fields: zone
// labels and map ids come from their editor, which they tell when a zone was
// chosen or a value typed, so that it redraws its markers. Window thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include "helmdeck/support/json/json_writer.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace helmdeck {

class QuestVerifyDialog;
class Theme;
class ThemedButton;
class Translator;

// The editor's entries and labels share one look: entries on the input
// background with the text colour for text and caret, labels left-aligned
// in the dimmed text colour unless one is given.
QLineEdit* form_entry(QWidget* parent, Theme& theme, int chars);
QLabel* form_label(QWidget* parent, Theme& theme, const QString& text, const QColor& colour = QColor());

class EndpointSection : public QFrame {
    Q_OBJECT
public:
    // `side` is "pickup" or "turnin".
    EndpointSection(QWidget* parent, QuestVerifyDialog& dialog, const QString& title, std::string side);

    const std::string& side() const { return side_; }
    const QString& title() const { return title_; }

    // Selects the zone the editor labels `map_id`; an id without a label keeps the zone.
    void set_zone_map(std::optional<std::int64_t> map_id);
    std::optional<std::int64_t> map_id() const;
    // Fills every field from a CorrectionEndpoint; the origin line changes only when a text is given.
    void fill(const Json& endpoint, const QString& origin = QString());
    // Empties X, Y and the zone and disarms the editor's pick; entity and name stay.
    void clear();
    // The CorrectionEndpoint of the fields.
    Json read() const;
    void set_xy(double fx, double fy, std::optional<std::int64_t> map_id);

    QComboBox* type_box() const { return type_; }
    QLineEdit* id_entry() const { return id_; }
    QLineEdit* name_entry() const { return name_; }
    QComboBox* zone_box() const { return zone_; }
    QLineEdit* x_entry() const { return x_; }
    QLineEdit* y_entry() const { return y_; }
    QLabel* origin_label() const { return origin_; }
    ThemedButton* pick_button() const { return pick_; }
    ThemedButton* clear_button() const { return clear_; }

private:
    QuestVerifyDialog& dialog_;
    std::string side_;
    QString title_;
    QComboBox* type_ = nullptr;
    QLineEdit* id_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* zone_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    QLabel* origin_ = nullptr;
    ThemedButton* pick_ = nullptr;
    ThemedButton* clear_ = nullptr;
};

class ObjectiveNode : public QFrame {
    Q_OBJECT
public:
    ObjectiveNode(QWidget* parent, QuestVerifyDialog& dialog, int index);

    void set_zone_map(std::optional<std::int64_t> map_id);
    std::optional<std::int64_t> map_id() const;
    // Puts a CorrectionObjective into the (fresh) row's fields.
    void fill(const Json& objective);
    // The CorrectionObjective of the fields.
    Json read() const;
    void set_xy(double fx, double fy, std::optional<std::int64_t> map_id);

    QLineEdit* desc_entry() const { return desc_; }
    QComboBox* zone_box() const { return zone_; }
    QLineEdit* x_entry() const { return x_; }
    QLineEdit* y_entry() const { return y_; }
    ThemedButton* pick_button() const { return pick_; }
    ThemedButton* remove_button() const { return remove_; }

private:
    QuestVerifyDialog& dialog_;
    QLineEdit* desc_ = nullptr;
    QComboBox* zone_ = nullptr;
    QLineEdit* x_ = nullptr;
    QLineEdit* y_ = nullptr;
    ThemedButton* pick_ = nullptr;
    ThemedButton* remove_ = nullptr;
};

// The before → after confirmation of an approval; modal over the editor.
// `result()` is false unless "Save & Approve" was pressed.
class DiffDialog : public QDialog {
    Q_OBJECT
public:
    DiffDialog(QWidget* parent, Theme& theme, const Translator& tr, const std::vector<std::string>& lines,
               const std::vector<std::string>& warnings);

    bool result() const { return result_; }
    QPlainTextEdit* text_box() const { return text_; }
    QLabel* warnings_label() const { return warnings_; }
    ThemedButton* approve_button() const { return approve_; }
    ThemedButton* cancel_button() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool result_ = false;
    QPlainTextEdit* text_ = nullptr;
    QLabel* warnings_ = nullptr;
    ThemedButton* approve_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

}  // namespace helmdeck
