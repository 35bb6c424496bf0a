/*
 * Turns the last candidate pass, or the staged files when that pass holds no candidates, into a
 * filterable table with three count cards and a status line. build() creates the widgets and has
 * to run before on_show(), location_sync_done() and the filter calls, which use those widget
 * pointers. The rows are held in parallel as rows_, row_maps_ and prepared_, where one index
 * stands for the same quest; reload_rows() rebuilds them together. The preset box, the search
 * entry and the column filters share state_ and each end in apply_filters(), which picks the
 * indexes to show. The editor and the observation dialog start from selected(), which maps the
 * table's row back to rows_.
 */
#include "helmdeck/gui/pages/review/review_quests_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/datatable/column_def.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/phase2/review_columns.hpp"
#include "helmdeck/questreview/verify_form.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/gui/widgets/datatable/fitted_column.hpp"

namespace helmdeck {

namespace {

// Stands in for a count that is absent or null, so that it cannot be read as a real zero.
constexpr const char* DASH = "—";

// Applies the filters after every key release in the search entry.
class KeyReleaseFilter : public QObject {
public:
    // The parent owns the filter as a Qt child, so it goes away together with the widget it
    // watches.
    KeyReleaseFilter(QObject* parent, std::function<void()> on_release)
        : QObject(parent), on_release_(std::move(on_release)) {}
    // By the time a key is released, its press has already changed the entry's text, so the
    // callback reads the new text. Returning false leaves the event to the entry as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) on_release_();
        return false;
    }

private:
    std::function<void()> on_release_;
};

// Strings are taken out with get() because dump() would keep their JSON quotes; a number such as
// 12 becomes the text 12 through dump().
std::string count_text(const Json& summary, const char* key) {
    auto it = summary.find(key);
    if (it == summary.end() || it->is_null()) return DASH;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Converts between the two JSON types by way of text, so the keys end up in the order in which
// dump() writes them. This can throw; show_stats() calls it inside its try block.
OrderedJson ordered(const Json& value) { return OrderedJson::parse(value.dump()); }

}  // namespace

// Returns the number label because that is the part that changes: it starts as a dash and
// on_show() writes the count into it. The labels are children of the card's body, so the caller
// owns nothing.
QLabel* add_count_card(QWidget* parent, QBoxLayout* row, Theme& theme, const QString& caption, const QColor& colour) {
    auto* card = new SectionPanel(parent, theme);
    auto* column = new QVBoxLayout(card->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* number = new QLabel(QString::fromUtf8(DASH), card->body());
    theme.style_label(*number, FontRole::title, colour);
    number->setAlignment(Qt::AlignCenter);
    column->addWidget(number);
    auto* label = new QLabel(caption, card->body());
    theme.style_label(*label, FontRole::small, color(ColorRole::text_dim));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    // The equal stretch of 1 lets the cards share the width of the row evenly, whatever the length
    // of their captions.
    row->addWidget(card, 1);
    return number;
}

// files_ reads the path from services_.staging and not from the parameter, which has already been
// moved from. This depends on services_ being declared before files_ in the class, since members
// are initialised in declaration order.
ReviewQuestsPage::ReviewQuestsPage(QWidget* parent, PageHost& app, ReviewServices services)
    : Page(parent, app), services_(std::move(services)), files_(services_.staging), state_(review_columns()) {}

QString ReviewQuestsPage::title() const { return qtr(translator(), "rev.title"); }

void ReviewQuestsPage::build() {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(10);
    const QFont font = th.qfont(FontRole::nav);
    // The click handler outlives build(), so it copies key and action, while font, th and tr are
    // used only when the button is made. Only the pointer of key is copied, so it must be a string
    // literal or something that lives as long. The same key serves as the caption's translation
    // key and as the action name given to run().
    auto button = [&](QWidget* parent, const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        return new ThemedButton(parent, th, caption, [this, key, action] { run(key, action); },
                                caption_fit_width(font, caption, width), 32);
    };

    auto* head = new QHBoxLayout();
    title_ = new QLabel(qtr(tr, "rev.title"), this);
    th.style_label(*title_, FontRole::title, color(ColorRole::gold));
    // A long translated count wraps rather than pushing the buttons out.
    title_->setWordWrap(true);
    head->addWidget(title_, 1);
    // A click while the hub is busy is dropped, not queued. Each service is tested before its call
    // because calling an empty std::function throws.
    run_ = button(this, "rev.run", 170, [this] {
        if (services_.busy && services_.busy()) return;
        if (services_.start_prepare) services_.start_prepare("manual");
    });
    sync_ = button(this, "rev.sync", 230, [this] {
        if (services_.busy && services_.busy()) return;
        if (services_.start_location_sync) services_.start_location_sync();
    });
    head->addWidget(run_);
    head->addWidget(sync_);
    outer->addLayout(head);

    auto* cards = new QHBoxLayout();
    cards->setSpacing(10);
    // The order of these three cards is fixed: on_show() writes accepted, review and blocked to
    // the indexes 0, 1 and 2.
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "rev.passed"), color(ColorRole::ok)));
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "rev.review"), color(ColorRole::warn)));
    cards_.push_back(add_count_card(this, cards, th, qtr(tr, "rev.blocked"), color(ColorRole::bad)));
    outer->addLayout(cards);

    status_ = new QLabel(this);
    th.style_label(*status_, FontRole::small, color(ColorRole::text_dim));
    status_->setWordWrap(true);
    outer->addWidget(status_);

    auto* tools = new QHBoxLayout();
    preset_ = new QComboBox(this);
    preset_->setEditable(false);
    for (const ReviewPreset& p : REVIEW_PRESETS) preset_->addItem(qtr(tr, p.label_key));
    // With this policy the box's width follows the minimum length of 10 characters set below and
    // not its longest translated caption, which leaves the spare width to the search entry.
    preset_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    preset_->setMinimumContentsLength(10);
    tools->addWidget(preset_);
    search_ = new QLineEdit(this);
    search_->setMinimumWidth(90);
    tools->addWidget(search_, 1);
    edit_ = button(this, "rev.edit_verify", 140, [this] { edit_verify(); });
    submit_ = button(this, "rev.submit", 190, [this] { submit_observation(); });
    tools->addWidget(edit_);
    tools->addWidget(submit_);
    outer->addLayout(tools);
    // activated is emitted for a choice by the user and not for a change made in code, so
    // choose_preset() and restore_preset() can move the box without coming back here. The box
    // holds translated captions only, so the caption is turned back into a preset code first.
    connect(preset_, &QComboBox::activated, this, guarded("rev.preset", [this](int) {
                choose_preset(std::string(review_preset_code(ustr(preset_->currentText()), translator())));
            }));
    search_->installEventFilter(new KeyReleaseFilter(search_, guarded("rev.search", [this] { apply_filters(); })));

    auto* panel = new SectionPanel(this, th);
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* hint = new QLabel(qtr(tr, "rev.hint"), panel->body());
    th.style_label(*hint, FontRole::small, color(ColorRole::text_dim));
    hint->setWordWrap(true);
    column->addWidget(hint);
    table_ = new DataTable(panel->body(),
                           {fitted_column("qid", tr.tr("qp.col.qid"), 70), fitted_column("name", tr.tr("qp.col.name"), 220),
                            fitted_column("decision", tr.tr("qp.col.state"), 80),
                            fitted_column("routed", tr.tr("rev.f.already_routed"), 90),
                            fitted_column("verified", tr.tr("rev.verified"), 100), fitted_column("advisory", tr.tr("rev.advisory"), 120),
                            fitted_column("wow", tr.tr("rev.wow"), 110), fitted_column("reasons", "Reasons", 240),
                            fitted_column("providers", "Sources", 160), fitted_column("level", tr.tr("qp.col.level"), 60)},
                           {}, 400, true);
    table_->set_elastic_column("reasons", 120);
    // These tag names have to match the tag strings carried by the ReviewRow objects, which
    // apply_filters() passes to the table with each row.
    table_->tag_configure("d_accept", QColor(), color(ColorRole::ok));
    table_->tag_configure("d_review", QColor(), color(ColorRole::warn));
    table_->tag_configure("d_blocked", QColor(), color(ColorRole::bad));
    // Gives the filters the same labels as the table headers. Seven columns can be filtered;
    // verified, advisory and wow are shown without a column filter, so they are missing both here
    // and in the mapping below.
    state_.column("qid").label = tr.tr("qp.col.qid");
    state_.column("name").label = tr.tr("qp.col.name");
    state_.column("decision").label = tr.tr("qp.col.state");
    state_.column("reasons").label = "Reasons";
    state_.column("providers").label = "Sources";
    state_.column("level").label = tr.tr("qp.col.level");
    state_.column("routed").label = tr.tr("rev.f.already_routed");
    // The filter compares the raw value and only its display is translated: a value whose text is
    // yes is looked up as filt.yes. The lambda keeps a reference to the translator inside state_,
    // so the translator has to live as long as the page's filters are used.
    state_.column("routed").display = [&tr](const FilterValue& v) { return tr.tr("filt." + filter_value_text(v)); };
    // The table asks for the rows through a callback, so after reload_rows() it sees the new
    // prepared_ without being set up again. The explicit reference return type matters, because a
    // lambda without it would return a copy of the rows.
    table_->enable_column_filters(
        state_, [this]() -> const FilterRows& { return prepared_; }, guarded("rev.filter", [this] { apply_filters(); }),
        {{"qid", "qid"}, {"name", "name"}, {"decision", "decision"}, {"reasons", "reasons"},
         {"providers", "providers"}, {"level", "level"}, {"routed", "routed"}},
        tr, &th);
    // The clicked index is ignored: edit_verify() works on the table's selected row, just as it
    // does for the button.
    connect(table_->tree(), &QTableView::doubleClicked, this,
            guarded("rev.edit_verify", [this](const QModelIndex&) { edit_verify(); }));
    column->addWidget(table_, 1);
}

