#pragma once
// The changes-and-conflicts page ("conflicts"): every changed field that a
// provider of the last online check reports for a quest of the baseline,
// and every new quest whose providers disagree on its name, with a note
// that sets the quest cache comparison's count of changed records beside
// them. It only shows what the reports hold.
//
// Window thread only.

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/online/online_stats.hpp"

class QLabel;
class QLineEdit;

namespace helmdeck {

class DataTable;
class Theme;
class Translator;

// What the page needs of the hub.
struct ConflictsPageServices {
    std::function<std::shared_ptr<const OnlineSummary>()> summary;
    std::function<std::shared_ptr<const std::vector<ChangedField>>()> changes;
    std::function<std::shared_ptr<const std::vector<OnlineRow>>()> rows;
    // The number of changed records of the last quest cache comparison.
    std::function<long long()> wdb_changed;
};

// "Search:", an entry 34 characters wide that filters a table at every
// key, and a count label at the right.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    SearchBar(QWidget* parent, Theme& theme, const Translator& tr);
    // The table the entry filters.
    void attach(DataTable* table);
    void set_count(std::size_t n);

    QLineEdit* entry() const { return entry_; }
    QLabel* count_label() const { return count_; }

private:
    const Translator& tr_;
    QLineEdit* entry_ = nullptr;
    QLabel* count_ = nullptr;
    DataTable* table_ = nullptr;
};

// What the table page holds: the services, the search bar and the table.
class OnlineTablePage : public Page {
    Q_OBJECT
public:
    OnlineTablePage(QWidget* parent, PageHost& app, ConflictsPageServices services)
        : Page(parent, app), services_(std::move(services)) {}

    SearchBar* search() const { return search_; }
    DataTable* table() const { return table_; }

protected:
    ConflictsPageServices services_;
    SearchBar* search_ = nullptr;
    DataTable* table_ = nullptr;
};

class ConflictsPage : public OnlineTablePage {
    Q_OBJECT
public:
    using OnlineTablePage::OnlineTablePage;
    void build() override;
    void on_show() override;
    QString title() const override;

    QLabel* note_label() const { return note_; }

private:
    QLabel* note_ = nullptr;
};

}  // namespace helmdeck
