/*
 * Answers questions about quest locations by laying the stored corrections over a snapshot of the
 * game data; its queries write to neither. An operation that needs game data first settles on one
 * snapshot through data() and hands that same snapshot to the methods it calls, so a single answer
 * does not mix two refreshes. Sides come from effective_sides and objectives from
 * approved_objectives, both given the store's current record for the quest. Validation and the
 * diff work on a record passed in by the caller instead, which need not be stored yet.
 */
#include "helmdeck/corrections/correction_service.hpp"

#include <algorithm>
#include <cstdio>

#include "helmdeck/maps/zone_tables.hpp"

namespace helmdeck {
namespace {

// Trailing zeros are kept, so 45.5 reads "45.5000"; snprintf cuts a text too long for the buffer
// rather than running past it.
std::string four_decimals(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return buf;
}

std::string canonical_point_text(const CanonicalEndpoint& e) {
    // Both coordinates are needed: a point with a map but only one of x and y still reads
    // "UNKNOWN".
    if (!e.x || !e.y) return "UNKNOWN";
    // A missing map does not hide the point, which then reads like "map None @ 45.5000,30.0000".
    const std::string map = e.mapID ? std::to_string(*e.mapID) : std::string("None");
    return "map " + map + " @ " + four_decimals(*e.x) + "," + four_decimals(*e.y);
}

// One filled member is enough to make the record count as present; quest_map_id gives no map for a
// record that fails this.
bool empty_record(const CatalogRecord& rec) {
    return rec.fields.empty() && rec.name.empty() && !rec.zone && !rec.zoneId && !rec.categoryId &&
           !rec.zoneOrSort && !rec.questLevel && !rec.minLevel && !rec.faction;
}

// Pads to the 11 columns that diff_lines also uses to indent its numbered nodes: "turn-in:" has 8
// characters and gains 3 blanks. A longer label comes back unchanged.
std::string pad_label(const std::string& label) {
    std::string out = label;
    if (out.size() < 11) out.append(11 - out.size(), ' ');
    return out;
}

}  // namespace

std::string canonical_label(const std::optional<CanonicalEndpoint>& endpoint) {
    if (!endpoint) return "—";
    std::string out;
    const auto add = [&](const std::string& part) {
        if (!out.empty()) out += ' ';
        out += part;
    };
    if (!endpoint->entity.empty()) add(endpoint->entity);
    if (!endpoint->name.empty()) add("“" + endpoint->name + "”");
    // Added without a condition, so an endpoint with no entity, name or coordinates still gives
    // "UNKNOWN" rather than an empty text.
    add(canonical_point_text(*endpoint));
    if (!endpoint->confidence.empty()) out += "  [" + endpoint->confidence + "]";
    return out;
}

CorrectionService::CorrectionService(const std::filesystem::path& store_file, GameData* game_data)
    : store_(std::make_shared<CorrectionStore>(store_file)), game_data_(game_data) {}

CorrectionService::CorrectionService(std::shared_ptr<CorrectionStore> store, GameData* game_data)
    : store_(std::move(store)), game_data_(game_data) {}

// The caller's snapshot wins over a refresh. With neither a snapshot nor a GameData to refresh,
// this throws ValueError, so a service built without game data must be handed a snapshot on such
// calls.
GameDataPtr CorrectionService::data(GameDataPtr gd) const {
    if (gd) return gd;
    if (!game_data_) throw ValueError("the correction service has no game data to read");
    return game_data_->refresh();
}

std::set<long long> CorrectionService::known_map_ids(GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    std::set<long long> ids;
    for (const auto& [id, _] : snap->zones.u2n.ordered()) ids.insert(id);
    for (const ZoneFolder& row : ZONE_FOLDERS) ids.insert(row.map_id);
    for (const NamedMap& row : ZOZEZOD_ONLY) ids.insert(row.map_id);
    for (const NamedMap& row : INSTANCE_MAPS) ids.insert(row.map_id);
    return ids;
}

std::vector<MapChoice> CorrectionService::map_choices(GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    std::vector<std::pair<std::int64_t, std::string>> collected;
    // Renames in place when the id is already collected, so the order of the four loops below
    // decides which name wins: an id in both INSTANCE_MAPS and the canonical names keeps its early
    // place but shows the canonical name.
    const auto put = [&](std::int64_t id, std::string name) {
        for (auto& entry : collected)
            if (entry.first == id) {
                entry.second = std::move(name);
                return;
            }
        collected.emplace_back(id, std::move(name));
    };
    for (const NamedMap& row : INSTANCE_MAPS) put(row.map_id, std::string(row.name));
    for (const ZoneFolder& row : ZONE_FOLDERS) put(row.map_id, std::string(row.name));
    for (const NamedMap& row : ZOZEZOD_ONLY) put(row.map_id, std::string(row.name));
    for (const auto& [id, name] : snap->zones.u2n.ordered()) put(id, name);

    // Names are folded once here instead of at every comparison; the index leads back to the
    // unfolded name for the label.
    std::vector<std::pair<std::string, std::size_t>> keys;  // folded name, collection index
    keys.reserve(collected.size());
    for (std::size_t i = 0; i < collected.size(); ++i) keys.emplace_back(fold_case(collected[i].second), i);
    // The sort must be stable so that maps with equal folded names stay in collection order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<MapChoice> out;
    out.reserve(keys.size());
    for (const auto& [_, index] : keys) {
        const auto& [id, name] = collected[index];
        out.push_back({name + "  (" + std::to_string(id) + ")", id});
    }
    return out;
}

std::optional<std::int64_t> CorrectionService::quest_map_id(QuestId qid, const std::optional<CatalogRecord>& rec,
                                                            GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    // The pointer refers either to the caller's record or into the snapshot, which `snap` keeps
    // alive until the return.
    const CatalogRecord* record = rec ? &*rec : snap->quest(qid);
    if (!record || empty_record(*record)) return std::nullopt;
    const std::string zone = snap->zone_name(*record);
    if (zone.empty()) return std::nullopt;
    return snap->map_id_for_zone(zone);
}

EndpointPair CorrectionService::sides_for(QuestId qid, GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    return effective_sides(snap->endpoint(qid), store_->record(qid));
}

std::optional<std::vector<ObjectivePoint>> CorrectionService::objectives_for(QuestId qid) const {
    return approved_objectives(store_->record(qid));
}

EndpointResolver CorrectionService::resolver(GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    const std::shared_ptr<CorrectionStore> store = store_;
    // The lambda holds the snapshot and the store by shared pointer and does not capture `this`,
    // so a resolver stays usable after the service is gone. It reads the record once per call, so
    // the sides and objectives it returns come from the same state of the correction.
    return [snap, store](QuestId qid) {
        const std::optional<QuestCorrection> correction = store->record(qid);
        const EndpointPair sides = effective_sides(snap->endpoint(qid), correction);
        return EffectiveEndpoints{sides.pickup, sides.turnin, approved_objectives(correction)};
    };
}

std::map<QuestId, EndpointPair> CorrectionService::approved_pins(GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    std::map<QuestId, EndpointPair> pins;
    // The ids are a copy taken up front, while sides_for reads the store again for each one.
    for (const long long qid : store_->approved_ids()) pins.emplace(qid, sides_for(qid, snap));
    return pins;
}

CorrectionValidation CorrectionService::validate(const QuestCorrection& record,
                                                 const std::optional<CatalogRecord>& candidate_rec,
                                                 GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    const std::optional<long long> qid = record.qid();
    // With a candidate record the id is not looked up, so 0 can stand in for a missing one. With
    // neither an id nor a candidate there is no quest map to check against.
    const std::optional<std::int64_t> quest_map =
        qid || candidate_rec ? quest_map_id(qid.value_or(0), candidate_rec, snap) : std::nullopt;
    return validate_correction(record, known_map_ids(snap), quest_map);
}

std::vector<std::string> CorrectionService::diff_lines(const QuestCorrection& record, GameDataPtr gd) const {
    const GameDataPtr snap = data(std::move(gd));
    const std::optional<long long> qid = record.qid();
    // Read from the snapshot rather than through sides_for, so an earlier approval does not appear
    // as the canonical side. Without a quest id both canonical sides show as "—".
    const EndpointPair canonical = qid ? snap->endpoint(*qid) : EndpointPair{};
    const RecordSummary summary = summarize_record(record);

    std::vector<std::string> lines;
    lines.push_back(pad_label("pickup:") + canonical_label(canonical.pickup) + "  ->  " + summary.pickup);
    lines.push_back(pad_label("objective:") + "(no objective pins in shipped data)  ->  " +
                    std::to_string(summary.objectives.size()) + " node(s)");
    for (std::size_t i = 0; i < summary.objectives.size(); ++i)
        lines.push_back(std::string(11, ' ') + std::to_string(i + 1) + ". " + summary.objectives[i]);
    lines.push_back(pad_label("turn-in:") + canonical_label(canonical.turnin) + "  ->  " + summary.turnin);
    if (!record.source_url().empty()) lines.push_back(pad_label("source:") + record.source_url());
    if (!record.note().empty()) lines.push_back(pad_label("note:") + record.note());
    return lines;
}

}  // namespace helmdeck
