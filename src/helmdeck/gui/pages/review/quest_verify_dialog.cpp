/*
 * Edits the correction of one quest in its own window: known facts at the top, a form beside a
 * map, and the store actions at the bottom. The constructor loads the inputs, build() creates the
 * widgets and prefill() then fills them. Saving, approving, rejecting and asking for evidence turn
 * the form into a record with record_to_commit(), pass it to the store and end in committed(),
 * which tells the caller the new status. Form and map meet in shown_map_ and armed_: an armed pick
 * sends the next click to its target, and the markers are rebuilt from the form's current content.
 */
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/pages/review/verify_widgets.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/questreview/verify_form.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

constexpr std::size_t RACES_SHOWN = 6;
constexpr std::size_t PREREQS_SHOWN = 8;
constexpr std::size_t APPROVAL_ERRORS_SHOWN = 12;
constexpr std::size_t WOW_CANDIDATES_SHOWN = 4;
constexpr const char* DASH = "—";

// An empty list gives an empty string, which the callers use to show a dash or to blank a label.
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// Takes at most limit values from the front, and a longer list is cut without any sign of it: nine
// prerequisites with a limit of eight show the first eight. Types other than std::string go
// through std::to_string, so T has to be a string or a number.
template <class T>
std::vector<std::string> texts_of(const std::vector<T>& values, std::size_t limit) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < values.size() && i < limit; ++i) {
        if constexpr (std::is_same_v<T, std::string>) out.push_back(values[i]);
        else out.push_back(std::to_string(values[i]));
    }
    return out;
}

// Any role other than "bad" and "ok" gets the warning colour, so a new role name shows up as a
// warning and not as approval.
QColor role_colour(std::string_view role) {
    if (role == "bad") return color(ColorRole::bad);
    if (role == "ok") return color(ColorRole::ok);
    return color(ColorRole::warn);
}

}  // namespace

QString status_text(const Translator& tr, const std::optional<std::string>& status) {
    return qtr(tr, status_text_key(status));
}

QuestVerifyDialog::QuestVerifyDialog(QWidget* parent, PageHost& host, VerifyServices services, QuestId qid,
                                     VerifyCandidate candidate, VerifySaved on_saved)
    : QWidget(parent, Qt::Window), host_(host), services_(std::move(services)), qid_(qid),
      candidate_(std::move(candidate)), on_saved_(std::move(on_saved)) {
    // Closing the window also deletes it, so a pointer to it must not be used once it has been
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Game data, advisory and proposal are all optional. A missing callback or an exception leaves
    // the member empty, and the window still opens with the parts that depend on it left out.
    if (services_.game_data) {
        try {
            game_data_ = services_.game_data();
        } catch (const std::exception&) {
            game_data_.reset();
        }
    }
    const CatalogRecord* rec = game_data_ ? game_data_->quest(qid_) : nullptr;
    // The name comes from the first source that has a non-empty one: catalogue, candidate record,
    // candidate, and last a made-up "Quest 42" for id 42. It is settled before build() because the
    // window title and the header use it.
    if (rec && !rec->name.empty()) quest_name_ = rec->name;
    else if (candidate_.record && candidate_.record->name && !candidate_.record->name->empty())
        quest_name_ = *candidate_.record->name;
    else if (!candidate_.name.empty()) quest_name_ = candidate_.name;
    else quest_name_ = "Quest " + std::to_string(qid_);

    // Both lists hold the same labels in the same order; zone_choices_ also carries the map ids
    // that map_for_label() and label_for_map() search.
    for (const MapChoice& choice : svc().map_choices(game_data_)) {
        zone_choices_.emplace_back(qstr(choice.label), choice.map_id);
        zone_labels_.push_back(qstr(choice.label));
    }
    if (services_.advisory) {
        try {
            advisory_ = services_.advisory(qid_);
        } catch (const std::exception&) {
            advisory_.reset();
        }
    }
    if (services_.proposal) {
        try {
            proposal_ = services_.proposal(qid_);
        } catch (const std::exception&) {
            proposal_.reset();
        }
    }
    build();
    prefill();
}

QuestVerifyDialog::~QuestVerifyDialog() = default;

Theme& QuestVerifyDialog::theme() const { return host_.theme(); }
const Translator& QuestVerifyDialog::translator() const { return host_.translator(); }

FailureOutlet QuestVerifyDialog::failure_outlet() {
    FailureOutlet outlet;
    // The log function captures the host and not this window, so a copy of the outlet can still
    // log after the window is gone, as long as the host lives.
    outlet.log = [&host = host_](const std::string& line) { host.log(line); };
    outlet.dialogs = &host_.dialogs();
    outlet.title = qtr(translator(), "app.err_title");
    outlet.owner = this;
    return outlet;
}

