/*
 * Merges what each quest source claims into one map of evidence records keyed by quest id.
 * collect_evidence runs one collector per source, and each collector turns its parsed records into
 * points and gate facts and adds them to the shared record that evidence_of finds or creates. For
 * Questie data, QuestieSource joins the creature, object and item ids named by a quest to their
 * spawn places. The order of the collectors matters, because everythingquests and markers write to
 * the same "att" gate and the later one overwrites. Repeated points are allowed while collecting
 * and are removed in one pass at the end.
 */
#include "helmdeck/verification/evidence/evidence_collection.hpp"

#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/verification/evidence/questie_reader.hpp"
#include "helmdeck/verification/evidence/verification_vocabulary.hpp"

namespace helmdeck::verification {

namespace {

using Points = std::vector<EvidencePoint>;

// Where the points of one source come from.
struct Origin {
    std::string provider;
    std::string revision;
    std::string sha;
};

// Fills just the provenance fields. Entity, map, coordinates and both flags keep their defaults,
// so a collector that cannot name a map has to set mapUnresolved itself.
EvidencePoint base_point(const Origin& origin) {
    EvidencePoint p;
    p.provider = origin.provider;
    p.family = std::string(provider_family(origin.provider));
    p.revision = origin.revision;
    p.fileSha = origin.sha;
    return p;
}

// The two lists must be different objects, since inserting a vector's own range into itself is
// undefined.
void append(Points& to, const Points& from) { to.insert(to.end(), from.begin(), from.end()); }

// The first mention of a quest creates its record, later ones add to it. The reference stays valid
// while other quests are added, because std::map does not move its elements.
QuestEvidence& evidence_of(EvidenceMap& out, std::int64_t qid) {
    QuestEvidence& e = out[qid];
    e.qid = qid;
    return e;
}

// The empty string is static so that the returned reference outlives the call when the snapshot
// has no such file.
const std::string& sha_or_empty(const ProviderSnapshot& snapshot, const char* key) {
    static const std::string empty;
    const SnapshotFile* f = snapshot.file(key);
    return f ? f->sha256 : empty;
}

// The QuestieDB files parsed once, and the points of each entity made once.
class QuestieSource {
public:
    // Keeps a reference to the game data, which must outlive this object. No hash is kept for the
    // item file: item points are copies of npc or object points and carry the hash of the file
    // their coordinates came from.
    QuestieSource(const ProviderSnapshot& snapshot, const GameDataSnapshot& game) : game_(game) {
        revision_ = snapshot.revision.value_or("");
        npc_sha_ = sha_or_empty(snapshot, "npc");
        object_sha_ = sha_or_empty(snapshot, "object");
        quest_sha_ = sha_or_empty(snapshot, "quest");
        // The kind given for a field here must match the accessor used on it later, spawns() or
        // ints(). With another kind the accessor returns an empty result and the points vanish
        // without an error.
        npcs_ = parse_questie_spawns(snapshot.text("npc"), "npcKeys", {{"spawns", EntityFieldKind::spawns}});
        objects_ = parse_questie_spawns(snapshot.text("object"), "objectKeys", {{"spawns", EntityFieldKind::spawns}});
        items_ = parse_questie_spawns(snapshot.text("item"), "itemKeys",
                                      {{"npcDrops", EntityFieldKind::ints},
                                       {"objectDrops", EntityFieldKind::ints},
                                       {"vendors", EntityFieldKind::ints}});
    }

    const std::string& revision() const { return revision_; }
    const std::string& quest_sha() const { return quest_sha_; }

    // Points of a spawn map with the given origin and entity.
    Points spawn_points(const SpawnMap& spawns, const Origin& origin, std::optional<std::string> kind,
                        std::optional<std::int64_t> id, const std::optional<std::string>& name) const {
        Points out;
        for (const auto& [zone, pairs] : spawns.zones) {
            // Looked up once per zone. A zone that the area table lacks still yields its points,
            // with no mapID and mapUnresolved set, so the coordinates are not lost.
            const auto map = _zone_to_uimap(game_, zone);
            for (const SpawnPair& pair : pairs) {
                EvidencePoint p = base_point(origin);
                p.entityKind = kind;
                p.entityId = id;
                p.entityName = name;
                p.mapID = map;
                // Percent pairs become fractions here: (45.2, 60) is stored as (0.452, 0.6).
                const auto [x, y] = _norm_xy(pair.x, pair.y);
                p.x = x;
                p.y = y;
                p.mapUnresolved = !map;
                out.push_back(std::move(p));
            }
        }
        return out;
    }