// The result of a pass held in memory takes precedence, and the staged summary is read only when
// there is none. Callers check is_object(), since the value may be absent or of another kind.
std::optional<Json> ReviewQuestsPage::summary() {
    if (services_.last_prepare)
        if (const PrepareResult* last = services_.last_prepare()) return last->summary;
    return files_.summary();
}

// Builds the rows afresh without touching rows_, which reload_rows() assigns. A pass whose three
// buckets are all empty does not count as a source here; the staged candidates are used instead,
// and if these are missing too, run stays null.
std::vector<ReviewRow> ReviewQuestsPage::_load_rows() {
    const PrepareResult* last = services_.last_prepare ? services_.last_prepare() : nullptr;
    // Declared outside the branch so that it keeps the staged run alive until review_rows() has
    // finished with the raw pointer taken from it.
    std::shared_ptr<const CandidateRun> staged;
    const CandidateRun* run = nullptr;
    if (last && (!last->candidates.accepted.empty() || !last->candidates.review.empty() ||
                 !last->candidates.blocked.empty()))
        run = &last->candidates;
    else if ((staged = files_.candidates()))
        run = staged.get();
    CorrectionService* corrections = nullptr;
    // Making the service can throw. The rows are still built then, only without a lookup for the
    // correction status.
    try {
        if (services_.corrections) corrections = &services_.corrections();
    } catch (const std::exception&) {
        corrections = nullptr;
    }
    // Held in named variables because ReviewSources receives raw pointers to them, which must stay
    // valid through the call to review_rows().
    const auto advisories = files_.advisories();
    const auto proposals = files_.proposals();
    ReviewSources sources{run, nullptr, advisories.get(), proposals.get()};
    if (corrections)
        sources.status_for = [corrections](std::int64_t qid) -> std::optional<std::string> {
            // A lookup that fails costs only this quest its status; without the catch, one bad
            // entry would stop the whole table from loading.
            try {
                return corrections->status_for(qid);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
    return review_rows(sources, translator());
}

// The candidates, advisories and proposals are compared by address alone and are not dereferenced.
// For the corrections, two missing stamps are equal, a missing and a present one differ, and two
// present ones need the same size and modification time: a store that grows from 500 to 520 bytes
// gives a difference.
bool ReviewQuestsPage::RowSources::operator==(const RowSources& o) const {
    const bool same_store = corrections.has_value() == o.corrections.has_value() &&
                            (!corrections || (corrections->size == o.corrections->size &&
                                              corrections->mtime_ns == o.corrections->mtime_ns));
    return candidates == o.candidates && advisories == o.advisories && proposals == o.proposals && same_store;
}

// The choice between pass and staged files must follow the same test as in _load_rows(). If the
// two drift apart, reload_rows() compares a source other than the one the rows came from and may
// keep old rows.
ReviewQuestsPage::RowSources ReviewQuestsPage::row_sources() {
    RowSources s;
    const PrepareResult* last = services_.last_prepare ? services_.last_prepare() : nullptr;
    const bool from_pass = last && (!last->candidates.accepted.empty() || !last->candidates.review.empty() ||
                                    !last->candidates.blocked.empty());
    s.candidates = from_pass ? static_cast<const void*>(last) : static_cast<const void*>(files_.candidates().get());
    s.advisories = files_.advisories().get();
    s.proposals = files_.proposals().get();
    // If the stamp cannot be read or the service throws, corrections stays empty. Once the stamp
    // can be read, it differs from the empty one and the rows are rebuilt.
    try {
        if (services_.corrections) {
            std::error_code ec;
            const FileStamp stamp = file_stamp(services_.corrections().store().path(), ec);
            if (!ec) s.corrections = stamp;
        }
    } catch (const std::exception&) {
        s.corrections.reset();
    }
    return s;
}

void ReviewQuestsPage::reload_rows() {
    // The files' own stamps and the store's decide whether the rows change:
    // an unchanged workspace shows the rows already built.
    const RowSources sources = row_sources();
    // built_from_ is empty before the first load and after quest_saved(), and in both cases the
    // rows are built whatever the sources say.
    if (built_from_ && *built_from_ == sources) return;
    built_from_ = sources;
    rows_ = _load_rows();
    // The maps are pushed in the order of rows_, and prepared_ is made from them last, so an index
    // returned by the filter is valid in both vectors.
    row_maps_.clear();
    row_maps_.reserve(rows_.size());
    for (const ReviewRow& row : rows_) row_maps_.push_back(row.to_json());
    prepared_ = FilterRows(review_columns(), row_maps_);
}

void ReviewQuestsPage::on_show() {
    run("rev.show", [this] {
        const std::optional<Json> sum = summary();
        // A missing summary, or one that is not an object, becomes an empty object, so the cards
        // and the title show the dash.
        const Json s = sum && sum->is_object() ? *sum : Json::object();
        cards_[0]->setText(qstr(count_text(s, "accepted")));
        cards_[1]->setText(qstr(count_text(s, "review")));
        cards_[2]->setText(qstr(count_text(s, "blocked")));
        title_->setText(qtr(translator(), "rev.count", {{"n", count_text(s, "totalNewToBaseline")}}));
        reload_rows();
        // The preset has to be in state_ before apply_filters() runs, otherwise the first table
        // shown would ignore it.
        restore_preset();
        if (!rows_.empty()) apply_filters();
        else {
            // With no rows there is nothing to filter, so the table is emptied directly and its
            // total reads 0 of 0.
            table_->set_rows({});
            table_->set_shown_total(0, 0);
            table_->refresh_filter_chips();
        }
        // This has to come before hydrate(), which may append a hint to the status text; in the
        // other order the statistics would overwrite the hint.
        show_stats();
        if (needs_hydration(s, rows_.size())) hydrate(s);
    });
}

void ReviewQuestsPage::show_stats() {
    try {
        std::optional<OrderedJson> sum;
        if (const auto s = summary(); s && s->is_object()) sum = ordered(*s);
        std::vector<QuestCorrection> records;
        // Unreadable corrections count as an empty list here, so the line can still be written
        // from the summary and the installed entry.
        try {
            if (services_.corrections) records = services_.corrections().store().records();
        } catch (const std::exception&) {
            records.clear();
        }
        std::optional<OrderedJson> installed = services_.installed ? services_.installed() : std::nullopt;
        status_->setText(qtr(translator(), "rev.stats", review_stats_args(sum, records, installed)));
    } catch (const std::exception&) {
        // The line keeps what it showed.
    }
}

// Starts a pass without a click, at most once in the life of the page. If automatic scans are off,
// it shows a hint instead, and that uses up the one attempt too. A hub without an autoscan
// callback counts as allowing scans.
void ReviewQuestsPage::hydrate(const Json&) {
    if (hydrated_) return;
    if (services_.autoscan && !services_.autoscan()) {
        const QString hint = qtr(translator(), "rev.hydrate_hint");
        status_->setText(status_->text().isEmpty() ? hint : status_->text() + "  ·  " + hint);
        hydrated_ = true;
        return;
    }
    // Returns with hydrated_ still false, so a busy hub only postpones the attempt to a later
    // showing.
    if (services_.busy && services_.busy()) return;
    // Set before the start, so that an exception from start_prepare() does not lead to another
    // attempt at the next showing.
    hydrated_ = true;
    try {
        if (services_.start_prepare) services_.start_prepare("auto-hydrate");
    } catch (const std::exception&) {
        // A pass that cannot start now is not retried by this page.
    }
}

// Only the two columns a preset controls are replaced; filters on the other columns stay. A preset
// with an empty decision and routed false therefore just clears both. The table is not redrawn
// here, so the caller has to run apply_filters() afterwards.
void ReviewQuestsPage::impose_preset(const ReviewPreset& preset) {
    state_.clear_column("decision");
    state_.clear_column("routed");
    if (!preset.decision.empty()) state_.get("decision").values = FilterValueSet{FilterValue(std::string(preset.decision))};
    if (preset.routed) state_.get("routed").values = FilterValueSet{yes_no_value(true)};
}

// Runs at every showing, so column filters set by hand on decision or routed are replaced by the
// stored preset each time the page appears. The preset is all when the hub offers no storage.
void ReviewQuestsPage::restore_preset() {
    const std::string stored = services_.preset ? services_.preset() : std::string("all");
    const ReviewPreset& preset = review_preset(stored);
    preset_->setCurrentText(qtr(translator(), preset.label_key));
    impose_preset(preset);
}

void ReviewQuestsPage::choose_preset(const std::string& code) {
    const ReviewPreset& preset = review_preset(code);
    const int index = preset_->findText(qtr(translator(), preset.label_key));
    // The code may come from a caller other than the box, so the box is brought into line with it.
    // findText() gives -1 for an unknown caption, and the box then keeps its entry.
    if (index >= 0 && preset_->currentIndex() != index) preset_->setCurrentIndex(index);
    impose_preset(preset);
    const std::string stored = services_.preset ? services_.preset() : std::string("all");
    // Choosing the preset that is already stored filters again but writes nothing.
    if (stored != preset.code && services_.store_preset) {
        try {
            services_.store_preset(std::string(preset.code));
        } catch (const std::exception&) {
            // A preset that cannot be saved still filters.
        }
    }
    apply_filters();
}

// Rebuilds the visible rows from the loaded ones without reading any file. The search text is
// trimmed, so an entry of blanks alone gives an empty text.
void ReviewQuestsPage::apply_filters() {
    state_.global_text = unicode::trim(ustr(search_->text()));
    std::vector<TableRow> shown;
    for (std::size_t i : state_.apply(prepared_)) {
        TableRow row(row_maps_[i], {rows_[i].tag});
        // The index into rows_ travels with the table row, so selected() finds the quest even
        // though filtering has shifted positions: if only rows 3 and 7 pass, the second visible
        // row still carries 7. It must be stored as std::size_t, the exact type selected() casts
        // to.
        row.data = i;
        shown.push_back(std::move(row));
    }
    // Taken before the move below, after which the size of shown can no longer be relied on.
    const std::size_t count = shown.size();
    table_->set_rows(std::move(shown));
    table_->set_shown_total(count, rows_.size());
    table_->refresh_filter_chips();
}

// The pointer refers to an element of rows_ and is invalid once reload_rows() replaces the vector,
// so use it at once and do not keep it. The result is null without a selection, or when the row
// carries no index or one that is out of range.
const ReviewRow* ReviewQuestsPage::selected() const {
    const TableRow* row = table_->selected_row();
    if (!row) return nullptr;
    const auto* index = std::any_cast<std::size_t>(&row->data);
    if (!index || *index >= rows_.size()) return nullptr;
    return &rows_[*index];
}

void ReviewQuestsPage::edit_verify() {
    const ReviewRow* row = selected();
    if (!row || !services_.verify) return;
    // The editor is opened with show() and saves later, when the page may be gone; the QPointer is
    // null by then and the callback does nothing.
    QPointer<ReviewQuestsPage> page(this);
    auto* editor = new QuestVerifyDialog(this, app(), services_.verify(), row->qid,
                                         VerifyCandidate{row->candidate, row->name},
                                         [page](QuestId qid, const std::string& status) {
                                             if (page) page->run("rev.saved", [&] { page->quest_saved(qid, status); });
                                         });
    editor_ = editor;
    editor->show();
}

// Patches the loaded rows in place, so the new status is visible at once without a full reload.
// Clearing built_from_ makes the next reload_rows() build everything again from the store.
void ReviewQuestsPage::quest_saved(QuestId qid, const std::string& status) {
    built_from_.reset();
    const std::string text = ustr(status_text(translator(), status));
    // The loop does not stop at the first match, so several rows with the same quest id would all
    // be updated. The table draws from row_maps_, hence the second assignment.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].qid != qid) continue;
        rows_[i].verified = text;
        row_maps_[i]["verified"] = text;
    }
    apply_filters();
    if (services_.refresh_route_map) services_.refresh_route_map();
}

void ReviewQuestsPage::submit_observation() {
    const Translator& tr = translator();
    const QString heading = qtr(tr, "rev.submit");
    const ReviewRow* row = selected();
    if (!row) {
        app().dialogs().showinfo(heading, qtr(tr, "obs.none"), this);
        return;
    }
    OrderedJson payload;
    try {
        // Stays empty unless a pass of this run has an object under sourceShas. Entries that are
        // not strings are skipped, so an object without any strings gives a map that is present
        // but empty.
        std::optional<SourceShas> shas;
        if (services_.last_prepare)
            if (const PrepareResult* last = services_.last_prepare()) {
                auto it = last->summary.find("sourceShas");
                if (it != last->summary.end() && it->is_object()) {
                    shas.emplace();
                    for (const auto& [provider, revision] : it->items())
                        if (revision.is_string()) (*shas)[provider] = revision.get<std::string>();
                }
            }
        payload = build_observation(row->candidate, services_.wdb_build ? services_.wdb_build() : std::nullopt, shas);
    } catch (const std::exception&) {
        app().dialogs().showinfo(heading, qtr(tr, "obs.needdata"), this);
        return;
    }
    if (!services_.observation) return;
    QPointer<ReviewQuestsPage> page(this);
    ObservationDialog dialog(this, app(), services_.observation(), payload, [page](const ExportReceipt&) {
        if (page) page->run("obs.exported", [&] { page->show_stats(); });
    });
    // The dialog lives on the stack, so this QPointer turns null by itself when the function ends
    // and observation_dialog() cannot return a dead dialog.
    observation_ = &dialog;
    app().dialogs().run_dialog(dialog);
}

void ReviewQuestsPage::location_sync_done(const LocationSyncResult& result) {
    const Translator& tr = translator();
    if (result.error) {
        // The error's code is the part before the first colon: nofile: some path gives
        // rev.sync.err.nofile. Without a colon, find() returns npos and substr() keeps the whole
        // text.
        const std::string code = result.error->substr(0, result.error->find(':'));
        status_->setText(qtr(tr, "rev.sync.err." + code));
    } else {
        status_->setText(qtr(tr, "rev.sync.summary", {{"recs", result.records},
                                                       {"n", result.proposals.size()},
                                                       {"path", result.sv_path.value_or("?")}}));
    }
    // Runs after a failure as well. If the sync changed the staged proposals, row_sources()
    // differs and the rows are rebuilt; otherwise the existing rows are only filtered again.
    reload_rows();
    apply_filters();
}

}  // namespace helmdeck
