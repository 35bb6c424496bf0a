// The checks of one correction record. Every code carries its place:
// "record", "pickup", "turnin" or "objective[<index>]".

#include <algorithm>
#include <cmath>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

using Codes = CorrectionValidation;

// A coordinate as the record holds it: missing (absent or null), a number,
// or something else.
struct Coord {
    bool present = false;
    bool numeric = false;
    // Has a meaning only when numeric is set; otherwise the 0 is just the default.
    double value = 0;
};

Coord coord(const Json& point, const char* key) {
    Coord c;
    const auto it = point.find(key);
    // Null counts as missing, so the null x and y of an empty endpoint read as no coordinates. A
    // text value is present but not numeric, which the callers report as partial.
    if (it == point.end() || it->is_null()) return c;
    c.present = true;
    if (it->is_number()) {
        c.numeric = true;
        c.value = it->get<double>();
    }
    return c;
}

// A whole JSON integer (never a real, never above the signed range).
std::optional<long long> integer_of(const Json& value) { return int64_from_json(value, JsonReals::refused); }

bool positive_integer(const Json& value) {
    const auto v = integer_of(value);
    return v && *v > 0;
}

// A missing, null or wrongly typed value counts as blank, as does text made of blanks.
bool blank_text(const Json& value) {
    if (!value.is_string()) return true;
    return utf8::ascii_trim(value.get_ref<const std::string&>()).empty();
}

// Returns a reference into doc, so doc must outlive it; a missing key gives a shared null, which
// spares callers a separate test for absence.
const Json& field(const Json& doc, const char* key) {
    static const Json null_value;
    const auto it = doc.find(key);
    return it == doc.end() ? null_value : *it;
}

// Coordinates present and numeric: the zero, range and map checks shared by
// endpoints and objectives. Returns the integer map id when the map passed
// the ERR_NO_MAP check.
std::optional<long long> check_point(const std::string& place, const Json& point, double x, double y, Codes& out,
                                     const std::optional<std::set<long long>>& known_maps,
                                     std::optional<long long> quest_map) {
    // Both zero has its own code; x = 0 with y = 0.5 is a range error instead. The range test is a
    // negated condition so that NaN, which fails every comparison, is reported too. The map is
    // checked whatever the outcome, so a point can collect two errors.
    if (x == 0 && y == 0)
        out.errors.push_back(place + ":ERR_COORDS_ZERO");
    else if (!(x > 0 && x <= 1 && y > 0 && y <= 1))
        out.errors.push_back(place + ":ERR_COORDS_RANGE");

    const Json& map = field(point, "mapID");
    if (!positive_integer(map)) {
        out.errors.push_back(place + ":ERR_NO_MAP");
        return std::nullopt;
    }
    const long long id = *integer_of(map);
    // The zone is compared only when the map is not reported as unknown, so one point never gets
    // both codes. The id is returned even for an unknown map, which lets the duplicate check still
    // run.
    if (known_maps && !known_maps->count(id))
        out.errors.push_back(place + ":ERR_UNKNOWN_MAP:" + std::to_string(id));
    else if (quest_map && *quest_map != id)
        out.warnings.push_back(place + ":WARN_ZONE_MISMATCH:" + std::to_string(id));
    return id;
}