    // The returned reference points into the cache. It survives later calls for other ids, because
    // unordered_map keeps its elements in place when it rehashes.
    const Points& npc(std::int64_t id) { return entity(id, npcs_, npc_points_, "NPC", npc_sha_); }
    const Points& object(std::int64_t id) { return entity(id, objects_, object_points_, "OBJECT", object_sha_); }

    // The item's points: its vendors, then its droppers, then (with
    // objects) the objects it drops; relabelled as the item, approximate.
    Points item(std::int64_t id, bool all_sources) {
        // Quest starts ask for all sources. Item objectives pass false and get the droppers alone,
        // without vendors or objects.
        Points out;
        const QuestieEntityRow* row = items_.find(id);
        if (!row) return out;
        if (all_sources)
            for (std::int64_t npc_id : row->ints("vendors")) append(out, npc(npc_id));
        for (std::int64_t npc_id : row->ints("npcDrops")) append(out, npc(npc_id));
        if (all_sources)
            for (std::int64_t object_id : row->ints("objectDrops")) append(out, object(object_id));
        // Works on copies, so the cached points keep their NPC or OBJECT label for other quests.
        // After relabelling, an NPC that both sells and drops the item gives equal points, which
        // _dedupe_points later reduces to one.
        for (EvidencePoint& p : out) {
            p.entityKind = "ITEM";
            p.entityId = id;
            p.entityName = row->name;
            p.approx = true;
        }
        return out;
    }

private:
    // Builds the points of an id on first request. An id without a row is cached as an empty list,
    // so asking for it again costs one lookup and gives no points.
    const Points& entity(std::int64_t id, const QuestieEntityMap& rows, std::unordered_map<std::int64_t, Points>& made,
                         const char* kind, const std::string& sha) {
        if (const auto it = made.find(id); it != made.end()) return it->second;
        Points points;
        if (const QuestieEntityRow* row = rows.find(id))
            points = spawn_points(row->spawns("spawns"), Origin{"questiedb", revision_, sha}, std::string(kind), id,
                                  row->name);
        return made.emplace(id, std::move(points)).first->second;
    }

