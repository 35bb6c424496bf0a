/*
 * Filters a quest index by text, choices and levels, shows the matches in a table and opens an
 * editor for the selected quest. current_index picks the hub's index if there is one, else the
 * page's own. When on_show finds neither, it has a worker thread build one, and index_built takes
 * it over on the window thread, fills the zone choice and searches. generation_ ties a build to
 * the state it was started in, so a result from before drop_index is discarded.
 */
#include "helmdeck/gui/pages/questsite/studio_page.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/frame/page_parts.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/questindex/studio_view.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

constexpr const char* WHERE = "Waypoint Studio";

// The value behind a choice: empty text for "All".
std::string chosen(const QComboBox* choice) { return ustr(choice->currentData().toString()); }

}  // namespace

StudioPage::StudioPage(QWidget* parent, PageHost& app, StudioServices services)
    : Page(parent, app), services_(std::move(services)), pool_(std::make_unique<QThreadPool>()) {
    // One thread makes builds run one after another: after drop_index, a new build waits for the
    // old one to end.
    pool_->setMaxThreadCount(1);
}

StudioPage::~StudioPage() {
    // An index build still under way posts to this page; it ends before the page goes.
    pool_->waitForDone();
}

void StudioPage::build() {
    const Translator& tr = translator();
    QVBoxLayout* column = filling_panel_column(*this, 8);
    QWidget* body = column->parentWidget();
    const auto caption = [&](const QString& text) {
        auto* label = new QLabel(text, body);
        theme().style_label(*label, FontRole::small, color(ColorRole::text_dim));
        return label;
    };
    // Each item pairs the shown text with the value the search uses. activated fires on a user's
    // choice and not when code changes the selection, so fill_zones can rebuild its list without
    // starting a search.
    const auto choice = [&](const std::vector<std::pair<QString, QString>>& items, int columns) {
        auto* combo = new QComboBox(body);
        for (const auto& [text, value] : items) combo->addItem(text, value);
        combo->setMinimumWidth(text_columns_width(combo->font(), columns));
        connect(combo, &QComboBox::activated, this, guarded(WHERE, [this] { search(); }));
        return combo;
    };
    const QString all = qtr(tr, "filter.all");

    auto* first = new QHBoxLayout();
    first->addWidget(caption(qtr(tr, "st2.search")));
    search_ = new QLineEdit(body);
    search_->setFixedWidth(text_columns_width(search_->font(), 30));
    search_->installEventFilter(this);
    first->addWidget(search_);
    first->addStretch(1);
    count_ = caption(QString());
    first->addWidget(count_);
    column->addLayout(first);

    auto* second = new QHBoxLayout();
    second->setSpacing(6);
    const auto labelled = [&](const QString& text, QWidget* widget) {
        second->addWidget(caption(text + ":"));
        second->addWidget(widget);
    };
    zone_ = choice({{all, QString()}}, 16);
    labelled(qtr(tr, "col.zone"), zone_);
    // The entry for "All" is translated and carries an empty value, which chosen returns as empty
    // text. A faction name serves as both text and value, so the filter does not depend on the
    // language.
    std::vector<std::pair<QString, QString>> factions{{all, QString()}};
    for (std::string_view f : STUDIO_FACTIONS) factions.emplace_back(qstr(f), qstr(f));
    faction_ = choice(factions, 8);
    labelled(qtr(tr, "col.faction"), faction_);
    std::vector<std::pair<QString, QString>> classes{{all, QString()}};
    for (std::string_view c : STUDIO_CLASSES) classes.emplace_back(qstr(c), qstr(c));
    class_ = choice(classes, 9);
    labelled(qtr(tr, "studio.class"), class_);
    second->addStretch(1);
    column->addLayout(second);

    // Source, endpoints, levels and Find on a row of their own, so the
    // panel fits the narrowest window in every language.
    auto* third = new QHBoxLayout();
    third->setSpacing(6);
    const auto labelled_third = [&](const QString& text, QWidget* widget) {
        third->addWidget(caption(text + ":"));
        third->addWidget(widget);
    };
    std::vector<std::pair<QString, QString>> sources{{all, QString()}};
    for (std::string_view s : STUDIO_SOURCES) sources.emplace_back(qstr(s), qstr(s));
    source_ = choice(sources, 9);
    labelled_third(qtr(tr, "col.source"), source_);
    std::vector<std::pair<QString, QString>> endpoints{{all, QString()}};
    for (std::string_view e : STUDIO_ENDPOINTS) endpoints.emplace_back(qstr(e), qstr(e));
    endpoint_ = choice(endpoints, 10);
    labelled_third(qtr(tr, "col.endpoints"), endpoint_);
    third->addStretch(1);
    column->addLayout(third);

    auto* fourth = new QHBoxLayout();
    fourth->setSpacing(6);
    // The level fields start no search of their own while being typed in; their text is read by
    // the next search, such as the one Find starts.
    min_level_ = new QLineEdit(body);
    max_level_ = new QLineEdit(body);
    fourth->addWidget(caption(qtr(tr, "studio.lvl_min")));
    min_level_->setFixedWidth(text_columns_width(min_level_->font(), 4));
    fourth->addWidget(min_level_);
    fourth->addWidget(caption(qtr(tr, "studio.lvl_max")));
    max_level_->setFixedWidth(text_columns_width(max_level_->font(), 4));
    fourth->addWidget(max_level_);
    const QString find_text = qtr(tr, "qa.find");
    find_ = new ThemedButton(body, theme(), find_text, [this] { run(WHERE, [this] { search(); }); },
                             caption_fit_width(theme().qfont(FontRole::nav), find_text, 130), 30);
    fourth->addWidget(find_);
    fourth->addStretch(1);
    column->addLayout(fourth);

    table_ = new DataTable(body,
                           {{"qid", tr.tr("studio.col.qid"), 80},
                            {"name", tr.tr("col.name"), 260},
                            {"questLevel", tr.tr("studio.col.level"), 45},
                            {"minLevel", tr.tr("studio.col.min"), 45},
                            {"faction", tr.tr("col.faction"), 75},
                            {"zone", tr.tr("col.zone"), 150},
                            {"endpointStatus", tr.tr("col.endpoints"), 105},
                            {"source", tr.tr("col.source"), 90}},
                           [this](const TableRow*) { run(WHERE, [this] { selection_changed(); }); });
    column->addWidget(table_, 1);

    auto* bottom = new QHBoxLayout();
    detail_ = new QLabel(body);
    theme().style_label(*detail_, FontRole::mono, color(ColorRole::text_dim));
    // Plain text keeps Qt from showing quest text that looks like markup as rich text.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    detail_->setMaximumWidth(860);
    bottom->addWidget(detail_, 1);
    const QString edit_text = qtr(tr, "studio.edit");
    edit_ = new ThemedButton(body, theme(), edit_text, [this] { run(WHERE, [this] { _edit_selected(); }); },
                             caption_fit_width(theme().qfont(FontRole::nav), edit_text, 170), 34, false);
    bottom->addWidget(edit_, 0, Qt::AlignTop);
    column->addLayout(bottom);
}

