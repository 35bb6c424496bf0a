#pragma once
// WowheadImportDialog: the quest-site import of one quest verification
// editor. It takes a Zozezod quest address or id (the tooltip is fetched), a
// page saved as HTML, or pasted page HTML or text; shows the staged import
// as a preview; gathers map points per role in three location tabs; and on
// Apply writes the staged fields and chosen points into the editor's form
// (never into a store). The collection runs as the hub's "whfetch"; the
// dialog receives its result. Not modal; it belongs to its editor and
// closes with it; closing it in any way ends its registration.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/frame/operation_runner.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/questsite/staged_import.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

// Where a map click of the editor goes: the pickup or turn-in section (the
// editor writes the position there too), or a capture for an objective
// (no field written), shown on `map` with `label`.
struct ImportPickTarget {
    std::string role;  // "PICKUP", "TURNIN" or "OBJECTIVE"
    std::optional<std::int64_t> map;
    std::string label;
};
// A click: fractions of the map and the shown map's id.
using ImportPickCallback = std::function<void(double x, double y, std::optional<std::int64_t> map)>;

// What the dialog uses of its verification editor.
struct ImportEditor {
    QWidget* window = nullptr;  // the editor's window: the dialog's owner
    std::int64_t qid = 0;
    std::string quest_name;
    // The editor's zone choices (the correction service's map_choices).
    std::vector<MapChoice> zones;
    std::function<void(const ImportPickTarget& target, ImportPickCallback on_click)> arm_pick;
    // Replaces a section's content ("pickup" or "turnin") and shows the origin text under it.
    std::function<void(const std::string& side, const StagedSlot& slot, const std::string& origin)> fill_side;
    // Replaces every objective row by these.
    std::function<void(const std::vector<StagedObjective>& objectives)> replace_objectives;
    std::function<void(const std::string& url)> set_url;
    std::function<void(const std::string& note)> set_note;
    std::function<void()> refresh_markers;
    // The editor's status line, in the ok colour.
    std::function<void(const std::string& text)> show_status;
};

// What the dialog uses of the hub.
struct ImportHubServices {
    // Starts "whfetch" on the runner; false when it would not start (busy).
    std::function<bool(const WhFetchRequest& request)> start_fetch;
    // Makes `owner` the receiver of "whfetch" results (the dialog opened last).
    std::function<void(QObject* owner, std::function<void(const OpResult&)> receive)> receive;
    std::function<bool(const std::string& url)> open_url;
    OpenFilePicker pick_file = native_open_file_picker();
    // The run log (failures of the dialog's actions are written there).
    std::function<void(const std::string& line)> log;
};

// The bytes a file dialog's read takes at most.
inline constexpr std::uint64_t IMPORT_READ_CAP = 4ull * 1024 * 1024;
// The characters of an opened file that reach the paste box.
inline constexpr std::size_t PASTE_BOX_CHARS = 200000;

class WowheadImportDialog : public QDialog, public FailureReporter {
    Q_OBJECT
public:
    WowheadImportDialog(Theme& theme, const Translator& tr, ImportEditor editor, ImportHubServices hub);

    FailureOutlet failure_outlet() override;

    // The buttons and their work.
    void fetch();
    void open_html();
    void analyze_paste();
    // A "whfetch" result (ok, value: a StagedImport, error).
    void wh_done(const OpResult& result);
    void _loc_refresh();
    void _loc_use(const std::string& role);
    void _loc_paste(const std::string& role);
    void loc_capture(const std::string& role);
    void loc_saved_html(const std::string& role);
    void loc_open_page(const std::string& role);
    void loc_clear(const std::string& role);
    void _apply();

    // One location tab: by role "PICKUP", "OBJECTIVE", "TURNIN".
    struct LocTab {
        std::string role;
        QLabel* entity = nullptr;
        QComboBox* objective = nullptr;  // the objectives tab only
        QComboBox* zone = nullptr;
        QListWidget* list = nullptr;
        std::vector<std::size_t> _marks;  // the staged markers shown in the list, in list order
        QLineEdit* paste = nullptr;
        std::array<ThemedButton*, 5> buttons{};
        ThemedButton* add = nullptr;
    };
    LocTab& tab(const std::string& role);

    const std::optional<StagedImport>& _staged() const { return staged_; }
    std::optional<StagedImport>& _staged() { return staged_; }
    const std::array<LocTab, 3>& _loc_tabs() const { return tabs_; }

    QLineEdit* input() const { return input_; }
    QPlainTextEdit* paste_box() const { return paste_box_; }
    QPlainTextEdit* preview() const { return preview_; }
    QLabel* status_label() const { return status_; }
    QLabel* loc_status_label() const { return loc_status_; }
    QLineEdit* source_line() const { return source_; }
    QTabWidget* notebook() const { return notebook_; }
    ThemedButton* fetch_button() const { return fetch_; }
    ThemedButton* open_html_button() const { return open_html_; }
    ThemedButton* analyze_button() const { return analyze_; }
    ThemedButton* apply_button() const { return apply_; }
    ThemedButton* cancel_button() const { return cancel_; }
    // Whether the dialog has closed (results arriving then are ignored).
    bool closed() const { return closed_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_tab(LocTab& t, const char* caption_key);
    void set_status(const std::string& text, bool bad);
    void set_loc_status(const std::string& text, bool bad);
    void start(const WhFetchRequest& request);
    void show_preview();
    StagedImport& staged_or_empty();
    std::optional<std::int64_t> chosen_objective() const;
    std::optional<std::int64_t> tab_map(const LocTab& t) const;
    MarkerMaps known_maps() const;
    std::string client_or_default() const;
    std::optional<std::string> read_picked(QLabel* status_line, std::string& path, std::uint64_t& bytes);

    Theme& theme_;
    const Translator& tr_;
    ImportEditor editor_;
    ImportHubServices hub_;
    std::optional<StagedImport> staged_;
    std::array<LocTab, 3> tabs_;
    std::vector<std::string> objective_entries_;
    bool closed_ = false;

    QLineEdit* input_ = nullptr;
    QPlainTextEdit* paste_box_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* loc_status_ = nullptr;
    QLineEdit* source_ = nullptr;
    QTabWidget* notebook_ = nullptr;
    ThemedButton* fetch_ = nullptr;
    ThemedButton* open_html_ = nullptr;
    ThemedButton* analyze_ = nullptr;
    ThemedButton* apply_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

}  // namespace helmdeck
