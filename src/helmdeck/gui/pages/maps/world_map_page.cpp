/*
 * Builds the world map page and keeps its zone box, quest box, place box and map view in step.
 * Zone data is loaded once when the page is first shown and again after an extraction; `zones_`
 * owns the entries, and `offered_` points at those the zone box may list. A choice travels as
 * text: a handler reads a box's label, finds the matching entry in the current list and passes ids
 * on to `show_zone()`, where artwork and markers reach the view. The boxes react to the player's
 * own actions, so code that sets a box must call the matching `*_changed()` step itself
 * afterwards.
 */
#include "helmdeck/gui/pages/maps/world_map_page.hpp"

#include <algorithm>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/section_panel.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// Ends the label of a map id that is not in `zones_`; `on_show()` takes a zone text ending with it
// as no usable choice.
const char* const WARN_MARK = "\u26a0";

// A zone fraction as a percentage with one decimal.
std::string percent(double fraction) {
    char text[32];
    // Rounded, not cut: 0.4567 gives "45.7". snprintf never writes past the buffer.
    std::snprintf(text, sizeof text, "%.1f", fraction * 100.0);
    return text;
}

// The part of a text before its first colon.
QString before_colon(const QString& text) {
    // A caption such as "Coverage: 3 zones" gives "Coverage"; a text with no colon comes back
    // whole.
    const qsizetype colon = text.indexOf(':');
    return colon < 0 ? text : text.left(colon);
}

// Fills a combo box without firing its signals; an editable one keeps its text.
void refill(QComboBox& box, const QStringList& values, std::optional<int> current) {
    const QSignalBlocker block(box);
    // `clear()` also empties the line of an editable box, so the text is read first and put back
    // at the end. Without this, a filter would lose what the player is typing at each keystroke.
    const QString text = box.isEditable() ? box.currentText() : QString();
    box.clear();
    box.addItems(values);
    // Adding items to an empty box makes the first one current, so -1 has to be set to leave
    // nothing chosen.
    box.setCurrentIndex(current.value_or(-1));
    if (box.isEditable() && !current) box.setEditText(text);
}

QStringList items_of(const QComboBox& box) {
    QStringList values;
    for (int i = 0; i < box.count(); ++i) values << box.itemText(i);
    return values;
}

// A failure of a part of the page reads "World map (part): TypeName: message".
std::string part(const char* what) { return std::string("World map (") + what + ")"; }

}  // namespace

// Only stores the services. The widget pointers stay null until `build()` has run, and no game
// data is read before the page is shown or a coverage report is asked for.
WorldMapPage::WorldMapPage(QWidget* parent, PageHost& app, WorldMapServices services)
    : Page(parent, app), services_(std::move(services)) {}

WorldMapPage::~WorldMapPage() = default;

QString WorldMapPage::title() const { return qtr(translator(), "map.title"); }

