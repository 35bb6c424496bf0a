/*
 * Compares what the game client recorded about quests with the shipped data and keeps the player's
 * decisions on the differences. An import parses the saved variables, groups the records per
 * quest, grades the pickup and turn-in places separately and writes a report. Decisions live in a
 * separate state document that the import never reads or writes. The two meet only through the
 * item key, which is computed from a finding whenever a decision is stored or looked up.
 */
#include "helmdeck/evidence/bug_collection.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace fs = std::filesystem;

namespace {

// A text of optional blanks, an optional sign, digits and optional blanks.
bool is_whole_number_text(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // Just one sign is taken off, so "+-5" fails on the second sign, and a lone "+" fails because
    // nothing is left.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One observed place, with x and y already brought to fractions of the map by fraction_of.
struct Point {
    std::int64_t map = 0;
    double x = 0, y = 0;
    Json npc;  // the record's npcID as recorded, null without one
};

// Everything observed about one quest. The event count includes records without a usable place, so
// it can exceed the number of points. The titles are a sorted set, which makes the title picked
// later independent of the record order.
struct QuestGroup {
    std::vector<Point> pickup, turnin;
    long long events = 0;
    std::set<std::string> titles;
};

bool one_of(const std::string& value, std::initializer_list<const char*> set) {
    for (const char* s : set)
        if (value == s) return true;
    return false;
}

double round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Values above 1 are taken as percentages: 45.67 becomes 0.4567, while 0.4567 stays. Exactly 1
// counts as a fraction and stays 1.
double fraction_of(double v) { return round4(v > 1.0 ? v / 100.0 : v); }

// Counts decoded characters and not bytes, so the cut never falls inside a multi-byte character.
std::string first_chars(const std::string& text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < text.size(); ++n) utf8::decode_next(text, pos);
    return text.substr(0, pos);
}

// Grades one role: no finding, or the finding's kind suffix and detail.
std::optional<std::pair<std::string, std::string>> grade_role(const std::vector<Point>& points,
                                                              const std::optional<CanonicalEndpoint>& shipped) {
    // A role nobody observed gives no finding, whether or not an endpoint is shipped for it.
    if (points.empty()) return std::nullopt;
    if (!shipped || !shipped->has_coords())
        return std::pair{std::string("NO_SHIPPED_"),
                         std::to_string(points.size()) + " observations, no shipped endpoint"};
    // Only points on the shipped map compete. The nearest one decides, so a single close
    // observation clears the role however many others lie far off; on equal distance the earlier
    // one stays.
    const Point* nearest = nullptr;
    double best = 0;
    for (const Point& p : points) {
        if (p.map != *shipped->mapID) continue;
        const double d = std::sqrt((p.x - *shipped->x) * (p.x - *shipped->x) + (p.y - *shipped->y) * (p.y - *shipped->y));
        if (!nearest || d < best) {
            nearest = &p;
            best = d;
        }
    }
    if (!nearest)
        return std::pair{std::string("DIFFERENT_MAP"), "observed map " + std::to_string(points.front().map) +
                                                           " vs shipped " + std::to_string(*shipped->mapID)};
    // For a shipped place at (0.50, 0.40) and an observed one at (0.53, 0.44), the distance is the
    // root of 0.0009 + 0.0016, which is 0.05 and prints as "0.050". A distance equal to the
    // tolerance is still no conflict.
    if (best <= CONFLICT_TOL) return std::nullopt;
    char distance[32];
    std::snprintf(distance, sizeof distance, "%.3f", best);
    return std::pair{std::string("COORD_CONFLICT"), "d=" + std::string(distance) + " npc " + value_text(nearest->npc)};
}

}  // namespace

fs::path fixed_default_sv() {
    return fs::path("C:/World of Warcraft/_classic_beta_/WTF/Account/WAYLOFT/SavedVariables/Wayloft.lua");
}

fs::path default_bug_sv(const FlavorSearch& search) {
    if (auto picked = pick_sv(discover_sv(find_wow_flavors(search)))) return *picked;
    return fixed_default_sv();
}