void QuestVerifyDialog::run_action(const std::string& where, const std::function<void()>& action) {
    run_widget_action(this, where, action);
}

// Compares trimmed text, case included. An empty label matches nothing, and if two zones share a
// label the first one in the list wins.
std::optional<std::int64_t> QuestVerifyDialog::map_for_label(const QString& label) const {
    const QString wanted = label.trimmed();
    for (const auto& [text, id] : zone_choices_)
        if (text.trimmed() == wanted && !wanted.isEmpty()) return id;
    return std::nullopt;
}

// Returns the first label with this id, or nothing when the map is not among the zone choices;
// show_map() then makes up a title of its own.
std::optional<QString> QuestVerifyDialog::label_for_map(std::optional<std::int64_t> map_id) const {
    if (!map_id) return std::nullopt;
    for (const auto& [text, id] : zone_choices_)
        if (id == *map_id) return text;
    return std::nullopt;
}

void QuestVerifyDialog::build() {
    const Translator& tr = translator();
    setWindowTitle(qtr(tr, "qe.title", {{"name", quest_name_}, {"qid", qid_}}));
    setObjectName("quest_verify_dialog");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(8);
    // The header scrolls on its own when the window is short, so its wrapped
    // lines always get their height.
    auto* header = new QScrollArea(this);
    header->setWidgetResizable(true);
    header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header->setFrameShape(QFrame::NoFrame);
    QWidget* header_body = build_header(header);
    header_body->setObjectName("verify_header");
    header->setWidget(header_body);
    outer->addWidget(header, 2);
    auto* body = new QHBoxLayout();
    body->setSpacing(10);
    body->addWidget(build_form(this), 3);
    body->addWidget(build_map_panel(this), 2);
    outer->addLayout(body, 5);
    outer->addWidget(build_footer(this));
    resize(1320, 900);
}

QWidget* QuestVerifyDialog::build_header(QWidget* parent) {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* header = new QWidget(parent);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const CatalogRecord* rec = game_data_ ? game_data_->quest(qid_) : nullptr;
    const CandidateRecord* cand = candidate_.record ? &*candidate_.record : nullptr;

    auto* title = new QLabel(qstr(quest_name_ + "   (QID " + std::to_string(qid_) + ")"), header);
    th.style_label(*title, FontRole::title, color(ColorRole::gold));
    column->addWidget(title);

    // The first value wins and the second only fills a gap: candidate level 12 with catalogue
    // level 10 shows 12, no candidate level shows 10, and "?" appears when both are missing.
    auto number_or = [](std::optional<std::int64_t> a, std::optional<std::int64_t> b) -> std::string {
        if (a) return std::to_string(*a);
        if (b) return std::to_string(*b);
        return "?";
    };
    const std::string level = number_or(cand ? cand->questLevel : std::nullopt, rec ? rec->questLevel : std::nullopt);
    const std::string min = number_or(cand ? cand->minLevel : std::nullopt, rec ? rec->minLevel : std::nullopt);
    std::string faction = DASH;
    if (cand && cand->faction) faction = *cand->faction;
    else if (rec && rec->faction) faction = *rec->faction;
    auto* meta = form_label(header, th, qtr(tr, "qe.meta_level", {{"level", level}, {"min", min}}) + "  •  " +
                                            qstr(faction));
    column->addWidget(meta);

    std::vector<std::string> facts;
    // Unlike the levels, the masks do not fall back one by one. When a candidate record exists its
    // mask is taken even if it is 0, and a mask of 0 adds no line.
    const Mask races = cand ? cand->raceMask : rec ? rec->raceMask : 0;
    const Mask classes = cand ? cand->classMask : rec ? rec->classMask : 0;
    if (races != 0) facts.push_back(tr.tr("qe.races") + ": " + join(texts_of(race_names(races), RACES_SHOWN), ", "));
    if (classes != 0) facts.push_back(tr.tr("qe.classes") + ": " + join(class_names(classes), ", "));
    // An empty prerequisite list in the candidate does fall back to the catalogue's list.
    std::vector<QuestId> prereqs = cand && !cand->prereqEdges.empty() ? cand->prereqEdges
                                   : rec                              ? rec->prereqs
                                                                      : std::vector<QuestId>{};
    if (!prereqs.empty()) facts.push_back(tr.tr("qe.prereqs") + ": " + join(texts_of(prereqs, PREREQS_SHOWN), ", "));
    if (!facts.empty()) {
        auto* line = form_label(header, th, qstr(join(facts, "   •   ")));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    if (cand) {
        auto or_dash = [](const std::string& s) { return s.empty() ? std::string(DASH) : s; };
        candidate_line_ = form_label(header, th,
                                     qtr(tr, "qe.candidate",
                                         {{"decision", or_dash(cand->decision)},
                                          {"reasons", or_dash(join(cand->reasons, ", "))},
                                          {"providers", or_dash(join(cand->providers, ", "))}}),
                                     color(ColorRole::warn));
        candidate_line_->setWordWrap(true);
        column->addWidget(candidate_line_);
    }
    build_advisory(header, column);
    build_wow_evidence(header, column);

    auto* links = new QHBoxLayout();
    const QFont font = th.qfont(FontRole::nav);
    auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        auto* b = new ThemedButton(header, th, caption, widget_action(this, key, std::move(action)),
                                   caption_fit_width(font, caption, width), 30);
        links->addWidget(b);
        return b;
    };
    button("qe.wowhead", 150, [this] { open_wowhead(); });
    button("qe.wowhead_search", 190, [this] { search_wowhead(); });
    import_ = button("qe.import_wowhead", 170, [this] { import_wowhead(); });
    // The button stays visible without an import service, but it is disabled and its tooltip gives
    // the reason.
    if (!services_.open_import) {
        import_->set_enabled(false);
        import_->setToolTip(qtr(tr, "qe.wowhead_noapi"));
    }
    auto* warn = form_label(header, th, qtr(tr, "qe.wowhead_warn"), color(ColorRole::warn));
    warn->setWordWrap(true);
    th.style_label(*warn, FontRole::small, color(ColorRole::warn));
    links->addWidget(warn, 1);
    column->addLayout(links);

    // These two entries sit in the header but belong to the record: prefill() fills them and
    // record_to_commit() reads them back.
    auto* fields = new QHBoxLayout();
    fields->addWidget(form_label(header, th, qtr(tr, "qe.source_url")));
    _url = form_entry(header, th, 30);
    fields->addWidget(_url, 3);
    fields->addWidget(form_label(header, th, qtr(tr, "qe.note")));
    _note = form_entry(header, th, 24);
    fields->addWidget(_note, 2);
    column->addLayout(fields);
    return header;
}

