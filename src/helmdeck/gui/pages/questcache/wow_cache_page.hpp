#pragma once
// The quest cache page ("wowcache"): the client's quest cache and the
// baseline catalogue as two path entries bound to the settings, the button
// that starts the hub's "wdb" scan, and a table of what the last comparison
// found: the quests new in the cache, then (at most MAX_CHANGED_ROWS) the
// quests whose name or levels differ from the baseline.
//
// The page only shows: the scan runs on the hub's runner and its result
// comes back through the hub (show_results). Typed paths go into the
// settings at once and are written to disk after a short pause in typing,
// so a keystroke never waits for the disk; a pending write is made when
// the page goes.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"
#include "helmdeck/frame/known_settings.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/widgets/file_picker.hpp"
#include "helmdeck/gui/widgets/fitted_label.hpp"
#include "helmdeck/questcache/scan_operation.hpp"

class QLabel;
class QLineEdit;
class QTimer;

namespace helmdeck {

class DataTable;
class Settings;
class ThemedButton;

// Changed quests listed after the new ones, at most.
inline constexpr std::size_t MAX_CHANGED_ROWS = 500;
// The pause in typing after which a typed path is saved.
inline constexpr int PATH_SAVE_DELAY_MS = 400;

// What the page needs of the hub.
struct WowCacheServices {
    Settings* settings = nullptr;
    std::function<void()> save_settings;
    std::function<void()> start_scan;
    std::function<const WdbScanResult*()> last_result;
    OpenFilePicker pick_file = native_open_file_picker();
};

// The table rows of a comparison: new quests ascending, then the first
// MAX_CHANGED_ROWS changed quests ascending, each with the cache's title.
std::vector<TableRow> cache_result_rows(const CacheComparison& comparison, const Translator& tr);

class WowCachePage : public Page {
    Q_OBJECT
public:
    WowCachePage(QWidget* parent, PageHost& app, WowCacheServices services);
    ~WowCachePage() override;

    void build() override;
    void on_show() override;
    QString title() const override;
    // Shows a comparison; none shows "No scan yet." and keeps the rows.
    void show_results(const WdbScanResult* result);

    QLineEdit* cache_entry() const { return cache_entry_; }
    QLineEdit* baseline_entry() const { return baseline_entry_; }
    ThemedButton* cache_pick_button() const { return cache_pick_; }
    ThemedButton* baseline_pick_button() const { return baseline_pick_; }
    ThemedButton* scan_button() const { return scan_; }
    QLabel* status_label() const { return status_; }
    DataTable* table() const { return table_; }
    // Whether a typed path still waits to be written.
    bool save_pending() const;
    // Writes a waiting path now.
    void flush_settings();
    // Replaces the file dialog (tests answer it themselves).
    void set_file_picker(OpenFilePicker picker) { services_.pick_file = std::move(picker); }

private:
    QLineEdit* path_row(class QGridLayout& grid, int row, const char* label_key, const TextOrNoneSetting& path,
                        ThemedButton*& pick, const char* pick_title_key, std::vector<FileType> types);
    void path_edited(const TextOrNoneSetting& path, const QString& text);

    WowCacheServices services_;
    QLineEdit* cache_entry_ = nullptr;
    QLineEdit* baseline_entry_ = nullptr;
    ThemedButton* cache_pick_ = nullptr;
    ThemedButton* baseline_pick_ = nullptr;
    ThemedButton* scan_ = nullptr;
    FittedLabel* status_ = nullptr;
    DataTable* table_ = nullptr;
    QTimer* save_timer_ = nullptr;
};

}  // namespace helmdeck