std::vector<BugFinding> collect_findings(const std::vector<EvidenceRecord>& records, const QuestRowLookup& index,
                                         const EndpointMap& endpoints) {
    // The ordered map is what puts the findings in order of quest id.
    std::map<std::int64_t, QuestGroup> groups;
    for (const EvidenceRecord& r : records) {
        const auto q = r.find("questID");
        // The type is tested before the value is read as a number. A quest id stored as text, zero
        // or negative drops the whole record, which then does not count as an event either.
        if (q == r.end() || !q->is_number() || q->get<double>() <= 0) continue;
        const auto qid = record_int(r, "questID", true);
        if (!qid) continue;
        QuestGroup& g = groups[*qid];
        // Counted before the place is examined, so a record without coordinates still adds to the
        // sightings and can supply a title.
        ++g.events;
        if (const std::string title = record_text(r, "title"); !title.empty()) g.titles.insert(title);
        const auto x = record_number(r, "x");
        const auto y = record_number(r, "y");
        const auto map = r.find("mapID");
        if (!x || !y || map == r.end() || map->is_null()) continue;
        // Only a text that holds no whole number stops the import; a number
        // no map id can be (1e20) and a boolean leave the record without a map.
        std::optional<std::int64_t> map_id;
        if (map->is_number()) {
            map_id = record_int(r, "mapID", true);
        } else if (map->is_string()) {
            const std::string& text = map->get_ref<const std::string&>();
            if (!is_whole_number_text(text)) throw ValueError("mapID is not a whole number: " + value_text(*map));
            // Digits too many for 64 bits give no value, and the record is then left without a
            // place instead of stopping the import.
            map_id = int64_from_number_text(text);
        }
        if (!map_id) continue;
        const Point p{*map_id, fraction_of(*x), fraction_of(*y), r.value("npcID", Json())};
        const std::string event = record_text(r, "event");
        const std::string source = record_text(r, "source");
        // Either the event or the source is enough. Pickup is tested first, so a record that fits
        // both roles counts only as a pickup; one that fits neither stays a mere event.
        if (one_of(event, {"GIVER", "ACCEPT"}) || one_of(source, {"GOSSIP_AVAILABLE", "QUEST_DETAIL", "QUEST_ACCEPTED"}))
            g.pickup.push_back(p);
        else if (one_of(event, {"ENDER", "TURNIN"}) || one_of(source, {"QUEST_COMPLETE", "QUEST_TURNED_IN"}))
            g.turnin.push_back(p);
    }
    std::vector<BugFinding> findings;
    for (const auto& [qid, g] : groups) {
        // An empty lookup gives no row for any quest, so the check for unknown quests then rests
        // on the event count alone.
        const QuestIndexRow* row = index ? index(qid) : nullptr;
        BugFinding base;
        base.qid = qid;
        // A title seen in the client goes before the one of the index. With several, the first in
        // sort order is used; with neither source the title stays unset.
        if (!g.titles.empty()) base.title = *g.titles.begin();
        else if (row && !row->name.empty()) base.title = row->name;
        base.events = g.events;
        // Each finding starts as a copy of the base, so all findings of a quest share its id,
        // title, event count and default severity.
        auto add = [&](std::string kind, std::string detail) {
            BugFinding f = base;
            f.kind = std::move(kind);
            f.detail = std::move(detail);
            findings.push_back(std::move(f));
        };
        // A single sighting of an unknown quest is not reported; it takes two.
        if (!row && g.events >= 2) add("QID_NOT_IN_CANONICAL_DB", std::to_string(g.events) + " client sightings");
        const auto shipped = endpoints.find(qid);
        // Must live as long as the reference below, which binds to it when the quest has no
        // shipped endpoints. Both roles are then graded as having none.
        const EndpointPair none;
        const EndpointPair& pair = shipped == endpoints.end() ? none : shipped->second;
        // "NO_SHIPPED_" is a prefix that the role name follows, while the other kinds follow the
        // role name, as in "PICKUP_COORD_CONFLICT".
        if (auto graded = grade_role(g.pickup, pair.pickup))
            add(graded->first == "NO_SHIPPED_" ? "NO_SHIPPED_PICKUP" : "PICKUP_" + graded->first, graded->second);
        if (auto graded = grade_role(g.turnin, pair.turnin))
            add(graded->first == "NO_SHIPPED_" ? "NO_SHIPPED_TURNIN" : "TURNIN_" + graded->first, graded->second);
    }
    return findings;
}

