/*
 * Builds the payload of a community observation from a candidate's two endpoint slots and checks
 * that it may be exported. A slot is reduced to common pin fields, then to a row with normalised
 * coordinates, and the rows are joined with evidence about their sources. The finished payload
 * passes the same check that an export applies again, because a payload can also reach the export
 * from elsewhere. The fingerprint identifies the content apart from the time of observation.
 */
#include "helmdeck/community/observation_payload.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/stamps.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

namespace {

[[noreturn]] void refuse(std::string code) { throw CommunityError(code); }

struct SplitEntity {
    std::optional<std::string> type;
    std::optional<std::int64_t> id;
};

// "NPC:3429" -> NPC, 3429; "NPC:x" -> NPC, none; "NPC" -> NPC, none.
SplitEntity split_entity(const std::optional<std::string>& entity) {
    SplitEntity out;
    if (!entity || entity->empty()) return out;
    const auto colon = entity->find(':');
    if (colon == std::string::npos) {
        out.type = *entity;
        return out;
    }
    out.type = entity->substr(0, colon);
    std::string_view rest = std::string_view(*entity).substr(colon + 1);
    const bool negative = !rest.empty() && rest.front() == '-';
    // The sign is taken off before the digits are parsed and put back after, so "NPC:-12" gives
    // -12. Negating a non-negative 64-bit value cannot overflow.
    if (auto digits = int64_from_digits(negative ? rest.substr(1) : rest)) out.id = negative ? -*digits : *digits;
    return out;
}

OrderedJson opt_text(const std::optional<std::string>& text) {
    return text && !text->empty() ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson opt_number(std::optional<double> value) { return value ? OrderedJson(*value) : OrderedJson(nullptr); }

// The fields of a slot's pin, whichever record holds it.
struct PinFields {
    std::optional<long long> map_id;
    std::optional<double> x, y;
    std::optional<std::string> entity;
    std::optional<std::string> entity_name;
    std::optional<std::string> provider, family;
};

// The slot's own pin wins over the shipped endpoint. A shipped endpoint fills in neither provider
// nor family, so those become null in the row, and its empty texts are left unset.
std::optional<PinFields> pin_of(const EndpointSlot& slot) {
    if (slot.pin) {
        const Pin& p = *slot.pin;
        return PinFields{p.mapID, p.x, p.y, p.entity, p.entityName, p.provider, p.family};
    }
    if (slot.shipped) {
        const ShippedEndpoint& s = *slot.shipped;
        PinFields f;
        f.map_id = s.mapID;
        f.x = s.x;
        f.y = s.y;
        if (!s.entity.empty()) f.entity = s.entity;
        if (!s.name.empty()) f.entity_name = s.name;
        return f;
    }
    return std::nullopt;
}

// Every key of every object, at any depth, in document order; iterative, so
// deep nesting costs no stack.
void walk_keys(const OrderedJson& root) {
    std::vector<const OrderedJson*> pending{&root};
    while (!pending.empty()) {
        const OrderedJson* value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            // All keys of an object are tested before its children are visited, so a forbidden key
            // near the top is reported ahead of one nested below it.
            for (const auto& [key, child] : value->items())
                if (is_forbidden_key(key)) refuse(std::string(community::ERR_FORBIDDEN_FIELD) + key);
            // The vector works as a stack, so children are pushed in reverse to be taken off in
            // document order.
            for (auto it = value->rbegin(); it != value->rend(); ++it) pending.push_back(&*it);
        } else if (value->is_array()) {
            for (auto it = value->rbegin(); it != value->rend(); ++it) pending.push_back(&*it);
        }
    }
}

bool coordinate_in_range(const OrderedJson& value) {
    if (!value.is_number()) return false;
    const double v = value.get<double>();
    // Zero is out of range, and so is NaN, for which both comparisons are false.
    return v > 0.0 && v <= 1.0;
}

}  // namespace