// Creates the widgets from top to bottom; Qt's parent ownership deletes them with the page.
// Several callbacks use `view_` or `info_`, which are created further down: they read the member
// when they run, not when they are connected.
void WorldMapPage::build() {
    const Translator& tr = translator();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 14);
    outer->setSpacing(8);

    auto* top = new QHBoxLayout();
    auto* heading = new QLabel(qtr(tr, "map.title"), this);
    theme().style_label(*heading, FontRole::title, color(ColorRole::gold));
    top->addWidget(heading);
    top->addStretch(1);
    const QFont button_font = theme().qfont(FontRole::nav);
    const QString extract_text = qtr(tr, "map.extract");
    extract_ = new ThemedButton(this, theme(), extract_text, [this] { run(part("extract"), [this] { extract(); }); },
                                caption_fit_width(button_font, extract_text, 210), 36);
    const QString coverage_text = before_colon(qtr(tr, "map.coverage"));
    coverage_ = new ThemedButton(
        this, theme(), coverage_text, [this] { run(part("coverage"), [this] { coverage(); }); },
        caption_fit_width(button_font, coverage_text, 180), 36);
    top->addWidget(extract_);
    top->addSpacing(8);
    top->addWidget(coverage_);
    outer->addLayout(top);

    auto* zone_bar = new QHBoxLayout();
    zone_bar->setSpacing(8);
    auto* zone_label = new QLabel(qtr(tr, "map.zone"), this);
    theme().style_label(*zone_label, FontRole::body, color(ColorRole::text));
    zone_bar->addWidget(zone_label);
    zone_box_ = new QComboBox(this);
    zone_box_->setEditable(true);
    // Enter would otherwise add the typed text to the list as an item, though it may be only a
    // filter and no zone.
    zone_box_->setInsertPolicy(QComboBox::NoInsert);
    zone_box_->setMaxVisibleItems(20);
    // The boxes give way at the window's minimum width (a long entry is
    // elided) rather than push their neighbours out of the window.
    const auto flexible = [](QComboBox& box, int least, int most) {
        // The size hint follows the minimum length instead of the longest entry, so refilling a
        // box with longer names does not change the layout.
        box.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box.setMinimumContentsLength(least);
        box.setMinimumWidth(text_columns_width(box.font(), least) + 24);
        box.setMaximumWidth(text_columns_width(box.font(), most) + 24);
        box.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    };
    flexible(*zone_box_, 18, 36);
    // `activated` fires for a choice by the player and not for `setCurrentIndex()`, so refilling
    // the box does not start a zone change. A name typed and confirmed with Enter comes through
    // `returnPressed` below.
    connect(zone_box_, &QComboBox::activated, this, [this](int) { run(part("zone"), [this] { zone_changed(); }); });
    connect(zone_box_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { run(part("zone"), [this] { zone_changed(); }); });
    // `textEdited` is not sent for text set by code, so `filter_zones()` can refill this same box
    // and restore its text without calling itself again.
    connect(zone_box_->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { run(part("zone filter"), [this] { filter_zones(); }); });
    zone_bar->addWidget(zone_box_);
    show_hidden_ = new QCheckBox(qtr(tr, "map.show_hidden"), this);
    show_hidden_->setChecked(false);
    // The caption stays whole: the zone box gives way instead.
    show_hidden_->setMinimumWidth(show_hidden_->sizeHint().width());
    connect(show_hidden_, &QCheckBox::toggled, this, [this](bool) { run(part("zones"), [this] { reload_zones(); }); });
    zone_bar->addWidget(show_hidden_);
    zone_bar->addStretch(1);
    const QString reset_text = qtr(tr, "map.reset");
    reset_ = new ThemedButton(
        this, theme(), reset_text, [this] { run(part("reset"), [this] { view_->reset_view(); }); },
        caption_fit_width(button_font, reset_text, 110), 32);
    zone_bar->addWidget(reset_);
    outer->addLayout(zone_bar);

    auto* quest_row = new QHBoxLayout();
    quest_row->setSpacing(8);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(qtr(tr, "map.search_quest"));
    // Wide enough for its placeholder in every language.
    search_->setFixedWidth(std::max(text_columns_width(search_->font(), 28),
                                    QFontMetrics(search_->font()).horizontalAdvance(search_->placeholderText()) + 24));
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString&) { run(part("search"), [this] { search_quests(); }); });
    quest_row->addWidget(search_);
    quest_box_ = new QComboBox(this);
    // A long quest name does not widen the box (it is elided): the row keeps
    // its place at the window's minimum size.
    flexible(*quest_box_, 20, 200);
    quest_box_->setMaxVisibleItems(20);
    // The label is handed on rather than the index, and `quest_changed()` looks it up in
    // `quests_`; the box and that list therefore have to be refilled together.
    connect(quest_box_, &QComboBox::activated, this, [this](int index) {
        run(part("quest"), [this, index] { quest_changed(quest_box_->itemText(index)); });
    });
    quest_row->addWidget(quest_box_, 1);
    auto* quest_label = new QLabel(qtr(tr, "map.quest_pick"), this);
    theme().style_label(*quest_label, FontRole::body, color(ColorRole::text));
    quest_row->addWidget(quest_label);
    endpoint_box_ = new QComboBox(this);
    flexible(*endpoint_box_, 14, 30);
    connect(endpoint_box_, &QComboBox::activated, this, [this](int index) {
        run(part("place"), [this, index] { endpoint_changed(endpoint_box_->itemText(index)); });
    });
    quest_row->addWidget(endpoint_box_);
    outer->addLayout(quest_row);

    auto* panel = new SectionPanel(this, theme());
    outer->addWidget(panel, 1);
    auto* column = new QVBoxLayout(panel->body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* kinds = new QHBoxLayout();
    kinds->setSpacing(14);
    const auto kind_box = [&](const char* key, const char* kind) {
        auto* box = new QCheckBox(qtr(tr, key), panel->body());
        // Checked before the signal is connected: `toggled` would otherwise run the handler at
        // once, while `view_` is still null.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this,
                guarded(part("category"), [this, kind](bool on) { view_->toggle_category(kind, on); }));
        kinds->addWidget(box);
        return box;
    };
    pickups_ = kind_box("map.pickup", MARKER_PICKUP);
    turnins_ = kind_box("map.turnin", MARKER_TURNIN);
    objectives_ = kind_box("map.objectives", MARKER_OBJECTIVE);
    kinds->addStretch(1);
    column->addLayout(kinds);
    // The view calls this with a marker, whose label then replaces the text of the information
    // line.
    view_ = new MapView(panel->body(), theme(), qtr(tr, "map.no_data"),
                        [this](const MapMarker& marker) { info_->setText(qstr(marker.label)); });
    column->addWidget(view_, 1);
    source_ = new QLabel(panel->body());
    theme().style_label(*source_, FontRole::small, color(ColorRole::text_dim));
    // An empty label would take less height, and the map above it would move when the first source
    // text arrives.
    source_->setMinimumHeight(QFontMetrics(source_->font()).height());
    column->addWidget(source_);
    info_ = new QLabel(qtr(tr, "map.no_data"), panel->body());
    theme().style_label(*info_, FontRole::body, color(ColorRole::text_dim));
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setWordWrap(true);
    info_->setMaximumWidth(1000);
    // Room for a quest's heading and its two places, so that choosing a
    // quest does not shift the map under the pointer.
    info_->setMinimumHeight(QFontMetrics(info_->font()).lineSpacing() * 4);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(info_);
}