void QuestVerifyDialog::build_advisory(QWidget* parent, QVBoxLayout* column) {
    // The verdict decides whether the block appears at all; without one, a rationale or proposals
    // are not shown either.
    if (!advisory_ || advisory_->verdict.empty()) return;
    const Translator& tr = translator();
    Theme& th = theme();
    auto line = [&](const QString& text, const QColor& colour, bool wrap) {
        auto* label = new QLabel(text, parent);
        th.style_label(*label, FontRole::small, colour);
        label->setWordWrap(wrap);
        column->addWidget(label);
        evidence_lines_.push_back(label);
    };
    line(qtr(tr, "qe.adv.title", {{"verdict", advisory_->verdict}}),
         role_colour(verdict_colour_role(advisory_->verdict)), false);
    if (!advisory_->rationale.empty()) line(qstr(advisory_->rationale), color(ColorRole::text_dim), true);
    if (!advisory_->needed.empty())
        line(qtr(tr, "qe.adv.needed", {{"needed", join(advisory_->needed, "; ")}}), color(ColorRole::warn), true);
    if (!advisory_->proposals.empty())
        line(qtr(tr, "qe.adv.proposals", {{"props", advisory_proposals_text(advisory_->proposals)}}),
             color(ColorRole::text_dim), true);
}

void QuestVerifyDialog::build_wow_evidence(QWidget* parent, QVBoxLayout* column) {
    if (!proposal_) return;
    const Translator& tr = translator();
    Theme& th = theme();
    // The target layout is a parameter because headings go into the column while a candidate's
    // text shares a row with its button. The label is returned so that the caller can turn on
    // wrapping.
    auto line = [&](QBoxLayout* into, const QString& text, const QColor& colour) {
        auto* label = new QLabel(text, parent);
        th.style_label(*label, FontRole::small, colour);
        into->addWidget(label);
        evidence_lines_.push_back(label);
        return label;
    };
    line(column, qtr(tr, "qe.wow.title"), color(ColorRole::gold));
    bool shown = false;
    const std::pair<std::string, const RoleBlock*> roles[] = {{"pickup", &proposal_->pickup},
                                                              {"turnin", &proposal_->turnin}};
    const QFont font = th.qfont(FontRole::nav);
    for (const auto& [role, block] : roles) {
        // A role without candidates is skipped together with its status. The closing note on
        // approximate positions appears only if at least one role was shown.
        if (block->candidates.empty()) continue;
        shown = true;
        line(column,
             qtr(tr, "qe.wow.role",
                 {{"role", tr.tr(role == "pickup" ? "qe.pickup" : "qe.turnin")}, {"status", block->status}}),
             block->status == "CONFLICT" ? color(ColorRole::warn) : color(ColorRole::ok));
        for (std::size_t i = 0; i < block->candidates.size() && i < WOW_CANDIDATES_SHOWN; ++i) {
            auto* row = new QHBoxLayout();
            auto* text = line(row, qtr(tr, "qe.wow.cand", wow_candidate_args(block->candidates[i], tr)),
                              color(ColorRole::text));
            text->setWordWrap(true);
            const QString caption = qtr(tr, "qe.wow.use");
            // The button remembers the role and the index instead of a pointer to the candidate,
            // and use_candidate() looks it up again. The role is copied because the array it comes
            // from ends with this method.
            auto* use = new ThemedButton(parent, th, caption,
                                         widget_action(this, "use", [this, r = role, i] { use_candidate(r, i); }),
                                         caption_fit_width(font, caption, 150), 26);
            row->addWidget(use);
            row->setStretch(0, 1);
            column->addLayout(row);
            use_buttons_.push_back({role, i, use});
        }
    }
    if (shown) line(column, qtr(tr, "qe.wow.approx"), color(ColorRole::warn));
}

