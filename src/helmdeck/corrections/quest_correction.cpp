/*
 * Reads, builds and prints correction records that live as one JSON object. The accessors look
 * fields up at each call and fall back to an empty value, so a damaged field does not stop a
 * reader. point_of and endpoint_entity do the lenient reading of a side, and the label and summary
 * functions build their text on top of them. The setters write straight into the same object
 * without checking what they are given.
 */
#include "helmdeck/corrections/quest_correction.hpp"

#include <cstdio>

#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/text/utf8.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {
namespace {

// The accessors return references, so the fallback must outlive the call; one static value serves
// every record.
const Json& empty_object_value() {
    static const Json value = Json::object();
    return value;
}

const Json& empty_list_value() {
    static const Json value = Json::array();
    return value;
}

const Json& object_field(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_object()) return empty_object_value();
    return *it;
}

// Rounds to four places, so 0.123456 becomes 0.1235. snprintf cuts a very long number at 63
// characters instead of writing past the buffer.
std::string four_decimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return buf;
}

}  // namespace

QuestCorrection::QuestCorrection() : doc_(Json::object()) {}

// Keeps the rule that the record is an object, which the keyed reads and writes below depend on.
QuestCorrection::QuestCorrection(Json document) : doc_(std::move(document)) {
    if (!doc_.is_object()) throw ValueError("a correction record must be a JSON object");
}

// The time is read once so that createdUtc and updatedUtc start out identical. The keys "by" and
// "approvedUtc" are not written, so their accessors give nothing for a blank record.
QuestCorrection QuestCorrection::blank(long long qid) {
    const std::string now = now_utc();
    Json doc = Json::object();
    doc["qid"] = qid;
    doc["status"] = std::string(correction::DRAFT);
    doc["rev"] = 0;
    doc["pickup"] = empty_endpoint();
    doc["objectives"] = Json::array();
    doc["turnin"] = empty_endpoint();
    doc["sourceUrl"] = "";
    doc["note"] = "";
    doc["createdUtc"] = now;
    doc["updatedUtc"] = now;
    doc["history"] = Json::array();
    return QuestCorrection(std::move(doc));
}

std::optional<long long> QuestCorrection::qid() const {
    const auto it = doc_.find("qid");
    if (it == doc_.end()) return std::nullopt;
    // Reals are refused: 42 is a quest id, 42.0 reads as none.
    return int64_from_json(*it, JsonReals::refused);
}

std::string QuestCorrection::status() const { return json_text(doc_, "status"); }

long long QuestCorrection::rev() const {
    const auto it = doc_.find("rev");
    if (it == doc_.end()) return 0;
    return int64_from_json(*it, JsonReals::refused).value_or(0);
}

// The reference points into the record, or at the shared empty object, so it must not be kept
// across a change to the field.
const Json& QuestCorrection::pickup() const { return object_field(doc_, "pickup"); }
const Json& QuestCorrection::turnin() const { return object_field(doc_, "turnin"); }

std::vector<Json> QuestCorrection::objectives() const {
    std::vector<Json> out;
    const auto it = doc_.find("objectives");
    if (it == doc_.end() || !it->is_array()) return out;
    // An item that is not an object becomes an empty one instead of being dropped, so positions
    // still match the stored list. The result holds copies; changing them does not change the
    // record.
    for (const Json& item : *it) out.push_back(item.is_object() ? item : Json::object());
    return out;
}

std::string QuestCorrection::source_url() const { return json_text(doc_, "sourceUrl"); }
std::string QuestCorrection::note() const { return json_text(doc_, "note"); }
std::optional<std::string> QuestCorrection::by() const { return json_optional_text(doc_, "by"); }
std::optional<std::string> QuestCorrection::approved_utc() const { return json_optional_text(doc_, "approvedUtc"); }
std::string QuestCorrection::created_utc() const { return json_text(doc_, "createdUtc"); }
std::string QuestCorrection::updated_utc() const { return json_text(doc_, "updatedUtc"); }

const Json& QuestCorrection::history() const {
    const auto it = doc_.find("history");
    if (it == doc_.end() || !it->is_array()) return empty_list_value();
    return *it;
}

// Like the other setters, this leaves status, rev, updatedUtc and history alone, so a caller that
// needs them changed must do so itself. Returning the record allows calls to be chained.
QuestCorrection& QuestCorrection::set_pickup(Json endpoint) {
    doc_["pickup"] = std::move(endpoint);
    return *this;
}
QuestCorrection& QuestCorrection::set_turnin(Json endpoint) {
    doc_["turnin"] = std::move(endpoint);
    return *this;
}
QuestCorrection& QuestCorrection::set_objectives(Json list) {
    doc_["objectives"] = std::move(list);
    return *this;
}
QuestCorrection& QuestCorrection::set_source_url(std::string url) {
    doc_["sourceUrl"] = std::move(url);
    return *this;
}
QuestCorrection& QuestCorrection::set_note(std::string note) {
    doc_["note"] = std::move(note);
    return *this;
}

// Unknown values are null rather than missing keys, and the readers treat both as absent.
Json empty_endpoint() {
    return Json{{"entityType", ""}, {"entityId", nullptr}, {"name", ""},
                {"mapID", nullptr}, {"x", nullptr}, {"y", nullptr}};
}

Json empty_objective() { return Json{{"desc", ""}, {"mapID", nullptr}, {"x", nullptr}, {"y", nullptr}}; }

