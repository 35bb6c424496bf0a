/*
 * Helpers for the data table tests, and a complete filterable quest table to run them on. The
 * QuestPage constructor fills nine quests, prepares them for filtering, and hands the table
 * callbacks that lead back into the page. When a filter changes, refilter() applies the filter
 * state to the prepared rows, gets back indexes into quests, and rebuilds the table's rows from
 * them. So prepared and quests must keep the same order and length.
 */
#include "table_test_support.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck::table_test {
QApplication& app() { return testing_qt::app(); }

std::filesystem::path shipped_textures() {
    return std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets" / "theme" / "original_addon_textures";
}

// ASSERT_TRUE returns from this helper only. The calling test carries on after a timeout, with the
// failure recorded.
void wait_for_fill(DataTable& table) {
    ASSERT_TRUE(testing_qt::wait_for_events([&] { return !table.filling(); })) << "the table's fill did not finish";
}

std::vector<std::string> view_labels(const DataTable& table, const char* key) {
    std::vector<std::string> out;
    for (int r = 0; r < table.model()->rowCount(); ++r) out.push_back(table_cell_text(*table.model()->row_at(r), key));
    return out;
}

}  // namespace helmdeck::table_test

#include <QVBoxLayout>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck::table_test {
namespace {

RecommendationRow quest(QuestId qid, const char* name, const char* zone, std::optional<std::int64_t> level) {
    RecommendationRow r;
    r.qid = qid;
    r.name = name;
    r.zone = zone;
    r.quest_level = level;
    // Odd ids become RECOMMENDED and even ones AVAILABLE, so ids 10 to 18 give four of the first
    // and five of the second.
    r.status = qid % 2 ? RecommendationStatus::RECOMMENDED : RecommendationStatus::AVAILABLE;
    return r;
}

}  // namespace

QuestPage::QuestPage(Theme* theme, const std::string& language) : tr(language) {
    quests = {quest(10, "Forest Trouble", "Elwynn Forest", 5), quest(11, "Kobold Camp", "Elwynn Forest", 7),
              quest(12, "Fools Gold", "", 12),                  quest(13, "Brawler's Café", "Westfall", 14),
              quest(14, "The Defias", "Westfall", 16),          quest(15, "Wolves at Bay", "Duskwood", 22),
              quest(16, "Night Watch", "Duskwood", 24),         quest(17, "Mountain Pass", "Redridge Mountains", 18),
              quest(18, "Lost Letter", "", 3)};
    filter_columns = quest_columns();
    const auto tr_of = [this](const std::string& key) { return this->tr.tr(key); };
    for (auto& s : filter_columns) {
        if (s.key == "qid") s.label = tr.tr("qp.col.qid");
        if (s.key == "name") s.label = tr.tr("qp.col.name");
        if (s.key == "zone") s.label = tr.tr("qp.col.zone");
        if (s.key == "questLevel") s.label = tr.tr("qp.col.level");
        if (s.key == "status") {
            s.label = tr.tr("qp.col.state");
            s.display = captions_by_key("st.", tr_of);
        }
    }
    // Built after the loop above, so it is handed the columns with their translated labels and
    // status captions already set.
    prepared = FilterRows(filter_columns, quests);
    state = FilterState(filter_columns);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    table = new DataTable(window.get(),
                          {{"qid", "QID", 60}, {"name", tr.tr("qp.col.name"), 210}, {"zone", tr.tr("qp.col.zone"), 170},
                           {"questLevel", tr.tr("qp.col.level"), 90}, {"status", tr.tr("qp.col.state"), 150}},
                          {}, 150, true);
    layout->addWidget(table);
    // The callbacks capture this, so the page must stay at one address. Its unique_ptr member
    // already rules out copying.
    table->enable_column_filters(
        state, [this]() -> const FilterRows& { return prepared; },
        [this] {
            ++changes;
            refilter();
        },
        {{"qid", "qid"}, {"name", "name"}, {"zone", "zone"}, {"questLevel", "questLevel"}, {"status", "status"}}, tr,
        theme);
    refilter();
}

// Members are destroyed in reverse order of declaration: window goes first and deletes its child
// table, while the state, prepared rows and translator used by the callbacks still exist.
QuestPage::~QuestPage() = default;

void QuestPage::refilter() {
    std::vector<TableRow> rows;
    for (std::size_t i : state.apply(prepared)) {
        const RecommendationRow& q = quests[i];
        TableRow row(OrderedJson{{"qid", q.qid}, {"name", q.name}, {"zone", q.zone}});
        // A quest without a level gets no questLevel entry at all, rather than a zero.
        if (q.quest_level) row.values["questLevel"] = *q.quest_level;
        row.values["status"] = tr.tr(status_key(q.status));
        // Keeps the index into quests, so a row can be traced to its quest wherever filtering has
        // put it.
        row.data = i;
        rows.push_back(std::move(row));
    }
    // Counted before the move below, after which rows can no longer be relied on for its size.
    const std::size_t shown = rows.size();
    table->set_rows(std::move(rows));
    table->set_shown_total(shown, quests.size());
    table->refresh_filter_chips();
}

std::vector<std::string> QuestPage::shown_names() const { return view_labels(*table, "name"); }

}  // namespace helmdeck::table_test