// Gives null for an unknown kind, and for any kind before `build()`.
QCheckBox* WorldMapPage::kind_box(const std::string& kind) const {
    if (kind == MARKER_PICKUP) return pickups_;
    if (kind == MARKER_TURNIN) return turnins_;
    if (kind == MARKER_OBJECTIVE) return objectives_;
    return nullptr;
}

// The list can end with the line that counts the hidden zones, which is not a zone itself.
QStringList WorldMapPage::zone_values() const { return items_of(*zone_box_); }
QStringList WorldMapPage::quest_values() const { return items_of(*quest_box_); }
QStringList WorldMapPage::endpoint_values() const { return items_of(*endpoint_box_); }

// Keeps the rest of the base outlet and replaces only how a failure is shown. The lambda holds
// `this`, so the outlet must not be used after the page is gone. Before `build()` there is no line
// to write to and the text is not shown here.
FailureOutlet WorldMapPage::failure_outlet() {
    FailureOutlet outlet = Page::failure_outlet();
    outlet.show = [this](const QString& text) {
        if (info_) info_->setText(text);
    };
    return outlet;
}

// ---- zones ----

const ZoneEntry* WorldMapPage::zone_entry(long long map_id) const {
    // The result points into `zones_` and is valid only until `load_zones()` replaces that list.
    for (const ZoneEntry& zone : zones_)
        if (zone.map_id == map_id) return &zone;
    return nullptr;
}

// Prefers the loaded zone entry. For an id outside the list, such as the map of a quest's place,
// it collects the names from the game data and lets `zone_display_name()` decide; before any data
// is loaded that collection is empty.
std::string WorldMapPage::zone_name(long long map_id) const {
    if (const ZoneEntry* zone = zone_entry(map_id)) return zone->name;
    std::map<long long, std::string> names;
    if (game_data_)
        for (const auto& [id, name] : game_data_->zones.u2n.ordered()) names.emplace(id, name);
    return zone_display_name(map_id, names);
}

std::string WorldMapPage::zone_label(long long map_id) const {
    if (const ZoneEntry* zone = zone_entry(map_id)) return helmdeck::zone_label(*zone, translator());
    return zone_name(map_id) + "  " + WARN_MARK;
}

// The snapshot comes first because the lookup and the zone list are both built from it; if
// fetching it throws, the old state stays whole. Assigning `zones_` leaves the pointers in
// `offered_` dangling, so `reload_zones()` must follow directly.
void WorldMapPage::load_zones() {
    game_data_ = services_.game_data();
    lookup_ = std::make_unique<QuestLookup>(game_data_);
    zones_ = world_map_zones(*game_data_, services_.folders);
    reload_zones();
}