    const GameDataSnapshot& game_;
    std::string revision_, npc_sha_, object_sha_, quest_sha_;
    QuestieEntityMap npcs_, objects_, items_;
    std::unordered_map<std::int64_t, Points> npc_points_, object_points_;
};

// Both early returns come before QuestieSource is built, because its constructor parses three more
// files that are of no use without quests.
void collect_questie(const ProviderSnapshot& snapshot, const GameDataSnapshot& game, EvidenceMap& out) {
    const std::string& quest_text = snapshot.text("quest");
    if (quest_text.empty()) return;
    const QuestieQuestMap quests = parse_questie_full(quest_text);
    if (quests.empty()) return;
    QuestieSource source(snapshot, game);
    // Trigger coordinates stand in the quest file itself, so these points carry that file's hash
    // and not the npc or object one.
    const Origin trigger_origin{"questiedb", source.revision(), source.quest_sha()};
    for (const auto& [qid, q] : quests) {
        QuestEvidence& e = evidence_of(out, qid);
        // Two vocabularies meet here: existence, gates and nonSpatial use the family label
        // "questie", while providers and the points use the provider name "questiedb".
        e.existence.insert("questie");
        e.providers.insert("questiedb");
        GateFacts& gate = e.gate("questie");
        gate.name = q.name;
        gate.questLevel = q.questLevel;
        gate.minLevel = q.requiredLevel;
        gate.raceMask = q.requiredRaces;
        gate.classMask = q.requiredClasses;
        // Just a positive value is looked up as an area id. Zero, a negative value such as -22, or
        // a missing one leaves uiMap none.
        gate.uiMap = q.zoneOrSort && *q.zoneOrSort > 0 ? _zone_to_uimap(game, *q.zoneOrSort) : std::nullopt;

        for (std::int64_t id : q.startedBy.creatures) append(e.start, source.npc(id));
        for (std::int64_t id : q.startedBy.objects) append(e.start, source.object(id));
        for (std::int64_t id : q.startedBy.items) append(e.start, source.item(id, true));
        // Zero means no item, as none does. An item also listed in startedBy adds its points a
        // second time here, which the final dedupe removes.
        if (q.sourceItemId && *q.sourceItemId != 0) append(e.start, source.item(*q.sourceItemId, true));

        for (std::int64_t id : q.finishedBy.creatures) append(e.end, source.npc(id));
        for (std::int64_t id : q.finishedBy.objects) append(e.end, source.object(id));

        for (std::int64_t id : q.objectives.creatures) append(e.objectives, source.npc(id));
        for (std::int64_t id : q.objectives.objects) append(e.objectives, source.object(id));
        for (std::int64_t id : q.objectives.items) append(e.objectives, source.item(id, false));
        append(e.objectives, source.spawn_points(q.triggerSpawns, trigger_origin, std::string("AREA"), std::nullopt,
                                                 std::nullopt));
        // Tests the ids the quest names, not the points found for them. A quest whose objective
        // NPC has no known spawn ends with an empty objectives list but is not marked non-spatial.
        const bool any_objective =
            !q.objectives.creatures.empty() || !q.objectives.objects.empty() || !q.objectives.items.empty();
        if (!any_objective && q.triggerSpawns.empty()) e.nonSpatial.insert("questie");
    }
}

void collect_everythingquests(const ProviderSnapshot& snapshot, EvidenceMap& out) {
    std::map<std::string, std::string> texts;
    bool any = false;
    // Each of the three texts goes into the map, empty or not. The provider is skipped only when
    // all of them are empty.
    for (const char* key : {"available", "turnin", "sources"}) {
        texts[key] = snapshot.text(key);
        any = any || !texts[key].empty();
    }
    if (!any) return;
    std::map<QuestId, EqQuestRecord> records;
    // Parsing finishes before anything is written to out, so a ValueError leaves no half-merged
    // provider behind. Other exceptions pass on to the caller.
    try {
        records = parse_everythingquests(texts);
    } catch (const ValueError&) {
        return;  // nothing parsed: the provider is left out
    }
    // The turn-in file's hash is used because the points below are built from turn-in entries
    // alone.
    const Origin origin{"everythingquests", snapshot.revision.value_or(""), sha_or_empty(snapshot, "turnin")};
    for (const auto& [qid, record] : records) {
        QuestEvidence& e = evidence_of(out, qid);
        e.existence.insert("att");
        e.providers.insert("everythingquests");
        GateFacts& gate = e.gate("att");
        // Values are copied only when present, so a missing one does not erase what the shared
        // "att" gate already holds.
        if (record.name) gate.name = record.name;
        if (record.questLevel) gate.questLevel = record.questLevel;
        if (record.minLevel) gate.minLevel = record.minLevel;
        // A quest without turn-ins has already been recorded as existing, with its gate facts. It
        // just adds no points.
        if (!record.turnin) continue;
        for (const EqTurninPoint& t : *record.turnin) {
            EvidencePoint p = base_point(origin);
            p.entityKind = t.entityType;
            const auto [x, y] = _norm_xy(t.x, t.y);
            p.x = x;
            p.y = y;
            p.approx = true;
            // No mapID is set on these points, so the coordinates cannot be tied to a map and the
            // flag is set without a lookup.
            p.mapUnresolved = true;
            e.end.push_back(std::move(p));
        }
    }
}

void collect_markers(const ProviderSnapshot& snapshot, EvidenceMap& out) {
    const std::string& text = snapshot.text("quests");
    if (text.empty()) return;
    const Origin origin{"markers", snapshot.revision.value_or(""), sha_or_empty(snapshot, "quests")};
    for (const auto& [qid, record] : parse_marker_records(text)) {
        QuestEvidence& e = evidence_of(out, qid);
        e.existence.insert("att");
        e.providers.insert("markers");
        // Runs after everythingquests on the same gate. If that source gave minLevel 10 and this
        // record gives 12, the gate ends at 12; if this record gives none, 10 stays.
        GateFacts& gate = e.gate("att");
        if (record.name) gate.name = record.name;
        if (record.minLevel) gate.minLevel = record.minLevel;
        if (record.faction) gate.faction = record.faction;
        // The waypoint counts as a claim even without a pickup NPC; the point then has a place but
        // no entity. Its map id is taken directly, without the area table, and mapUnresolved keeps
        // its false default.
        EvidencePoint p = base_point(origin);
        if (record.pickupNpc) {
            p.entityKind = "NPC";
            p.entityId = record.pickupNpc;
        }
        p.mapID = record.waypoint.mapID;
        const auto [x, y] = _norm_xy(record.waypoint.x, record.waypoint.y);
        p.x = x;
        p.y = y;
        e.start.push_back(std::move(p));
    }
}

void collect_builds(const ProviderSnapshot& snapshot, const GameDataSnapshot& game, EvidenceMap& out) {
    const std::string& text = snapshot.text("questdata");
    if (text.empty()) return;
    const Origin origin{"wowforever_builds", snapshot.revision.value_or(""), sha_or_empty(snapshot, "questdata")};
    // This source names its zones, so the map comes from the zone-name lookup and not from the
    // area table. A failed lookup keeps the coordinates and sets mapUnresolved.
    const auto point_of = [&](const BuildsPoint& at) {
        EvidencePoint p = base_point(origin);
        p.mapID = game.map_id_for_zone(at.zone);
        const auto [x, y] = _norm_xy(at.x, at.y);
        p.x = x;
        p.y = y;
        p.mapUnresolved = !p.mapID;
        return p;
    };
    for (const auto& [qid, record] : parse_wowforever_builds(text)) {
        QuestEvidence& e = evidence_of(out, qid);
        e.existence.insert("builds");
        e.providers.insert("wowforever_builds");
        GateFacts& gate = e.gate("builds");
        // Unlike the "att" gate, this one is replaced whole, so a field the record does not give
        // ends as none.
        gate = GateFacts{};
        gate.name = record.name;
        gate.questLevel = record.questLevel;
        gate.minLevel = record.minLevel;
        gate.faction = record.faction;
        if (record.startAt) e.start.push_back(point_of(*record.startAt));
        if (record.turnInAt) e.end.push_back(point_of(*record.turnInAt));
    }
}

// Returns null for a value that is not an object, a missing key or a member that is not an object,
// so callers need one check for all three.
const Json* object_member(const Json& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it != value.end() && it->is_object() ? &*it : nullptr;
}

// Accepts JSON numbers, whole or real. A number written as a string gives none.
std::optional<double> number_of(const Json& value, const char* key) {
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::int64_t> int_of(const Json& value, const char* key) {
    const auto it = value.find(key);
    if (it == value.end()) return std::nullopt;
    return int64_from_json(*it, JsonReals::whole);
}

// Strict: a missing key, the number 1 or the string "true" all count as false.
bool true_at(const Json& value, const char* key) {
    const auto it = value.find(key);
    return it != value.end() && it->is_boolean() && it->get<bool>();
}

void collect_sync(const Json& doc, EvidenceMap& out) {
    // A "byQid" object wins over "proposals" when the document has both.
    const Json* proposals = object_member(doc, "byQid");
    if (!proposals) proposals = object_member(doc, "proposals");
    if (!proposals) return;
    std::string revision = "local";
    // A string is taken without its JSON quotes, while any other value that is not null is written
    // as JSON text, so 1700 becomes "1700". Missing or null leaves "local".
    if (const auto it = doc.find("generatedUtc"); it != doc.end() && !it->is_null())
        revision = it->is_string() ? it->get<std::string>() : it->dump();
    const Origin origin{"owner_client", revision, ""};
    // Each pair is the preferred role name and its fallback. The order must match the lists array
    // below, since both are read with the same index.
    const std::pair<const char*, const char*> roles[] = {{"pickup", "start"}, {"turnin", "end"}, {"objective", "objectives"}};
    for (const auto& [key, proposal] : proposals->items()) {
        // Keys that are no quest id are skipped. Keys that read as the same id, such as "12" and
        // "+12", add to one record.
        const auto qid = quest_id_key(key);
        if (!qid) continue;
        QuestEvidence& e = evidence_of(out, *qid);
        e.existence.insert("client");
        e.providers.insert("owner_client");
        Points* lists[] = {&e.start, &e.end, &e.objectives};
        for (std::size_t r = 0; r < 3; ++r) {
            const Json* role = object_member(proposal, roles[r].first);
            // The fallback name is tried only when the first is not an object. A "pickup" object
            // without a candidates array therefore ends the role, even if "start" has one.
            if (!role) role = object_member(proposal, roles[r].second);
            if (!role) continue;
            const auto cands = role->find("candidates");
            if (cands == role->end() || !cands->is_array()) continue;
            for (const Json& c : *cands) {
                if (!c.is_object()) continue;
                const auto x = number_of(c, "x");
                // A candidate needs a numeric x to count as located. A missing y is kept as none,
                // and both values are stored as written, without the percent rule.
                if (!x) continue;
                EvidencePoint p = base_point(origin);
                p.mapID = int_of(c, "mapID");
                p.x = x;
                p.y = number_of(c, "y");
                if (const auto n = c.find("npcName"); n != c.end() && n->is_string()) p.entityName = n->get<std::string>();
                p.approx = true;
                const auto npc = int_of(c, "npc");
                auto object = int_of(c, "objectID");
                if (!object) object = int_of(c, "objectId");
                // A trusted NPC wins over a trusted object. A candidate whose id lacks its trust
                // flag still gives a point, with its place and name but no kind or id.
                if (true_at(c, "npcTrusted") && npc) {
                    p.entityKind = "NPC";
                    p.entityId = npc;
                } else if (true_at(c, "objectTrusted") && object) {
                    p.entityKind = "OBJECT";
                    p.entityId = object;
                }
                lists[r]->push_back(std::move(p));
            }
        }
    }
}

}  // namespace

// Trims, drops one leading plus, then requires nothing but digits after an optional minus. " +42 "
// gives 42, while "12a", "-" and an empty key give none.
std::optional<std::int64_t> quest_id_key(std::string_view key) {
    key = luascan::trim_blanks(key);
    if (!key.empty() && key[0] == '+') key.remove_prefix(1);
    const std::size_t digits = !key.empty() && key[0] == '-' ? 1 : 0;
    if (key.size() == digits) return std::nullopt;
    for (std::size_t i = digits; i < key.size(); ++i)
        if (!luascan::is_digit(key[i])) return std::nullopt;
    return luascan::to_int64(key);
}

std::optional<std::int64_t> _zone_to_uimap(const GameDataSnapshot& game, std::int64_t area) {
    const auto it = game.zones.a2u.find(area);
    if (it == game.zones.a2u.end()) return std::nullopt;
    return it->second;
}

// One value above 1.5 makes both percent, so (45, 0.8) becomes (0.45, 0.008). Fractions slightly
// over 1 are left alone, and so is a percent pair with neither value above 1.5, such as (1.2,
// 0.9).
std::pair<double, double> _norm_xy(double x, double y) {
    if (x > 1.5 || y > 1.5) return {x / 100.0, y / 100.0};
    return {x, y};
}

std::vector<EvidencePoint> _dedupe_points(const std::vector<EvidencePoint>& points) {
    using Key = std::tuple<std::string, std::string, std::int64_t, bool, std::int64_t, bool, double, double, bool>;
    // Optional ids are stored with a has_value flag, so a missing id differs from id 0. Name,
    // revision, file hash and mapUnresolved are not in the key and do not keep two points apart.
    std::set<Key> seen;
    std::vector<EvidencePoint> out;
    // Rounding to whole thousandths makes exact comparison of doubles work: 0.4521 and 0.4524 both
    // give 452, 0.4526 gives 453. A missing coordinate counts as 0.
    const auto milli = [](const std::optional<double>& v) { return v ? std::nearbyint(*v * 1000.0) : 0.0; };
    for (const EvidencePoint& p : points) {
        Key key{p.provider,        p.entityKind.value_or(""), p.entityId.value_or(0), p.entityId.has_value(),
                p.mapID.value_or(0), p.mapID.has_value(),       milli(p.x),            milli(p.y),
                p.approx};
        // The insert succeeds just for the first point with a key, so input order is kept and the
        // earliest point's name and hash survive.
        if (seen.insert(std::move(key)).second) out.push_back(p);
    }
    return out;
}

EvidenceMap collect_evidence(const SourceSnapshots& snapshots, const GameDataSnapshot& game,
                             const std::optional<Json>& sync, const std::set<std::int64_t>& cache_ids) {
    EvidenceMap out;
    static const ProviderSnapshot none;
    // Returns a reference, so no snapshot is copied. A provider that was not loaded gets the
    // shared empty snapshot, which lets its collector run without a special case.
    const auto snapshot = [&](const char* provider) -> const ProviderSnapshot& {
        const auto it = snapshots.find(provider);
        return it == snapshots.end() ? none : it->second;
    };
    collect_questie(snapshot("questiedb"), game, out);
    collect_everythingquests(snapshot("everythingquests"), out);
    collect_markers(snapshot("markers"), out);
    collect_builds(snapshot("wowforever_builds"), game, out);
    if (sync) collect_sync(*sync, out);
    // The cache holds ids alone here, so it proves that a quest exists but adds no points or gate
    // facts. It may create records no other source mentions.
    for (std::int64_t qid : cache_ids) {
        QuestEvidence& e = evidence_of(out, qid);
        e.existence.insert("client");
        e.providers.insert("wdb");
    }
    // Done once, after the last collector. The provider is part of the key, so the same place
    // reported by two providers stays as two points.
    for (auto& [qid, e] : out) {
        e.start = _dedupe_points(e.start);
        e.end = _dedupe_points(e.end);
        e.objectives = _dedupe_points(e.objectives);
    }
    return out;
}

}  // namespace helmdeck::verification
