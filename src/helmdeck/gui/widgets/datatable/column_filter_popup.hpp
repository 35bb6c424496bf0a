#pragma once
// ColumnFilterPopup: the small application-modal window in which the user
// edits the filter of one table column, opened by a data table's funnel
// zone. Its layout follows the column's kind: a category column offers a
// searchable list of its distinct values with ticks, "(Blanks)" and a
// select-all box; a number column an operator and validated number fields;
// a text column a mode and a query. Apply writes the choice into the
// FilterState and calls `on_apply` once; Clear filter empties the column's
// filter and calls it too; Cancel, Escape and closing change nothing.
// The pop-up deletes itself when it closes.

#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <QDialog>

#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

class ColumnFilterPopup : public QDialog {
    Q_OBJECT
public:
    using RowsSource = std::function<const FilterRows&()>;

    // Builds and shows the pop-up at screen position (x, y) over the
    // top-level window `parent`. Without a theme, texts use the default
    // font and the buttons the flat look.
    ColumnFilterPopup(QWidget* parent, FilterState& state, std::string column_key, RowsSource rows_source,
                      const Translator& tr, Theme* theme = nullptr, int x = 100, int y = 100,
                      std::function<void()> on_apply = {});
    ~ColumnFilterPopup() override;

    // Apply (the button or Return): writes the choice; an unreadable number
    // or an inverted range is refused with a message in the error line and
    // the pop-up stays open. Returns whether it was applied.
    bool apply();
    void clear_filter();
    void cancel();

    // Where a pop-up of `size` opened at `wanted` goes on a screen of
    // `screen`: kept 4 pixels from the left and top, 12 from the right and
    // 40 from the bottom.
    static QPoint placed(QPoint wanted, QSize size, QSize screen);
    static constexpr int kMinWidth = 320;

    // For pages' and tests' inspection.
    ColumnKind kind() const { return kind_; }
    QLineEdit* search_entry() const { return search_; }
    QCheckBox* select_all_box() const { return select_all_; }
    QCheckBox* blanks_box() const { return blanks_box_; }
    QScrollArea* list_area() const { return list_area_; }
    // The value boxes shown now, in order (without the blanks box).
    const std::vector<QCheckBox*>& value_boxes() const { return value_boxes_; }
    QLabel* empty_mark() const { return empty_mark_; }
    const std::vector<FilterValue>& offered_values() const { return offered_; }
    bool ticked(std::size_t value) const { return ticks_.at(value); }
    QComboBox* operator_choice() const { return op_choice_; }
    QLineEdit* entry_a() const { return entry_a_; }
    QLineEdit* entry_b() const { return entry_b_; }
    QLabel* entry_a_label() const { return entry_a_label_; }
    QLabel* error_line() const { return error_line_; }
    QComboBox* mode_choice() const { return mode_choice_; }
    QLineEdit* query_entry() const { return query_; }
    ThemedButton* apply_button() const { return apply_btn_; }
    ThemedButton* clear_button() const { return clear_btn_; }
    ThemedButton* cancel_button() const { return cancel_btn_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build_category(QVBoxLayout* body);
    void build_number(QVBoxLayout* body);
    void build_text(QVBoxLayout* body);
    void fill_list();
    void select_all_clicked(bool on);
    void operator_changed();
    bool caption_matches(std::size_t value, const std::string& needle) const;
    std::string needle() const;
    void finish();
    QCheckBox* make_box(const QString& text, ColorRole colour, QWidget* parent) const;
    QComboBox* make_choice(QWidget* parent, std::span<const std::string_view> keys, const std::string& caption_prefix,
                           const std::string& preset, int chars) const;
    void style_label(QLabel& label, FontRole font, ColorRole colour) const;
    QFont font_of(FontRole role) const;

    FilterState& state_;
    std::string key_;
    ColumnKind kind_;
    RowsSource rows_source_;
    const Translator& tr_;
    Theme* theme_;
    std::unique_ptr<Theme> flat_theme_;  // for the buttons when no theme is given
    std::function<void()> on_apply_;
    bool done_ = false;

    // Category layout.
    std::vector<FilterValue> offered_;
    std::vector<QString> captions_;
    std::vector<bool> ticks_;
    bool has_blanks_ = false;
    bool blanks_tick_ = false;
    QLineEdit* search_ = nullptr;
    QCheckBox* select_all_ = nullptr;
    QScrollArea* list_area_ = nullptr;
    QWidget* list_ = nullptr;
    std::vector<QCheckBox*> value_boxes_;
    QLabel* empty_mark_ = nullptr;
    QCheckBox* blanks_box_ = nullptr;

    // Number layout.
    QComboBox* op_choice_ = nullptr;
    QLineEdit* entry_a_ = nullptr;
    QLineEdit* entry_b_ = nullptr;
    QLabel* entry_a_label_ = nullptr;
    QLabel* error_line_ = nullptr;

    // Text layout.
    QComboBox* mode_choice_ = nullptr;
    QLineEdit* query_ = nullptr;

    ThemedButton* apply_btn_ = nullptr;
    ThemedButton* clear_btn_ = nullptr;
    ThemedButton* cancel_btn_ = nullptr;
};

}  // namespace helmdeck