void WorldMapPage::reload_zones() {
    offered_.clear();
    for (const ZoneEntry& zone : zones_)
        if (show_hidden_->isChecked() || zone.supported) offered_.push_back(&zone);
    // With no supported zone at all, the full list is offered rather than an empty box.
    if (offered_.empty())
        for (const ZoneEntry& zone : zones_) offered_.push_back(&zone);
    QStringList values;
    for (const ZoneEntry* zone : offered_) values << qstr(helmdeck::zone_label(*zone, translator()));
    // With 60 zones of which 45 are supported, the list ends with a line for 15 hidden ones. After
    // the fallback above the difference is 0 and the line is left out. The line has no entry in
    // `offered_`, so choosing it leaves the page as it is.
    const std::size_t hidden = zones_.size() - offered_.size();
    if (hidden > 0 && !show_hidden_->isChecked())
        values << qtr(translator(), "map.hidden_zones", {{"n", static_cast<long long>(hidden)}});
    set_zone_values(values);
}

void WorldMapPage::set_zone_values(const QStringList& values) { refill(*zone_box_, values, std::nullopt); }

// Narrows what the box lists but leaves `offered_` alone, so deleting a letter widens the list
// again. The typed text is folded because it is compared with the folded zone names. An id has to
// match in full: "1412" finds that zone, while "141" is looked for in the names only.
void WorldMapPage::filter_zones() {
    const std::string text = fold_case(trim_text(ustr(zone_box_->currentText())));
    if (text.empty()) {
        reload_zones();
        return;
    }
    QStringList values;
    for (const ZoneEntry* zone : offered_)
        if (zone->folded.find(text) != std::string::npos || std::to_string(zone->map_id) == text)
            values << qstr(helmdeck::zone_label(*zone, translator()));
    set_zone_values(values);
}

// Works from the box's text, so a picked entry, a typed name and a text set by code take the same
// path. The text must equal a full label or name; a half-typed filter changes nothing. The first
// match wins.
void WorldMapPage::zone_changed() {
    const std::string text = trim_text(ustr(zone_box_->currentText()));
    const ZoneEntry* chosen = nullptr;
    for (const ZoneEntry* zone : offered_)
        if (helmdeck::zone_label(*zone, translator()) == text || zone->name == text) {
            chosen = zone;
            break;
        }
    if (!chosen || !lookup_) return;
    const long long map_id = chosen->map_id;
    const std::string name = chosen->name;
    chosen_zone_ = map_id;
    // A new zone replaces the quest choice; otherwise `on_show()` and `map_extract_done()` would
    // still treat the old quest as the one to keep.
    chosen_quest_.reset();
    quests_ = lookup_->quests_on_map(map_id);
    set_quest_values(false);
    show_zone(map_id, name, {});
}

// Shows one zone with those of the given markers that belong on it. Without artwork the view gets
// a message in place of an image, together with the map id, and the markers are not handed over.
void WorldMapPage::show_zone(long long map_id, const std::string& zone_name, const std::vector<MapMarker>& markers) {
    const Translator& tr = translator();
    const std::string zone = zone_name.empty() ? "?" : zone_name;
    const std::optional<std::filesystem::path> artwork = map_image_path(services_.folders, map_id);
    if (!artwork) {
        view_->set_image(std::nullopt, map_id, qtr(tr, "map.missing", {{"zone", zone}}));
        source_->setText(qtr(tr, "map.src_none_zone", {{"zone", zone}}));
        return;
    }
    view_->set_image(artwork, map_id);
    std::vector<MapMarker> own;
    // A marker without a map id is shown on whichever map is up; one that names another map is
    // left out. For a quest that starts on map 1412 and ends elsewhere, only the start appears
    // here, while `markers_` keeps both for a later change of map.
    for (const MapMarker& marker : markers)
        if (!marker.map_id || *marker.map_id == map_id) own.push_back(marker);
    view_->set_markers(std::move(own));
    source_->setText(qstr(map_source_label(services_.folders, map_id, tr)));
}

// Takes `FIRST_ZONE_ID` when it has artwork, else the first supported zone in list order.
// Supported zones are in `offered_` whether or not hidden zones are shown, so `zone_changed()` can
// find the label written here. Returns false, with nothing changed, when no zone is supported.
bool WorldMapPage::pick_first_supported() {
    const ZoneEntry* first = nullptr;
    if (const ZoneEntry* preferred = zone_entry(FIRST_ZONE_ID); preferred && preferred->supported) first = preferred;
    for (const ZoneEntry& zone : zones_) {
        if (first) break;
        if (zone.supported) first = &zone;
    }
    if (!first) return false;
    {
        const QSignalBlocker block(zone_box_);
        zone_box_->setEditText(qstr(helmdeck::zone_label(*first, translator())));
    }
    zone_changed();
    return true;
}