void check_endpoint(const std::string& place, const Json& raw, Codes& out,
                    const std::optional<std::set<long long>>& known_maps, std::optional<long long> quest_map) {
    // A side that is missing or not an object is checked as an empty one and passes as unknown,
    // without errors.
    const Json endpoint = raw.is_object() ? raw : Json::object();

    const Json& type = field(endpoint, "entityType");
    const std::string type_text = type.is_string() ? utf8::ascii_upper(type.get<std::string>()) : std::string();
    // The type test is needed beside the lookup: a number gives empty text, which is itself an
    // allowed entity type. Lower case "npc" is accepted because the text is upper-cased first.
    const bool type_ok = (type.is_null() || type.is_string()) &&
                         std::find(correction::ENTITY_TYPES.begin(), correction::ENTITY_TYPES.end(), type_text) !=
                             correction::ENTITY_TYPES.end();
    if (!type_ok) out.errors.push_back(place + ":ERR_BAD_ENTITY_TYPE");

    const Json& id = field(endpoint, "entityId");
    if (!id.is_null() && !positive_integer(id)) out.errors.push_back(place + ":ERR_BAD_ENTITY_ID");

    const Coord x = coord(endpoint, "x");
    const Coord y = coord(endpoint, "y");
    // x = 0.5 with y null is partial, and so is x as the text "0.5". The checks stop here because
    // check_point needs two real numbers.
    if (x.present != y.present || (x.present && !x.numeric) || (y.present && !y.numeric)) {
        out.errors.push_back(place + ":ERR_COORDS_PARTIAL");
        return;
    }
    if (!x.present) return;  // an honest unknown

    check_point(place, endpoint, x.value, y.value, out, known_maps, quest_map);

    // Only a placed endpoint gets this warning, and either a name or a complete entity is enough
    // to avoid it.
    if (blank_text(field(endpoint, "name")) && endpoint_entity(endpoint).empty())
        out.warnings.push_back(place + ":WARN_AMBIGUOUS_NAME");
}

struct SeenPoint {
    long long map;
    double x, y;
};

}  // namespace

// Problems are collected rather than stopping at the first, in the order record, pickup, turnin,
// objectives.
CorrectionValidation validate_correction(const QuestCorrection& record,
                                         const std::optional<std::set<long long>>& known_maps,
                                         std::optional<long long> quest_map) {
    Codes out;
    const Json& doc = record.json();

    const Json& status = field(doc, "status");
    const bool status_ok = status.is_string() &&
                           std::find(correction::STATUSES.begin(), correction::STATUSES.end(),
                                     status.get<std::string>()) != correction::STATUSES.end();
    if (!status_ok) out.errors.push_back("record:ERR_BAD_STATUS");
    if (!positive_integer(field(doc, "qid"))) out.errors.push_back("record:ERR_BAD_QID");

    check_endpoint("pickup", field(doc, "pickup"), out, known_maps, quest_map);
    check_endpoint("turnin", field(doc, "turnin"), out, known_maps, quest_map);

    const Json& objectives = field(doc, "objectives");
    if (!objectives.is_array()) return out;
    std::vector<SeenPoint> seen;
    for (std::size_t i = 0; i < objectives.size(); ++i) {
        const std::string place = "objective[" + std::to_string(i) + "]";
        const Json objective = objectives[i].is_object() ? objectives[i] : Json::object();
        const Coord x = coord(objective, "x");
        const Coord y = coord(objective, "y");
        if (x.present != y.present || (x.present && !x.numeric) || (y.present && !y.numeric)) {
            out.errors.push_back(place + ":ERR_COORDS_PARTIAL");
            continue;
        }
        if (!x.present) {
            // A point without coordinates is accepted when it has a description; the warning is
            // for one that has neither.
            if (blank_text(field(objective, "desc"))) out.warnings.push_back(place + ":WARN_EMPTY_NODE");
            continue;
        }
        const std::optional<long long> map =
            check_point(place, objective, x.value, y.value, out, known_maps, quest_map);
        if (map) {
            // The tolerance is inclusive and must hold on both axes: on one map with equal y, x
            // values 0.500 and 0.503 clash, 0.500 and 0.510 do not. Each earlier match adds its
            // own error, so the third of three identical points gets two.
            for (const SeenPoint& earlier : seen)
                if (earlier.map == *map && std::fabs(earlier.x - x.value) <= correction::DUP_TOL &&
                    std::fabs(earlier.y - y.value) <= correction::DUP_TOL)
                    out.errors.push_back(place + ":ERR_DUP_POINT");
        }
        // Recorded after the comparison so that a point does not match itself. An id of zero or
        // below may be stored, but it never matches because only positive ids are compared.
        if (const auto raw = integer_of(field(objective, "mapID"))) seen.push_back({*raw, x.value, y.value});
    }
    return out;
}

}  // namespace helmdeck