QWidget* QuestVerifyDialog::build_form(QWidget* parent) {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    inner->setObjectName("verify_form");
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(8);
    _pickup = new EndpointSection(inner, *this, qtr(tr, "qe.pickup"), "pickup");
    column->addWidget(_pickup);

    auto* objectives = new QFrame(inner);
    objectives->setObjectName("objectives_panel");
    objectives->setStyleSheet(
        QString("QFrame#objectives_panel { border: 1px solid %1; }").arg(color(ColorRole::border).name()));
    auto* obj_column = new QVBoxLayout(objectives);
    obj_column->setContentsMargins(10, 8, 10, 8);
    auto* head = new QHBoxLayout();
    auto* heading = new QLabel(qtr(tr, "qe.objectives"), objectives);
    th.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    head->addWidget(heading);
    head->addStretch(1);
    const QString add_caption = qtr(tr, "qe.add_obj");
    add_obj_ = new ThemedButton(objectives, th, add_caption, widget_action(this, "add", [this] { add_objective(); }),
                                caption_fit_width(th.qfont(FontRole::nav), add_caption, 180), 28);
    head->addWidget(add_obj_);
    obj_column->addLayout(head);
    obj_column->addWidget(form_label(objectives, th, qtr(tr, "qe.obj_cols")));
    // Objective rows are added later by add_objective(), so their parent and layout are kept. The
    // layout is a nested one, which keeps new rows below the heading and the column captions and
    // inside the frame.
    obj_host_ = objectives;
    obj_column_ = new QVBoxLayout();
    obj_column_->setSpacing(2);
    obj_column->addLayout(obj_column_);
    column->addWidget(objectives);

    _turnin = new EndpointSection(inner, *this, qtr(tr, "qe.turnin"), "turnin");
    column->addWidget(_turnin);
    auto* hint = form_label(inner, th, qtr(tr, "qe.unknown_hint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    column->addStretch(1);
    scroll->setWidget(inner);
    // Never narrower than the form: the form scrolls only up and down.
    scroll->setMinimumWidth(inner->minimumSizeHint().width() + 20);
    return scroll;
}

QWidget* QuestVerifyDialog::build_map_panel(QWidget* parent) {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* panel = new QWidget(parent);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* head = new QHBoxLayout();
    map_title_ = new QLabel(panel);
    th.style_label(*map_title_, FontRole::heading, color(ColorRole::gold));
    head->addWidget(map_title_, 1);
    const QString reset = qtr(tr, "map.reset");
    // The map view does not exist yet at this point. The action reads map_ through this when it is
    // clicked, which is after the panel has been finished.
    head->addWidget(new ThemedButton(panel, th, reset, widget_action(this, "reset", [this] { map_->reset_view(); }),
                                     caption_fit_width(th.qfont(FontRole::nav), reset, 120), 28));
    column->addLayout(head);
    pick_line_ = new QLabel(panel);
    th.style_label(*pick_line_, FontRole::small, color(ColorRole::warn));
    pick_line_->setWordWrap(true);
    column->addWidget(pick_line_);
    // Both callbacks go through run_action(), so a failure in them is treated like that of a
    // button. The inner lambdas capture by reference and so rely on being run before run_action()
    // returns.
    map_ = new MapView(
        panel, th, qtr(tr, "map.missing", {{"zone", "?"}}),
        [this](const MapMarker& marker) { run_action("marker", [&] { info_->setText(qstr(marker.label)); }); },
        [this](double fx, double fy) { run_action("pick", [&] { _map_pick(fx, fy); }); });
    map_->setMinimumSize(360, 320);
    column->addWidget(map_, 1);
    info_ = new QLabel(qtr(tr, "qe.map_hint"), panel);
    th.style_label(*info_, FontRole::small, color(ColorRole::text_dim));
    info_->setWordWrap(true);
    column->addWidget(info_);
    return panel;
}

QWidget* QuestVerifyDialog::build_footer(QWidget* parent) {
    const Translator& tr = translator();
    Theme& th = theme();
    auto* footer = new QWidget(parent);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    issues_ = new QLabel(footer);
    th.style_label(*issues_, FontRole::small, color(ColorRole::bad));
    issues_->setWordWrap(true);
    column->addWidget(issues_);
    auto* row = new QHBoxLayout();
    const QFont font = th.qfont(FontRole::nav);
    // The translation key also serves as the name under which the action runs, and keyPressEvent()
    // uses the same names for its shortcuts.
    auto button = [&](const char* key, int width, std::function<void()> action) {
        const QString caption = qtr(tr, key);
        auto* b = new ThemedButton(footer, th, caption, widget_action(this, key, std::move(action)),
                                   caption_fit_width(font, caption, width), 32);
        row->addWidget(b);
        return b;
    };
    draft_ = button("qe.save_draft", 120, [this] { save_draft(); });
    approve_btn_ = button("qe.approve", 140, [this] { approve(); });
    needs_btn_ = button("qe.needs_evidence", 130, [this] { needs_evidence(); });
    reject_btn_ = button("qe.reject", 90, [this] { reject(); });
    undo_btn_ = button("qe.undo", 150, [this] { undo(); });
    row->addStretch(1);
    _status = new QLabel(footer);
    th.style_label(*_status, FontRole::small, color(ColorRole::ok));
    row->addWidget(_status);
    button("close", 90, [this] { close(); });
    column->addLayout(row);
    return footer;
}

// Escape closes at once, without saving and without a question. Ctrl+S and Ctrl+Z do the same work
// as the draft and undo buttons. A key that the focused child handles itself does not arrive here,
// such as Ctrl+Z in a line edit, which undoes typing there.
void QuestVerifyDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->key() == Qt::Key_S) {
            run_action("qe.save_draft", [this] { save_draft(); });
            return;
        }
        if (event->key() == Qt::Key_Z) {
            run_action("qe.undo", [this] { undo(); });
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void QuestVerifyDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg));
}