// ---- quests ----

void WorldMapPage::set_quest_values(bool write_first) {
    // `write_first` puts the first quest in the box but does not open it: the map stays as it is
    // until the player picks an entry.
    QStringList values;
    for (const QuestEntry& quest : quests_) values << qstr(quest.label);
    refill(*quest_box_, values, write_first && !values.isEmpty() ? std::optional<int>(0) : std::nullopt);
}

void WorldMapPage::search_quests() {
    if (!lookup_) return;
    const std::string text = fold_case(trim_text(ustr(search_->text())));
    if (text.empty()) {
        // An emptied field does not bring back the zone's quests: the last result stays listed,
        // with nothing selected.
        set_quest_values(false);
        return;
    }
    quests_ = lookup_->search(text);
    set_quest_values(true);
}

// Both coordinates are needed: 0.456 and 0.5 read "(45.6, 50.0)", while one alone still reads "(?,
// ?)".
std::string WorldMapPage::place_text(const Place& place) const {
    std::string where = "(?, ?)";
    if (place.x && place.y) {
        where = "(";
        where += percent(*place.x) + ", " + percent(*place.y) + ")";
    }
    return where + "  " + translator().tr("map.confidence") + "=" + place.confidence;
}

// Turns a label of the quest box back into a quest, gathers its places, then fills the information
// line and the place box and moves the map. A label that matches no quest in `quests_` leaves the
// page unchanged.
void WorldMapPage::quest_changed(const QString& chosen_text) {
    if (!lookup_ || !game_data_) return;
    const std::string text = ustr(chosen_text);
    const CatalogRecord* record = nullptr;
    for (const QuestEntry& quest : quests_) {
        const CatalogRecord* candidate = game_data_->quest(quest.qid);
        if (!candidate) continue;
        const std::string name = candidate->name.empty() ? "Quest " + std::to_string(quest.qid) : candidate->name;
        // The label has to begin with the name and the id, as in "Lost Tools  (12)"; what follows
        // is ignored. The id tells quests of the same name apart, and the closing bracket keeps 12
        // from matching 123.
        if (text.rfind(name + "  (" + std::to_string(quest.qid) + ")", 0) == 0) {
            record = candidate;
            break;
        }
    }
    if (!record) return;
    const Translator& tr = translator();
    const QuestId qid = record->id;
    chosen_quest_ = qid;
    const EndpointPair sides = services_.corrections().sides_for(qid, game_data_);
    markers_.clear();
    endpoint_rows_.clear();
    std::vector<std::string> lines = {quest_heading(*record)};

    // The entries refer into `sides` instead of copying, so `sides` must outlive this table.
    const struct {
        const std::optional<CanonicalEndpoint>& side;
        const char* kind;
        std::string label;
    } places[] = {{sides.pickup, MARKER_PICKUP, tr.tr("rb.marker_pickup")},
                  {sides.turnin, MARKER_TURNIN, tr.tr("rb.marker_turnin")}};
    for (const auto& p : places) {
        // A place with only one coordinate counts as unknown: it gets a line of text but no marker
        // and no row. Every entry of `markers_` therefore has both coordinates, which the centring
        // at the end relies on.
        if (p.side && p.side->x && p.side->y) {
            const CanonicalEndpoint& side = *p.side;
            MapMarker marker{p.kind, side.x, side.y, side.name.empty() ? p.label : side.name, std::nullopt, side.mapID};
            markers_.push_back(marker);
            const std::string name = side.name.empty() ? "?" : side.name;
            const Place place{side.mapID, side.x, side.y, side.confidence};
            endpoint_rows_.push_back({p.label + ": " + name, place});
            lines.push_back(p.label + ": " + name + "  " + place_text(place));
        } else {
            lines.push_back(p.label + ": " + tr.tr("rb.unknown_location"));
        }
    }

    if (const std::optional<std::vector<ObjectivePoint>> objectives = services_.corrections().objectives_for(qid)) {
        const std::string heading = tr.tr("map.objectives");
        int n = 0;
        for (const ObjectivePoint& point : *objectives) {
            // Counted before the skip, so a number keeps its place in the quest's list: if the
            // second of three points has no coordinates, the rows are numbered 1 and 3.
            ++n;
            if (!point.x || !point.y) continue;
            const std::string label = point.desc.empty() ? heading + " " + std::to_string(n) : point.desc;
            MapMarker marker{MARKER_OBJECTIVE, point.x, point.y, label, std::nullopt, point.mapID};
            markers_.push_back(marker);
            endpoint_rows_.push_back({heading + " " + std::to_string(n) + ": " + label,
                                      Place{point.mapID, point.x, point.y, point.confidence}});
        }
    }

    std::string info;
    for (const std::string& line : lines) info += (info.empty() ? "" : "\n") + line;
    info_->setText(qstr(info));
    QStringList rows;
    for (const EndpointRow& row : endpoint_rows_) rows << qstr(row.label);
    refill(*endpoint_box_, rows, rows.isEmpty() ? std::nullopt : std::optional<int>(0));

    // The map of the first side that names one, else of the first place.
    std::optional<std::int64_t> map_id;
    // A side can name its map without having coordinates, so the right map may open with no marker
    // for that side.
    if (sides.pickup && sides.pickup->mapID) map_id = sides.pickup->mapID;
    else if (sides.turnin && sides.turnin->mapID) map_id = sides.turnin->mapID;
    else if (!endpoint_rows_.empty()) map_id = endpoint_rows_.front().point.map_id;
    // The text and the place box are already up to date; with no map known, the view keeps what it
    // shows.
    if (!map_id) return;
    show_zone(*map_id, zone_name(*map_id), markers_);
    // Taken from the view and not from `markers_`, which may hold places on other maps. The start
    // is preferred, then the first marker shown, which puts an end before the objectives.
    const std::vector<MapMarker>& shown = view_->markers();
    const MapMarker* focus = nullptr;
    for (const MapMarker& marker : shown)
        if (marker.kind == MARKER_PICKUP) {
            focus = &marker;
            break;
        }
    if (!focus && !shown.empty()) focus = &shown.front();
    if (focus) view_->center_on(*focus->x, *focus->y, QUEST_ZOOM);
}