std::optional<std::int64_t> payload_int(const OrderedJson& value) {
    // Unsigned values are handled first because is_number_integer is true for them as well, and
    // reading one above the signed maximum directly as int64 would not keep its value.
    if (value.is_number_unsigned()) return int64_from_unsigned(value.get<std::uint64_t>());
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// Compares without regard to ASCII case, "_" or "-": "Some_Key", "some-key" and "SOMEKEY" all fold
// to "somekey". An entry of FORBIDDEN_KEYS must therefore be in that folded form, or it can never
// match.
bool is_forbidden_key(std::string_view key) {
    std::string folded;
    folded.reserve(key.size());
    for (char c : key) {
        if (c == '_' || c == '-') continue;
        folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return std::find(FORBIDDEN_KEYS.begin(), FORBIDDEN_KEYS.end(), folded) != FORBIDDEN_KEYS.end();
}

std::optional<double> normalise_coordinate(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    double v = *value;
    // Values above 1 are read as percentages and the others as fractions: 45.678 becomes 0.45678
    // and is rounded to 0.4568, 0.5 stays, and 250 becomes 2.5 and is rejected. Exactly 1.0 stays
    // the far edge and is not taken as one percent.
    if (v > 1.0) v /= 100.0;
    if (!(v > 0.0 && v <= 1.0)) return std::nullopt;
    return std::round(v * 10000.0) / 10000.0;
}

std::optional<OrderedJson> observation_row(const EndpointSlot& slot, std::string_view role) {
    const std::optional<PinFields> pin = pin_of(slot);
    if (!pin) return std::nullopt;
    const SplitEntity entity = split_entity(pin->entity);
    const std::optional<double> x = normalise_coordinate(pin->x);
    const std::optional<double> y = normalise_coordinate(pin->y);
    // A row needs an x, a map id or an entity id to be worth keeping. A y, a name or an entity
    // type alone does not save it.
    if (!x && !pin->map_id && !entity.id) return std::nullopt;
    OrderedJson row = OrderedJson::object();
    row["role"] = role;
    row["zone"] = OrderedJson{{"mapID", pin->map_id ? OrderedJson(*pin->map_id) : OrderedJson(nullptr)}};
    row["x"] = opt_number(x);
    row["y"] = opt_number(y);
    row["entityType"] = opt_text(entity.type);
    row["entityId"] = entity.id ? OrderedJson(*entity.id) : OrderedJson(nullptr);
    row["entityName"] = opt_text(pin->entity_name);
    row["provider"] = opt_text(pin->provider);
    row["family"] = opt_text(pin->family);
    return row;
}

OrderedJson build_observation(const CandidateRecord& candidate, std::optional<std::int64_t> build,
                              const std::optional<SourceShas>& source_shas,
                              const std::optional<std::string>& observed_utc) {
    OrderedJson rows = OrderedJson::array();
    // Pickup goes first, so the payload's zone, taken from the first row, is the pickup's whenever
    // that slot gave a row and the turnin's otherwise.
    if (auto row = observation_row(candidate.pickup, "pickup")) rows.push_back(std::move(*row));
    if (auto row = observation_row(candidate.turnin, "turnin")) rows.push_back(std::move(*row));

    // The set sorts the providers and removes repeats, so candidates that list the same ones in
    // another order give the same list and do not differ in fingerprint on that account.
    const std::set<std::string> providers(candidate.providers.begin(), candidate.providers.end());
    OrderedJson shas = OrderedJson::object();
    if (source_shas)
        for (const auto& [provider, revision] : *source_shas) shas[provider] = revision;

    OrderedJson payload = OrderedJson::object();
    payload["kind"] = community::OBS_KIND;
    payload["schemaVersion"] = community::OBS_SCHEMA_VERSION;
    payload["qid"] = candidate.qid;
    payload["name"] = candidate.name.value_or("");
    payload["zozezodBuild"] = build ? OrderedJson(*build) : OrderedJson(nullptr);
    // With no rows the zone is null, but such a payload does not get out: the check at the end
    // refuses it as empty.
    payload["zone"] = OrderedJson{{"mapID", rows.empty() ? OrderedJson(nullptr) : rows[0]["zone"]["mapID"]}};
    payload["observations"] = rows;
    OrderedJson evidence = OrderedJson::object();
    evidence["providers"] = OrderedJson(std::vector<std::string>(providers.begin(), providers.end()));
    evidence["sourceShas"] = shas;
    evidence["decision"] = candidate.decision;
    evidence["slotStatus"] = OrderedJson{{"pickup", candidate.pickup.status}, {"turnin", candidate.turnin.status}};
    payload["evidence"] = evidence;
    payload["observedUtc"] = observed_utc ? *observed_utc : stamps::iso_utc_micro(stamps::now());
    // Throws CommunityError, so a caller gets either a payload that passed or none at all.
    check_payload_safe(payload);
    return payload;
}

void check_payload_safe(const OrderedJson& payload) {
    // Runs before the shape is looked at, so a forbidden key is reported even when the kind or the
    // qid is wrong too.
    walk_keys(payload);
    if (!payload.is_object() || !payload.contains("kind") || payload["kind"] != community::OBS_KIND)
        refuse(std::string(community::ERR_KIND));
    const std::optional<std::int64_t> qid = payload.contains("qid") ? payload_int(payload["qid"]) : std::nullopt;
    if (!qid || *qid <= 0) refuse(std::string(community::ERR_QID));
    if (!payload.contains("observations") || !payload["observations"].is_array() || payload["observations"].empty())
        refuse(std::string(community::ERR_EMPTY));
    std::size_t index = 0;
    for (const OrderedJson& row : payload["observations"]) {
        if (row.is_object()) {
            for (const char* axis : {"x", "y"}) {
                // An absent or null coordinate is allowed, since a row may be known by its map or
                // entity alone.
                if (!row.contains(axis) || row[axis].is_null()) continue;
                // The refusal names the row, counted from 0, and the axis: y = 1.2 in the second
                // row ends the code with "1:y".
                if (!coordinate_in_range(row[axis]))
                    refuse(std::string(community::ERR_COORDS) + std::to_string(index) + ":" + axis);
            }
        }
        ++index;
    }
}

// The observation time is removed from a copy, so the same content built at two different times
// gets one fingerprint and the duplicate check can recognise it.
std::string observation_fingerprint(const OrderedJson& payload) {
    OrderedJson copy = payload;
    if (copy.is_object()) copy.erase("observedUtc");
    return content_fingerprint(copy);
}

}  // namespace helmdeck