void QuestVerifyDialog::set_status(const QString& text, const QColor& colour) {
    _status->setText(text);
    theme().style_label(*_status, FontRole::small, colour);
}

// A stored record takes full precedence: when there is one, neither the candidate nor the
// catalogue is consulted for the form. Objective rows are appended and not replaced, so a caller
// that fills the form again has to remove the old rows first, as undo() does.
void QuestVerifyDialog::prefill() {
    const Translator& tr = translator();
    if (const auto stored = svc().record(qid_)) {
        _pickup->fill(stored->pickup(), qtr(tr, "qe.origin_draft", {{"rev", stored->rev()}}));
        _turnin->fill(stored->turnin());
        for (const Json& objective : stored->objectives()) add_objective()->fill(objective);
        _url->setText(qstr(stored->source_url()));
        _note->setText(qstr(stored->note()));
        set_status(qtr(tr, "qe.current_status", {{"st", ustr(status_text(tr, stored->status()))}}),
                   color(ColorRole::ok));
    } else {
        // Without a stored record only the two endpoints are seeded, each side separately from the
        // candidate and the catalogue. Objectives, source address, note and status line are left
        // as they are.
        EndpointPair canonical;
        if (game_data_) canonical = game_data_->endpoint(qid_);
        const CandidateRecord* cand = candidate_.record ? &*candidate_.record : nullptr;
        const SeededSide pickup = seed_side(cand ? &cand->pickup : nullptr, canonical.pickup, tr);
        const SeededSide turnin = seed_side(cand ? &cand->turnin : nullptr, canonical.turnin, tr);
        _pickup->fill(pickup.endpoint, qstr(pickup.origin));
        _turnin->fill(turnin.endpoint, qstr(turnin.origin));
    }
    // The first map to show is the pickup's, then the turn-in's, then the one the service finds
    // for the quest. That last step needs game data, but it also runs for a quest the catalogue
    // does not list. If all of them fail, no map is loaded.
    std::optional<std::int64_t> map = _pickup->map_id();
    if (!map) map = _turnin->map_id();
    if (!map) {
        std::optional<CatalogRecord> rec;
        if (game_data_)
            if (const CatalogRecord* r = game_data_->quest(qid_)) rec = *r;
        if (rec) map = svc().quest_map_id(qid_, rec, game_data_);
        else if (game_data_) map = svc().quest_map_id(qid_, std::nullopt, game_data_);
    }
    if (map) show_map(map);
}

