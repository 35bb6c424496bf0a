#pragma once
// Shared pieces of the data table tests: the one QApplication, a bounded
// wait for a table's fill, and rows of a small quest table.

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>

#include "helmdeck/datatable/table_rows.hpp"

namespace helmdeck {
class DataTable;
}

namespace helmdeck::table_test {

QApplication& app();
std::filesystem::path shipped_textures();

// Processes events until the table has no pending fill step; fails the
// test after five seconds.
void wait_for_fill(DataTable& table);

// The label field of every item in view order.
std::vector<std::string> view_labels(const DataTable& table, const char* key = "label");

}  // namespace helmdeck::table_test

#include <memory>

#include "helmdeck/coverage/quest_recommendation.hpp"
#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {
class Theme;
}

namespace helmdeck::table_test {

// A small quest finder page as the pages build one: recommendation rows,
// the quest finder filter_columns with the picker's labels, a multi-select table
// with column filters, and the change callback that re-applies the filters.
struct QuestPage {
    explicit QuestPage(Theme* theme, const std::string& language = "en");
    ~QuestPage();

    void refilter();
    std::vector<std::string> shown_names() const;

    Translator tr;
    std::vector<RecommendationRow> quests;
    ColumnDefs<RecommendationRow> filter_columns;
    FilterRows prepared;
    FilterState state;
    std::unique_ptr<QWidget> window;
    DataTable* table = nullptr;
    int changes = 0;
};

}  // namespace helmdeck::table_test