Json make_endpoint(std::string entity_type, std::optional<long long> entity_id, std::string name,
                   std::optional<long long> map_id, std::optional<double> x, std::optional<double> y) {
    // Starting from the empty form means a value that is not given stays null and its key remains.
    Json e = empty_endpoint();
    e["entityType"] = std::move(entity_type);
    if (entity_id) e["entityId"] = *entity_id;
    e["name"] = std::move(name);
    if (map_id) e["mapID"] = *map_id;
    if (x) e["x"] = *x;
    if (y) e["y"] = *y;
    return e;
}

Json make_objective(std::string desc, std::optional<long long> map_id, std::optional<double> x,
                    std::optional<double> y) {
    Json o = empty_objective();
    o["desc"] = std::move(desc);
    if (map_id) o["mapID"] = *map_id;
    if (x) o["x"] = *x;
    if (y) o["y"] = *y;
    return o;
}

// The three values are read independently: a text x leaves y and the map intact. Integers are
// accepted as coordinates, so x = 1 reads as 1.0.
CorrectionPoint point_of(const Json& point) {
    CorrectionPoint p;
    if (!point.is_object()) return p;
    const auto number = [&](const char* key) -> std::optional<double> {
        const auto it = point.find(key);
        if (it == point.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    const auto map = point.find("mapID");
    if (map != point.end()) p.map_id = int64_from_json(*map, JsonReals::refused);
    p.x = number("x");
    p.y = number("y");
    return p;
}

bool has_coords(const Json& point) {
    if (!point.is_object()) return false;
    const auto map = point.find("mapID");
    // Presence is enough here; the type of the mapID is not tested, so a caller that needs an id
    // must read it separately.
    if (map == point.end() || map->is_null()) return false;
    const CorrectionPoint p = point_of(point);
    return p.x && p.y;
}

// Type "npc" with id 12 gives "NPC:12". The type is not compared with the known entity types, nor
// the id's sign checked; validation does that.
std::string endpoint_entity(const Json& endpoint) {
    const std::string type = utf8::ascii_upper(json_text(endpoint, "entityType"));
    if (type.empty() || !endpoint.is_object()) return {};
    const auto id = endpoint.find("entityId");
    if (id == endpoint.end()) return {};
    const auto entity_id = int64_from_json(*id, JsonReals::refused);
    if (!entity_id) return {};
    return type + ":" + std::to_string(*entity_id);
}

std::string point_text(const Json& point) {
    const CorrectionPoint p = point_of(point);
    // This return also covers a value that is not an object, since point_of finds no x or y in it.
    // A known map alone still gives UNKNOWN.
    if (!p.x || !p.y) return "UNKNOWN";
    const auto map = point.find("mapID");
    const std::string map_text = map == point.end() ? "None" : value_text(*map);
    return "map " + map_text + " @ " + four_decimals(*p.x) + "," + four_decimals(*p.y);
}

std::string endpoint_label(const Json& endpoint) {
    if (!endpoint.is_object()) return "—";
    const std::string entity = endpoint_entity(endpoint);
    const std::string name = json_text(endpoint, "name");
    const CorrectionPoint p = point_of(endpoint);
    const bool has_point = p.x && p.y;
    // A map without coordinates does not count as content, so such an endpoint still shows the
    // dash. A name of blanks counts as empty here.
    if (entity.empty() && utf8::ascii_trim(name).empty() && !has_point) return "—";
    std::string out;
    const auto add = [&](const std::string& part) {
        if (!out.empty()) out += ' ';
        out += part;
    };
    // Entity NPC:12, name Gorn and a point on map 1 give: NPC:12 “Gorn” map 1 @ 0.5000,0.3000.
    if (!entity.empty()) add(entity);
    if (!name.empty()) add("“" + name + "”");
    add(point_text(endpoint));
    return out;
}

RecordSummary summarize_record(const QuestCorrection& record) {
    RecordSummary s;
    s.pickup = endpoint_label(record.pickup());
    s.turnin = endpoint_label(record.turnin());
    // Every list item yields a line, so an empty objective shows as "? — UNKNOWN" and the
    // numbering stays aligned with the record.
    for (const Json& objective : record.objectives()) {
        std::string line = json_text(objective, "desc");
        if (line.empty()) line.push_back('?');
        line += " — ";
        line += point_text(objective);
        s.objectives.push_back(std::move(line));
    }
    return s;
}

std::string now_utc() { return stamps::iso_utc(stamps::now()); }

std::string wowhead_quest_url(long long qid) {
    return std::string(correction::WOWHEAD_BASE) + "/zozezod/quest=" + std::to_string(qid);
}

// Encodes the name byte by byte for a query string. Trimming first keeps outer blanks from turning
// into plus signs, and a literal plus becomes %2B so it cannot be read as a space.
std::string wowhead_search_url(std::string_view name) {
    const std::string_view trimmed = utf8::ascii_trim(name);
    std::string encoded;
    for (const char ch : trimmed) {
        // Without the unsigned cast a byte above 127 could be negative and print as more than two
        // hex digits. The letter é, bytes C3 A9 in UTF-8, becomes %C3%A9.
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += ch;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            encoded += buf;
        }
    }
    return std::string(correction::WOWHEAD_BASE) + "/zozezod/search?q=" + encoded;
}

}  // namespace helmdeck