// No id means that the current map stays. The id is recorded before the artwork is looked up, so
// shown_map_ names the requested map even when there is no picture for it. A map outside the zone
// choices gets a plain title, for example "map 7" for id 7.
void QuestVerifyDialog::show_map(std::optional<std::int64_t> map_id) {
    if (!map_id) return;
    shown_map_ = map_id;
    const auto label = label_for_map(map_id);
    const QString zone = label ? *label : QString("map %1").arg(*map_id);
    map_title_->setText(zone);
    std::optional<std::filesystem::path> artwork;
    if (services_.map_image) artwork = services_.map_image(*map_id);
    if (!artwork) {
        map_->set_image(std::nullopt, map_id, qtr(translator(), "map.missing", {{"zone", ustr(zone)}}));
        return;
    }
    map_->set_image(artwork, map_id);
    _refresh_markers();
}

// A "cap" target brings its own label, while an objective is named by its current place in the
// list, such as "#2". A row that is no longer listed shows "?" in place of the number.
QString QuestVerifyDialog::pick_target_label(const PickTarget& target) const {
    const Translator& tr = translator();
    if (target.kind == "pickup") return _pickup->title();
    if (target.kind == "turnin") return _turnin->title();
    if (target.kind == "cap") return target.label;
    const auto position = objective_position(target.row);
    return qtr(tr, "qe.objectives") + " #" + (position ? QString::number(*position) : QString("?"));
}

// Arming replaces an earlier target and its callback without calling the latter. The target is
// moved into armed_ first, so everything below reads it from there. If the target has a map of its
// own the view switches to it; otherwise the user picks on the map already shown.
void QuestVerifyDialog::arm_pick(PickTarget target, OnPick on_pick) {
    armed_ = std::move(target);
    on_pick_ = std::move(on_pick);
    map_->set_pick_mode(true);
    pick_line_->setText(qtr(translator(), "qe.picking", {{"target", ustr(pick_target_label(*armed_))}}));
    std::optional<std::int64_t> map;
    if (armed_->kind == "pickup") map = _pickup->map_id();
    else if (armed_->kind == "turnin") map = _turnin->map_id();
    else if (armed_->kind == "cap") map = armed_->map_id;
    else if (armed_->row) map = armed_->row->map_id();
    if (map) show_map(map);
}

void QuestVerifyDialog::disarm_pick() {
    armed_.reset();
    on_pick_ = {};
    map_->set_pick_mode(false);
    pick_line_->clear();
}

void QuestVerifyDialog::_map_pick(double fx, double fy) {
    // A click counts only while a pick is armed and a map is shown. The map id is copied first, so
    // the callback gets the map that was clicked whatever the form update does to shown_map_. A
    // "cap" target writes no field here; its point goes to the callback alone.
    if (!armed_ || !shown_map_) return;
    const std::optional<std::int64_t> map = shown_map_;
    if (armed_->kind == "pickup") _pickup->set_xy(fx, fy, map);
    else if (armed_->kind == "turnin") _turnin->set_xy(fx, fy, map);
    else if (armed_->kind == "obj" && armed_->row) armed_->row->set_xy(fx, fy, map);
    // The callback is copied because disarm_pick() empties on_pick_. Disarming comes before the
    // call so that the callback can arm the next pick without having it cleared straight away.
    const OnPick callback = on_pick_;
    disarm_pick();
    if (callback) callback(fx, fy, map);
}

// The view follows a zone change only if it happens in the part that is armed: with the pickup
// armed, a new turn-in zone leaves the map alone. The markers are rebuilt in either case, since
// the changed part may have moved onto or off the shown map.
void QuestVerifyDialog::zone_changed(QWidget* widget) {
    if (armed_) {
        std::optional<std::int64_t> map;
        if (widget == _pickup && armed_->kind == "pickup") map = _pickup->map_id();
        else if (widget == _turnin && armed_->kind == "turnin") map = _turnin->map_id();
        else if (armed_->kind == "obj" && armed_->row && armed_->row == widget) map = armed_->row->map_id();
        if (map) show_map(map);
    }
    _refresh_markers();
}

// Markers come from what the form holds now and not from the store, so unsaved edits are visible
// on the map.
void QuestVerifyDialog::_refresh_markers() {
    if (!shown_map_) return;
    std::vector<MapMarker> markers;
    auto add = [&](const char* kind, std::optional<std::int64_t> map, const Json& value, const std::string& fallback,
                   const char* label_key) {
        // A part with no map or with another map gets no marker, because shown_map_ is known to be
        // set here.
        if (map != shown_map_) return;
        const CorrectionPoint p = point_of(value);
        if (!p.x) return;
        // The label is the entry's own name or description if that is a non-empty string, else the
        // fallback word.
        std::string label = value.contains(label_key) && value[label_key].is_string() ? value[label_key].get<std::string>()
                                                                                      : std::string();
        MapMarker m;
        m.kind = kind;
        m.x = p.x;
        m.y = p.y;
        m.label = label.empty() ? fallback : label;
        m.map_id = map;
        markers.push_back(std::move(m));
    };
    add(MARKER_PICKUP, _pickup->map_id(), _pickup->read(), "pickup", "name");
    add(MARKER_TURNIN, _turnin->map_id(), _turnin->read(), "turnin", "name");
    for (ObjectiveNode* row : obj_nodes_) add(MARKER_OBJECTIVE, row->map_id(), row->read(), "objective", "desc");
    map_->set_markers(std::move(markers));
}