BugImportResult run_import(const BugImportInputs& inputs) {
    BugImportResult result;
    std::error_code ec;
    // The error_code form keeps a failing file check from throwing; such a path is reported as not
    // found.
    if (!fs::is_regular_file(inputs.sv_path, ec)) {
        result.error = "SavedVariables not found: " + inputs.sv_path.string();
        return result;
    }
    // Held until the function returns, because the endpoints reference and the rows returned by
    // the lookup can point into this index.
    std::shared_ptr<const QuestIndex> index = inputs.index ? inputs.index() : nullptr;
    const EndpointMap empty;
    // Endpoints given by the caller take precedence, then those of the index. With neither, the
    // map is empty and each observed role is graded as having no shipped endpoint.
    const EndpointMap& endpoints = inputs.endpoints ? *inputs.endpoints : index ? index->shipped() : empty;
    auto log = [&](const std::string& line) {
        if (inputs.log) inputs.log(line);
    };
    log("beta import: " + inputs.sv_path.string());
    std::vector<EvidenceRecord> records;
    try {
        records = parse_beta_sv(inputs.sv_path);
    } catch (const IoError& e) {
        // Unreadable, too large or no saved variables at all: said, and the
        // previous report stays.
        result.error = e.what();
        return result;
    }
    log("  " + std::to_string(records.size()) + " evidence records");
    QuestRowLookup lookup;
    if (index) lookup = [&index](std::int64_t qid) { return index->get(qid); };
    result.records = static_cast<long long>(records.size());
    // Runs outside the try above, so the ValueError for a mapID text such as "12a" leaves this
    // function. Nothing has been written by then, and the earlier report remains.
    result.findings = collect_findings(records, lookup, endpoints);
    for (const BugFinding& f : result.findings) {
        // A linear search over a vector keeps the severities in order of first appearance, which a
        // sorted map would lose.
        auto it = std::find_if(result.counts.begin(), result.counts.end(),
                               [&](const auto& c) { return c.first == f.severity; });
        if (it == result.counts.end()) result.counts.emplace_back(f.severity, 1);
        else ++it->second;
    }
    result.sv_path = inputs.sv_path.string();
    result.state_path = (inputs.review_dir / BUG_STATE_NAME).string();
    result.report_path = (inputs.review_dir / BUG_REPORT_NAME).string();
    OrderedJson report = bug_import_json(result);
    report.erase("statePath");
    report.erase("reportPath");
    // Copies the entries one by one to fix their order in the file, since bug_import_json puts the
    // findings before the counts.
    OrderedJson ordered;
    for (const char* key : {"records", "counts", "svPath", "findings"}) ordered[key] = report[key];
    fs::create_directories(inputs.review_dir);
    // The review package and the page read it: never left half-written.
    write_file_atomic(result.report_path, pretty_json(ordered) + "\n");
    return result;
}

OrderedJson finding_json(const BugFinding& f) {
    OrderedJson j;
    j["qid"] = f.qid;
    j["title"] = f.title ? OrderedJson(*f.title) : OrderedJson();
    j["events"] = f.events;
    j["kind"] = f.kind;
    j["severity"] = f.severity;
    j["detail"] = f.detail;
    return j;
}