// Searching on release rather than press matters: the field has taken in the typed character by
// then. The event is passed on to the base class instead of being swallowed here.
bool StudioPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_ && event->type() == QEvent::KeyRelease) run(WHERE, [this] { search(); });
    return Page::eventFilter(watched, event);
}

// The caller gets shared ownership, so the index and its rows stay alive during a search even if
// the hub or drop_index lets go of it meanwhile.
std::shared_ptr<const QuestIndex> StudioPage::current_index() const {
    if (services_.built_index)
        if (std::shared_ptr<const QuestIndex> hub = services_.built_index()) return hub;
    return own_index_;
}

// A build under way is not stopped; raising generation_ makes its result outdated. A build
// numbered 5 comes back to find 6 and is ignored, and the next one is numbered 7. Clearing
// building_ lets on_show start that next one without waiting.
void StudioPage::drop_index() {
    own_index_.reset();
    ++generation_;
    building_ = false;
}

void StudioPage::on_show() {
    if (const auto index = current_index()) {
        fill_zones(*index);
        return search();
    }
    // Being shown again during a build must not start a second one. A missing builder, or one that
    // returns no function, leaves the page without an index.
    if (building_ || !services_.index_builder) return;
    auto build = services_.index_builder();
    if (!build) return;
    building_ = true;
    const std::uint64_t generation = ++generation_;
    count_->setText(QStringLiteral("…"));
    pool_->start([this, build, generation] {
        std::shared_ptr<const QuestIndex> index;
        std::string error;
        // No exception may leave a pool thread, as that would end the program, so a failure
        // travels as text to index_built.
        try {
            index = build();
        } catch (const std::exception& e) {
            error = describe_exception(e);
        } catch (...) {
            error = "unknown failure";
        }
        // Queued to the window thread; dropped if the page has gone meanwhile.
        QMetaObject::invokeMethod(
            this, guarded(WHERE, [this, index, error, generation] { index_built(index, error, generation); }),
            Qt::QueuedConnection);
    });
}