// The row is listed in obj_nodes_ as well as placed in the layout. Position, markers and the saved
// record all follow the order of that list.
ObjectiveNode* QuestVerifyDialog::add_objective() {
    auto* row = new ObjectiveNode(obj_host_, *this, static_cast<int>(obj_nodes_.size()));
    obj_column_->addWidget(row);
    obj_nodes_.push_back(row);
    return row;
}

// A row that is not listed is ignored, so a second call does no harm. A pick armed for this row is
// dropped, since armed_ would otherwise point to a deleted widget. Deletion is deferred because
// the request may come from a control inside the row, and hiding it removes it from view at once.
void QuestVerifyDialog::remove_objective(ObjectiveNode* row) {
    auto it = std::find(obj_nodes_.begin(), obj_nodes_.end(), row);
    if (it == obj_nodes_.end()) return;
    obj_nodes_.erase(it);
    if (armed_ && armed_->kind == "obj" && armed_->row == row) disarm_pick();
    row->hide();
    row->deleteLater();
}

// Positions count from 1: the second row has index 1 and returns 2. A null or unlisted row returns
// nothing.
std::optional<int> QuestVerifyDialog::objective_position(const ObjectiveNode* row) const {
    auto it = std::find(obj_nodes_.begin(), obj_nodes_.end(), row);
    if (!row || it == obj_nodes_.end()) return std::nullopt;
    return static_cast<int>(it - obj_nodes_.begin()) + 1;
}

// Starts from the stored record when there is one, so fields that the form does not edit survive a
// save. The objectives are replaced as a whole in row order, and the source address and note lose
// their outer blanks. Nothing is stored here.
QuestCorrection QuestVerifyDialog::record_to_commit() const {
    QuestCorrection record = svc().record(qid_).value_or(QuestCorrection::blank(qid_));
    record.json()["qid"] = qid_;
    record.set_pickup(_pickup->read());
    record.set_turnin(_turnin->read());
    Json objectives = Json::array();
    for (const ObjectiveNode* row : obj_nodes_) objectives.push_back(row->read());
    record.set_objectives(std::move(objectives));
    record.set_source_url(unicode::trim(ustr(_url->text())));
    record.set_note(unicode::trim(ustr(_note->text())));
    return record;
}

// Shows errors first and then warnings in one line. The line takes the error colour as soon as
// there is one error: one error with two warnings gives three entries in that colour, while two
// warnings alone use the warning colour. A record with no issues blanks the line. The two lists
// are returned apart because approve() treats them differently.
std::pair<std::vector<std::string>, std::vector<std::string>> QuestVerifyDialog::show_validation(
    const QuestCorrection& record) {
    std::optional<CatalogRecord> rec;
    if (game_data_)
        if (const CatalogRecord* r = game_data_->quest(qid_)) rec = *r;
    const CorrectionValidation v = svc().validate(record, rec, game_data_);
    std::vector<std::string> all = v.errors;
    all.insert(all.end(), v.warnings.begin(), v.warnings.end());
    issues_->setText(qstr(join(all, "; ")));
    theme().style_label(*issues_, FontRole::small, v.errors.empty() ? color(ColorRole::warn) : color(ColorRole::bad));
    _refresh_markers();
    return {v.errors, v.warnings};
}

void QuestVerifyDialog::validate() { show_validation(record_to_commit()); }

std::string QuestVerifyDialog::writer() const { return services_.user_id ? services_.user_id() : std::string("user"); }

// The callers pass the store's return value straight in, so this runs only after the store call
// has succeeded. If that call throws, the status line and the issues stay as they were and
// on_saved_ is not told.
void QuestVerifyDialog::committed(const QuestCorrection& stored, const char* status_key) {
    set_status(qtr(translator(), status_key), color(ColorRole::ok));
    issues_->clear();
    if (on_saved_) on_saved_(qid_, stored.status());
}

// Validation does not hold a draft back: the record is stored even with errors, so unfinished work
// can be kept.
void QuestVerifyDialog::save_draft() {
    const QuestCorrection record = record_to_commit();
    show_validation(record);
    committed(svc().store().save_draft(record, writer()), "qe.saved_draft");
}

