#pragma once
// RouteEditorPage ("routeeditor", advanced mode): the manual route editor.
// The author picks quests (search, multi-selection or a pasted id list),
// chooses inclusion, band, races, classes and placement, previews each
// quest's honest outcome and saves the batch to the override ledger, and
// retracts, restores or undoes the ledger's edits. It never rebuilds a
// route. The quest index, the ledger file and the frozen bundle's patch
// cells are read on the page's worker on first opening, so the window
// thread never waits for them.

#include <memory>
#include <optional>
#include <vector>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/routeedit/editor_form.hpp"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QThreadPool;

namespace helmdeck {

// Declared only: the page's header stays light for the registry files
// that include it.
class EditSession;
class LedgerService;
class QuestIndex;
struct EditPreview;

class DataTable;
class ThemedButton;

struct RouteEditorServices {
    // The hub's quest index when it is built, else none.
    std::function<std::shared_ptr<const QuestIndex>()> built_index;
    // Taken on the window thread: builds the index (on the page's worker).
    std::function<std::function<std::shared_ptr<const QuestIndex>()>()> index_builder;
    // The window's ledger.
    std::function<std::shared_ptr<LedgerService>()> ledger;
    // Taken on the window thread: reads the frozen bundle's patch cells into
    // their cache (on the page's worker).
    std::function<std::function<void()>()> cells_warmer;
    // A new edit session over `index` and the window's ledger.
    std::function<std::unique_ptr<EditSession>(std::shared_ptr<const QuestIndex> index)> make_session;
};

class RouteEditorPage : public Page {
    Q_OBJECT
public:
    RouteEditorPage(QWidget* parent, PageHost& app, RouteEditorServices services);
    ~RouteEditorPage() override;

    void build() override;
    void on_show() override;

    // The actions behind the buttons.
    void search();
    void add_selected();
    void open_paste();
    void evaluate_paste();
    void preview();
    void save(bool allow_partial);
    void ledger_step(const char* op);
    void undo();
    void save_file();
    void refresh_ledger();

    // The form as it stands.
    EditorForm form() const;
    // Whether the first opening's reading on the worker is done.
    bool ready() const { return ready_; }
    const std::vector<std::int64_t>& picked() const { return picked_; }
    // The last previewed request, or nullptr.
    const EditSpec* last_spec() const { return last_spec_.get(); }

    QLineEdit* search_entry() const { return search_; }
    DataTable* picker() const { return picker_; }
    ThemedButton* add_button() const { return add_; }
    ThemedButton* paste_button() const { return paste_; }
    QLabel* picked_label() const { return picked_label_; }
    QDialog* paste_window() const { return paste_window_; }
    QPlainTextEdit* paste_text() const { return paste_text_; }
    ThemedButton* paste_go_button() const { return paste_go_; }
    QRadioButton* inclusion_button(int i) const { return inclusion_[static_cast<std::size_t>(i)]; }
    QComboBox* band_choice() const { return bands_; }
    const std::vector<QCheckBox*>& race_boxes() const { return races_; }
    const std::vector<QCheckBox*>& class_boxes() const { return classes_; }
    QComboBox* placement_choice() const { return placement_; }
    QLineEdit* anchor_entry() const { return anchor_; }
    ThemedButton* preview_button() const { return preview_; }
    QLabel* counts_label() const { return counts_; }
    DataTable* preview_table() const { return preview_table_; }
    QPlainTextEdit* detail_box() const { return detail_; }
    ThemedButton* save_button() const { return save_; }
    ThemedButton* save_partial_button() const { return save_partial_; }
    ThemedButton* retract_button() const { return retract_; }
    ThemedButton* restore_button() const { return restore_; }
    ThemedButton* undo_button() const { return undo_; }
    ThemedButton* save_file_button() const { return save_file_; }
    DataTable* ledger_table() const { return ledger_table_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<const QuestIndex> current_index() const;
    void start_reading();
    void read_done(std::shared_ptr<const QuestIndex> index, const std::string& error);
    void update_picked_line();
    void show_detail();
    LedgerService& ledger() const;

    RouteEditorServices services_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<const QuestIndex> own_index_;
    bool reading_ = false;
    bool ready_ = false;
    std::vector<std::int64_t> picked_;
    std::unique_ptr<EditSession> session_;
    std::unique_ptr<EditSpec> last_spec_;
    std::unique_ptr<EditPreview> shown_;

    QLineEdit* search_ = nullptr;
    DataTable* picker_ = nullptr;
    ThemedButton* add_ = nullptr;
    ThemedButton* paste_ = nullptr;
    QLabel* picked_label_ = nullptr;
    QDialog* paste_window_ = nullptr;
    QPlainTextEdit* paste_text_ = nullptr;
    ThemedButton* paste_go_ = nullptr;
    QButtonGroup* inclusion_group_ = nullptr;
    std::vector<QRadioButton*> inclusion_;
    QComboBox* bands_ = nullptr;
    std::vector<QCheckBox*> races_;
    std::vector<QCheckBox*> classes_;
    QComboBox* placement_ = nullptr;
    QLineEdit* anchor_ = nullptr;
    ThemedButton* preview_ = nullptr;
    QLabel* counts_ = nullptr;
    DataTable* preview_table_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    ThemedButton* save_ = nullptr;
    ThemedButton* save_partial_ = nullptr;
    ThemedButton* retract_ = nullptr;
    ThemedButton* restore_ = nullptr;
    ThemedButton* undo_ = nullptr;
    ThemedButton* save_file_ = nullptr;
    DataTable* ledger_table_ = nullptr;
};

}  // namespace helmdeck