// Finds the row by its label, the first one if two are equal. The map changes only when the place
// lies on another one, and it is then given all the quest's markers, so that its other places
// there appear too.
void WorldMapPage::endpoint_changed(const QString& chosen_text) {
    const std::string text = ustr(chosen_text);
    const EndpointRow* row = nullptr;
    for (const EndpointRow& candidate : endpoint_rows_)
        if (candidate.label == text) {
            row = &candidate;
            break;
        }
    if (!row) return;
    const EndpointRow chosen = *row;  // show_zone leaves the rows alone, but keep a copy all the same
    info_->setText(qstr(chosen.label + "  " + place_text(chosen.point)));
    if (chosen.point.map_id && chosen.point.map_id != view_->map_id())
        show_zone(*chosen.point.map_id, zone_name(*chosen.point.map_id), markers_);
    if (chosen.point.x && chosen.point.y) view_->center_on(*chosen.point.x, *chosen.point.y, PLACE_ZOOM);
}

// ---- extraction and coverage ----

void WorldMapPage::extract() {
    const Translator& tr = translator();
    // An unset service counts as no client; calling an empty `std::function` would throw.
    if (!services_.client_available || !services_.client_available()) {
        app().dialogs().showinfo(qtr(tr, "map.extract"), qtr(tr, "map.extract_no_client"), this);
        return;
    }
    // Read before the progress text replaces it, so that `map_extract_failed()` can put it back.
    source_before_extract_ = source_->text();
    if (!services_.start_extract || !services_.start_extract()) {
        app().dialogs().showinfo(qtr(tr, "map.extract"), qtr(tr, "app.jobqueue_locked"), this);
        return;
    }
    source_->setText(qtr(tr, "map.extract_progress"));
    // The button stays off until `map_extract_done()` or `map_extract_failed()` is called, so each
    // started extraction has to end in one of them.
    extract_->set_enabled(false);
}