// The record is read from the form once and used for the check, the comparison and the store, so
// what is approved is what the user was shown. Errors end the attempt, while warnings are handed
// to the comparison dialog for the user to weigh.
void QuestVerifyDialog::approve() {
    const Translator& tr = translator();
    const QuestCorrection record = record_to_commit();
    const auto [errors, warnings] = show_validation(record);
    if (!errors.empty()) {
        // The cut affects the message only: with 15 errors the box lists the first 12, and the
        // approval is refused all the same.
        std::vector<std::string> first(errors.begin(),
                                       errors.begin() + static_cast<std::ptrdiff_t>(std::min(errors.size(),
                                                                                             APPROVAL_ERRORS_SHOWN)));
        host_.dialogs().showwarning(qtr(tr, "qe.approve"), qstr(join(first, "\n")), this);
        return;
    }
    DiffDialog diff(this, theme(), tr, svc().diff_lines(record, game_data_), warnings);
    host_.dialogs().run_dialog(diff);
    if (!diff.result()) return;
    committed(svc().store().approve(record, writer()), "qe.approved");
}

void QuestVerifyDialog::reject() {
    const Translator& tr = translator();
    // Taken before the question is asked, so the record that gets stored is the form as it stood
    // when the user chose to reject. It is not validated.
    const QuestCorrection record = record_to_commit();
    if (!host_.dialogs().askyesno(qtr(tr, "qe.reject"), qtr(tr, "qe.reject_confirm", {{"name", quest_name_}}), this))
        return;
    committed(svc().store().reject(record, writer()), "qe.rejected");
}

// Stores the form as it is, without validation or a question, because a record that still lacks
// evidence may well be incomplete.
void QuestVerifyDialog::needs_evidence() {
    committed(svc().store().needs_evidence(record_to_commit(), writer()), "qe.marked_needs");
}

// The store keeps one list of revisions, and its newest entry can belong to another quest. The
// undo therefore goes ahead only if that entry names this quest: with quest 20 changed last, the
// window of quest 10 reports that there is nothing to undo.
void QuestVerifyDialog::undo() {
    const Translator& tr = translator();
    const Json doc = svc().store().document();
    const Json* revisions = doc.contains("revisions") && doc["revisions"].is_array() ? &doc["revisions"] : nullptr;
    bool ours = false;
    if (revisions && !revisions->empty()) {
        const Json& newest = revisions->back();
        ours = newest.is_object() && newest.contains("qid") && newest["qid"].is_number_integer() &&
               newest["qid"].get<long long>() == qid_;
    }
    // The order of the two tests matters, because the store's undo() must not be called when the
    // newest revision is not ours.
    if (!ours || !svc().store().undo()) {
        set_status(qtr(tr, "qe.nothing_to_undo"), color(ColorRole::warn));
        return;
    }
    // Loops over a copy, since remove_objective() erases from obj_nodes_ and would invalidate the
    // iteration. Rows, address and note are emptied here because prefill() adds rows and leaves
    // both entries untouched when no stored record remains.
    for (ObjectiveNode* row : std::vector<ObjectiveNode*>(obj_nodes_)) remove_objective(row);
    _url->clear();
    _note->clear();
    prefill();
    _refresh_markers();
    // Set last, because prefill() writes the current status into the same line when a record is
    // left.
    set_status(qtr(tr, "qe.undone"), color(ColorRole::ok));
}

// Changes the form only; the store sees the candidate's values when the user saves. Any role other
// than "pickup" means the turn-in, and an index past the end is ignored.
void QuestVerifyDialog::use_candidate(const std::string& role, std::size_t index) {
    if (!proposal_) return;
    const RoleBlock& block = role == "pickup" ? proposal_->pickup : proposal_->turnin;
    if (index >= block.candidates.size()) return;
    // The namespace is spelled out because this method hides the free function of the same name.
    const SeededSide used = helmdeck::use_candidate(block.candidates[index], translator());
    EndpointSection* section = role == "pickup" ? _pickup : _turnin;
    // The whole side: an untrusted candidate empties the entity fields.
    section->type_box()->setCurrentIndex(0);
    section->id_entry()->clear();
    section->name_entry()->clear();
    section->fill(used.endpoint, qstr(used.origin));
    _refresh_markers();
}

void QuestVerifyDialog::open_wowhead() {
    if (services_.open_url) services_.open_url(wowhead_quest_url(qid_));
}

void QuestVerifyDialog::search_wowhead() {
    // Searches for the name chosen in the constructor, which is the made-up "Quest 42" form when
    // no source had a name.
    if (services_.open_url) services_.open_url(wowhead_search_url(quest_name_));
}

void QuestVerifyDialog::import_wowhead() {
    if (services_.open_import) services_.open_import(*this);
}

}  // namespace helmdeck