BugFinding finding_from_json(const Json& value) {
    BugFinding f;
    if (!value.is_object()) return f;
    // Read leniently: a missing qid, or one that does not convert to a whole number, becomes 0.
    // The event count is treated alike, and a title that is no text is left unset.
    f.qid = int64_from_json(value.value("qid", Json()), JsonReals::whole).value_or(0);
    if (auto t = value.find("title"); t != value.end() && t->is_string()) f.title = t->get<std::string>();
    f.events = int64_from_json(value.value("events", Json()), JsonReals::whole).value_or(0);
    f.kind = value.value("kind", std::string());
    f.severity = value.value("severity", std::string("REVIEW"));
    f.detail = value.value("detail", std::string());
    return f;
}

OrderedJson bug_import_json(const BugImportResult& result) {
    OrderedJson j;
    // A failed import yields an object with the error alone, so a reader must look for that key
    // before it expects records or findings.
    if (result.error) {
        j["error"] = *result.error;
        return j;
    }
    j["records"] = result.records;
    OrderedJson findings = OrderedJson::array();
    for (const BugFinding& f : result.findings) findings.push_back(finding_json(f));
    j["findings"] = std::move(findings);
    OrderedJson counts = OrderedJson::object();
    for (const auto& [severity, n] : result.counts) counts[severity] = n;
    j["counts"] = std::move(counts);
    j["svPath"] = result.sv_path;
    j["statePath"] = result.state_path;
    j["reportPath"] = result.report_path;
    return j;
}

Json load_state(const fs::path& review_dir) {
    // A missing file and one that does not parse to an object end the same way, in the fresh state
    // below. That state exists only in memory until save_state is called.
    if (const auto text = try_read_file(review_dir / BUG_STATE_NAME))
        if (auto doc = read_json_bounded(*text); doc && doc->is_object()) return *doc;
    return Json{{"kind", BUG_REVIEW_KIND}, {"items", Json::object()}};
}

void save_state(const Json& state, const fs::path& review_dir) {
    fs::create_directories(review_dir);
    JsonFormat format;
    format.indent = 2;
    // Sorted keys make the text depend on the content only, not on the order in which decisions
    // were made.
    format.sort_keys = true;
    write_file_atomic(review_dir / BUG_STATE_NAME, write_json(state, format));
}

// For example "NO_SHIPPED_PICKUP:33:3 observations, no shipped endpoint". The detail is part of
// the key, so a finding whose detail changes within those 40 characters, say to 4 observations,
// gets a new key and no longer finds its earlier decision.
std::string item_key(const BugFinding& finding) {
    return finding.kind + ":" + std::to_string(finding.qid) + ":" + first_chars(finding.detail, 40);
}

Json& set_decision(Json& state, const BugFinding& finding, const std::string& status, const std::string& note) {
    // The status is checked before the state is touched, so a rejected call leaves the state as it
    // was.
    bool known = false;
    for (const char* s : BUG_STATUSES) known = known || status == s;
    if (!known) throw std::invalid_argument("unknown review status " + status);
    if (!state.is_object()) state = Json{{"kind", BUG_REVIEW_KIND}};
    // A hand-edited state whose items are no object starts its items afresh.
    if (!state.contains("items") || !state["items"].is_object()) state["items"] = Json::object();
    // Replaces the whole entry, so an earlier note is lost unless it is passed again. The change
    // is made in the caller's object and reaches the disk only through save_state.
    state["items"][item_key(finding)] = Json{
        {"status", status}, {"note", note}, {"kind", finding.kind}, {"qid", finding.qid}, {"detail", finding.detail}};
    return state;
}

// Any level that is missing or of the wrong type counts as no decision, so a hand-edited state
// cannot fail here. A stored status text is returned as it stands, without comparing it to
// BUG_STATUSES.
std::string decision_status(const Json& state, const BugFinding& finding) {
    if (!state.is_object()) return "NEW";
    auto items = state.find("items");
    if (items == state.end() || !items->is_object()) return "NEW";
    auto it = items->find(item_key(finding));
    if (it == items->end() || !it->is_object()) return "NEW";
    auto status = it->find("status");
    return status != it->end() && status->is_string() ? status->get<std::string>() : "NEW";
}

}  // namespace helmdeck
