#pragma once
// QuickAddPage ("routeeditor" in simple mode): the beginner's way to ask
// for one quest in the official routes. Find a quest, pick one character
// and a level range, verify the request, save it as one ledger edit, then
// start the staged rebuild. It writes no addon or game file. Showing it
// again does nothing.

#include <memory>
#include <optional>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/routeedit/quick_add.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QThreadPool;

namespace helmdeck {

// Declared only (see route_editor_page.hpp).
class EditSession;
class LedgerService;
class QuestIndex;
struct PreviewRow;

class DataTable;
class ThemedButton;

struct QuickAddServices {
    std::function<std::shared_ptr<const QuestIndex>()> built_index;
    std::function<std::function<std::shared_ptr<const QuestIndex>()>()> index_builder;
    std::function<std::unique_ptr<EditSession>(std::shared_ptr<const QuestIndex> index)> make_session;
    std::function<std::shared_ptr<LedgerService>()> ledger;
    std::function<bool()> start_rebuild;
    std::function<bool()> start_prepare;
    // Whether an operation runs now, and whether the candidate pass can run at all.
    std::function<bool()> busy;
    std::function<bool()> can_prepare;
};

class QuickAddPage : public Page {
    Q_OBJECT
public:
    QuickAddPage(QWidget* parent, PageHost& app, QuickAddServices services);
    ~QuickAddPage() override;

    void build() override;
    void on_show() override {}

    void search();
    void select();
    void verify();
    void save_request();
    void rebuild();
    void load_new();

    QuickAddForm form() const;
    bool index_ready() const { return current_index() != nullptr; }
    std::optional<std::int64_t> selected_qid() const { return qid_; }
    bool checked() const { return checked_spec_ != nullptr; }
    bool saved() const { return saved_; }
    // Whether the status line shows a warning.
    bool status_is_warning() const { return warning_; }

    QLineEdit* search_entry() const { return search_; }
    ThemedButton* find_button() const { return find_; }
    DataTable* table() const { return table_; }
    QLabel* note_label() const { return note_; }
    QComboBox* character_choice() const { return character_; }
    QComboBox* level_choice() const { return level_; }
    QCheckBox* required_box() const { return required_; }
    ThemedButton* verify_button() const { return verify_; }
    ThemedButton* save_button() const { return save_; }
    ThemedButton* rebuild_button() const { return rebuild_; }
    QLabel* status_label() const { return status_; }
    ThemedButton* load_new_button() const { return load_new_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<const QuestIndex> current_index() const;
    void build_index();
    void forget_check();
    void set_status(const QString& text, bool warning);
    QString reasons_text(const std::vector<std::string>& reasons) const;

    QuickAddServices services_;
    std::unique_ptr<QThreadPool> pool_;
    std::shared_ptr<const QuestIndex> own_index_;
    bool building_ = false;
    bool search_waiting_ = false;
    std::optional<std::int64_t> qid_;
    std::unique_ptr<EditSpec> checked_spec_;
    std::unique_ptr<PreviewRow> checked_row_;
    bool saved_ = false;
    bool warning_ = false;

    QLineEdit* search_ = nullptr;
    ThemedButton* find_ = nullptr;
    DataTable* table_ = nullptr;
    QLabel* note_ = nullptr;
    QComboBox* character_ = nullptr;
    QComboBox* level_ = nullptr;
    QCheckBox* required_ = nullptr;
    ThemedButton* verify_ = nullptr;
    ThemedButton* save_ = nullptr;
    ThemedButton* rebuild_ = nullptr;
    QLabel* status_ = nullptr;
    ThemedButton* load_new_ = nullptr;
};

}  // namespace helmdeck