void WorldMapPage::map_extract_done(const Json& report) {
    extract_->set_enabled(true);
    // What the player chose, by id: a zone's label changes when it gets its artwork.
    const std::optional<long long> zone = chosen_zone_;
    // These copies are needed because restoring the zone runs `zone_changed()`, which clears the
    // chosen quest and replaces `quests_`.
    const std::optional<QuestId> quest = chosen_quest_;
    const std::vector<QuestEntry> quests = quests_;
    // Run as a step of its own: if reloading fails, the count and the return to the player's
    // choice still follow.
    run(part("zones"), [this] { load_zones(); });
    long long extracted = 0, total = 0;
    if (report.is_object() && report.contains("zones") && report["zones"].is_object())
        for (const auto& [zone, state] : report["zones"].items()) {
            ++total;
            // Partly extracted zones count too: with one "complete", one "partial" and one "none",
            // the line reports 2 of 3.
            if (!(state.is_string() && state.get<std::string>() == "none")) ++extracted;
        }
    source_->setText(qtr(translator(), "map.extract_done", {{"n", extracted}, {"total", total}}));
    run(part("zone"), [&] {
        if (!restore_choice(zone, quest, quests)) pick_first_supported();
    });
}

bool WorldMapPage::restore_choice(std::optional<long long> zone, std::optional<QuestId> quest,
                                  const std::vector<QuestEntry>& quests) {
    // A quest found by searching may have no zone chosen with it; it is then restored alone. With
    // neither of the two there is nothing to restore, and the caller picks a first zone.
    if (zone) {
        const auto offered = std::find_if(offered_.begin(), offered_.end(),
                                          [&](const ZoneEntry* entry) { return entry->map_id == *zone; });
        if (offered == offered_.end()) return false;
        {
            const QSignalBlocker block(zone_box_);
            zone_box_->setEditText(qstr(helmdeck::zone_label(**offered, translator())));
        }
        zone_changed();
    } else if (!quest) {
        return false;
    }
    if (!quest) return true;
    // Has to come after `zone_changed()`, which has just filled the list with the zone's own
    // quests.
    quests_ = quests;  // the list it was chosen from (a zone's or a search's)
    set_quest_values(false);
    const auto entry = std::find_if(quests_.begin(), quests_.end(), [&](const QuestEntry& q) { return q.qid == *quest; });
    // The zone is back even if the quest is not in the list, so this still counts as restored.
    if (entry == quests_.end()) return true;
    const int index = static_cast<int>(entry - quests_.begin());
    {
        const QSignalBlocker block(quest_box_);
        quest_box_->setCurrentIndex(index);
    }
    // Last, because the quest may lie on another map than the chosen zone and its map is the one
    // to end up on show.
    quest_changed(quest_box_->itemText(index));
    return true;
}

void WorldMapPage::map_extract_failed() {
    extract_->set_enabled(true);
    // If the player opened another zone meanwhile, the line already describes that zone and is
    // left alone.
    if (source_->text() == qtr(translator(), "map.extract_progress")) source_->setText(source_before_extract_);
}

void WorldMapPage::coverage() {
    // Fetches only the snapshot. `zones_` stays empty, so `on_show()` still does the full load
    // later.
    if (!game_data_) game_data_ = services_.game_data();
    const OrderedJson report =
        coverage_report(services_.folders, canonical_maps(*game_data_), translator(), services_.reports_dir);
    // A report without a summary empties the line.
    info_->setText(qstr(report.value("summary_text", std::string())));
}

// ---- showing ----

void WorldMapPage::show_guide() {
    const Translator& tr = translator();
    view_->set_image(std::nullopt, std::nullopt, qtr(tr, "map.empty_guide"));
    source_->setText(qtr(tr, "map.src_none"));
}

void WorldMapPage::on_show() {
    bool failed = false;
    if (zones_.empty()) {
        // Tried again at each showing while the list is empty. The result is kept so that the
        // guide text below does not overwrite the failure in the information line.
        failed = !run("World map", [this] { load_zones(); });
    }
    // A quest the player chose stays on show (its map need not be the zone box's).
    if (chosen_quest_ && view_->map_id()) return;
    const QString text = zone_box_->currentText().trimmed();
    if (!text.isEmpty() && !text.endsWith(qstr(WARN_MARK))) {
        // The player's zone text stays; the zone is opened only if the view has no map yet.
        if (!view_->map_id()) run(part("zone"), [this] { zone_changed(); });
        return;
    }
    bool chosen = false;
    // `chosen` stays false if the step throws, and the guide is then shown as if no zone had
    // artwork.
    run(part("zone"), [this, &chosen] { chosen = pick_first_supported(); });
    if (chosen) return;
    show_guide();
    if (!failed) info_->setText(qtr(translator(), "map.empty_guide_info"));
}

}  // namespace helmdeck