void StudioPage::index_built(std::shared_ptr<const QuestIndex> index, const std::string& error,
                             std::uint64_t generation) {
    if (generation != generation_) return;
    building_ = false;
    if (!error.empty()) {
        // The mark for a running build is cleared before the throw. The exception goes to the
        // guarded call around this method, and because building_ is already false, the next
        // on_show can try again.
        count_->setText(QString());
        throw std::runtime_error(error);
    }
    own_index_ = std::move(index);
    if (!own_index_) return;
    fill_zones(*own_index_);
    search();
}

void StudioPage::fill_zones(const QuestIndex& index) {
    // The zone choice keeps the names of its first filling.
    if (zones_filled_) return;
    zones_filled_ = true;
    zone_->clear();
    zone_->addItem(qtr(translator(), "filter.all"), QString());
    for (const std::string& zone : index.zones()) zone_->addItem(qstr(zone), qstr(zone));
    zone_->setCurrentIndex(0);
}

// Without an index the table and the count stay as they are. The local shared_ptr holds the index
// while its row pointers are turned into table rows.
void StudioPage::search() {
    const std::shared_ptr<const QuestIndex> index = current_index();
    if (!index) return;
    StudioFilters filters;
    filters.text = ustr(search_->text());
    filters.zone = chosen(zone_);
    filters.faction = chosen(faction_);
    filters.cls = chosen(class_);
    filters.source = chosen(source_);
    filters.endpoint = chosen(endpoint_);
    filters.min_level = ustr(min_level_->text());
    filters.max_level = ustr(max_level_->text());
    std::vector<TableRow> rows;
    for (const QuestIndexRow* row : index->search(studio_search(filters))) rows.push_back(studio_row(*row));
    const std::size_t n = rows.size();
    table_->set_rows(std::move(rows));
    count_->setText(qstr(translator().tr_count("count.records", n)));
}

// Keeps the quest's id rather than a pointer to the row, because each search gives the table new
// rows.
void StudioPage::selection_changed() {
    const TableRow* row = table_->selected_row();
    if (!row) {
        selected_.reset();
        edit_->set_enabled(false);
        return;
    }
    // The pointer form of any_cast gives null for a row that carries no quest id, where the other
    // form would throw.
    const auto* qid = std::any_cast<QuestId>(&row->data);
    if (!qid) return;
    selected_ = *qid;
    edit_->set_enabled(true);
    const std::shared_ptr<const QuestIndex> index = current_index();
    const QuestIndexRow* record = index ? index->get(*qid) : nullptr;
    // A quest that is not in the index can still be edited, since the button is already on and
    // _edit_selected needs just the id.
    if (!record) return;
    detail_->setText(qstr(studio_detail(*record, index->shipped())));
}

void StudioPage::_edit_selected() {
    if (!selected_ || !services_.open_editor) return;
    const std::shared_ptr<const QuestIndex> index = current_index();
    // The record is looked up again because the index may have changed since the selection. If it
    // is missing, the editor is opened with the id and no candidate.
    const QuestIndexRow* record = index ? index->get(*selected_) : nullptr;
    QWidget* editor = services_.open_editor(*selected_, record ? record->candidate : std::nullopt);
    if (!editor) return;
    // The list is searched again, with the same filters, once the editor has gone.
    connect(editor, &QObject::destroyed, this, guarded(WHERE, [this] { search(); }));
}

}  // namespace helmdeck
