/*
 * Keeps a JSON store of fallback map points per quest and role, and hands out those that are opted
 * in. A sync loads the old store, rebuilds the records from approved corrections and sync
 * proposals, carries over manual candidates and matching opt-in flags, and writes the file again.
 * A candidate is identified within its quest and role by its origin text, which the rebuild and
 * the opt-in switch both rely on. Reading is tolerant: a malformed candidate is skipped, while a
 * store that cannot be read as a whole is moved aside before a new one is written.
 */
#include "helmdeck/coordfallback/coord_fallback.hpp"
#include "helmdeck/support/json/ordered_json_reader.hpp"

#include <cmath>
#include <map>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"

namespace helmdeck::coordfallback {

namespace fs = std::filesystem;

namespace {

// The largest store read back.
constexpr std::uint64_t MAX_STORE_BYTES = 64ull << 20;

// Gives null both for a non-object and for a missing key, so lookups can be chained without a type
// check at each step. A key holding JSON null still yields a pointer, which the typed readers
// below then reject. The pointer is valid only while the parent value stays unchanged.
template <class J>
const J* member(const J& value, const char* key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// A coordinate: a finite number from 0 to 1 inclusive.
template <class J>
std::optional<double> coordinate(const J* value) {
    if (!value || !value->is_number()) return std::nullopt;
    const double v = value->template get<double>();
    if (!std::isfinite(v) || v < 0.0 || v > 1.0) return std::nullopt;
    return v;
}

// A map or entity id: an integer (or a whole real) above 0.
template <class J>
std::optional<std::int64_t> positive_id(const J* value) {
    if (!value || !value->is_number()) return std::nullopt;
    std::optional<std::int64_t> id;
    // Unsigned is tested first because is_number_integer is also true for unsigned numbers, and a
    // value above the int64 maximum would come out wrong if read as signed.
    if (value->is_number_unsigned()) id = int64_from_unsigned(value->template get<std::uint64_t>());
    else if (value->is_number_integer()) id = value->template get<std::int64_t>();
    else id = int64_from_real(value->template get<double>(), RealFraction::refused);
    if (!id || *id <= 0) return std::nullopt;
    return id;
}

template <class J>
std::optional<std::string> text_of(const J* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->template get<std::string>();
}
// Empty text counts as absent here, so a blank name is stored as null instead of as an empty
// string.
template <class J>
std::optional<std::string> nonempty_text(const J* value) {
    auto t = text_of(value);
    if (t && t->empty()) return std::nullopt;
    return t;
}

// Goes by way of text: the value is written out and parsed again as ordered JSON, which gives an
// independent copy.
OrderedJson to_ordered(const Json& value) { return OrderedJson::parse(value.dump()); }
OrderedJson opt_json(const std::optional<std::string>& v) { return v ? OrderedJson(*v) : OrderedJson(); }
OrderedJson opt_json(const std::optional<std::int64_t>& v) { return v ? OrderedJson(*v) : OrderedJson(); }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Returns the value in ten-thousandths rather than a rounded coordinate, so two results can be
// compared exactly: 0.12341 and 0.12344 both give 1234, while 0.12351 gives 1235.
double four_decimals(double v) { return std::nearbyint(v * 10000.0); }

// The records being built, in insertion order.
class RecordsBuilder {
public:
    // Creates the quest and role levels on first use and appends, so candidates keep the order in
    // which they were added. Nothing is merged: two candidates at the same point both stay.
    void add(const std::string& qid, const std::string& role, OrderedJson candidate) {
        OrderedJson& quest = records_[qid];
        if (!quest.is_object() || !quest.contains("roles")) quest = OrderedJson{{"roles", OrderedJson::object()}};
        OrderedJson& r = quest["roles"][role];
        if (!r.is_object() || !r.contains("candidates")) r = OrderedJson{{"candidates", OrderedJson::array()}};
        r["candidates"].push_back(std::move(candidate));
    }
    // Moves the records out, so the builder is finished after this call.
    OrderedJson take() { return std::move(records_); }

private:
    OrderedJson records_ = OrderedJson::object();
};

// Every candidate of a records map with its quest text and role.
template <class F>
void for_each_candidate(const OrderedJson& records, F&& on_candidate) {
    // Each level is checked and skipped on its own, so one damaged quest or role block does not
    // hide the others.
    if (!records.is_object()) return;
    for (const auto& [qid, quest] : records.items()) {
        const OrderedJson* roles = member(quest, "roles");
        if (!roles || !roles->is_object()) continue;
        for (const auto& [role, block] : roles->items()) {
            const OrderedJson* cands = member(block, "candidates");
            if (!cands || !cands->is_array()) continue;
            for (const OrderedJson& c : *cands)
                if (c.is_object()) on_candidate(qid, role, c);
        }
    }
}

std::string index_key(const std::string& qid, const std::string& role, const std::string& origin) {
    return qid + "|" + role + "|" + origin;
}

// Whether an earlier candidate stands at the same place as the new one.
bool same_point(const OrderedJson& old, const FallbackCandidate& fresh) {
    const auto map = positive_id(member(old, "mapID"));
    const auto x = coordinate(member(old, "x"));
    const auto y = coordinate(member(old, "y"));
    if (!map || !x || !y || *map != fresh.mapID) return false;
    if (four_decimals(*x) != four_decimals(fresh.x) || four_decimals(*y) != four_decimals(fresh.y)) return false;
    // Absent values compare equal here, so two points without an entity match, but a point that
    // has gained or lost its entity counts as a different one.
    return text_of(member(old, "entityKind")) == fresh.entityKind && positive_id(member(old, "entityId")) == fresh.entityId;
}

// Reads just the place and is used for correction sides, objective nodes and sync candidates
// alike. Map and both coordinates must be valid or there is no candidate, since half a point
// cannot be shown on a map. The callers fill in entity, origin and flags.
std::optional<FallbackCandidate> correction_candidate(const Json& side) {
    const auto map = positive_id(member(side, "mapID"));
    const auto x = coordinate(member(side, "x"));
    const auto y = coordinate(member(side, "y"));
    if (!map || !x || !y) return std::nullopt;
    FallbackCandidate c;
    c.mapID = *map;
    c.x = *x;
    c.y = *y;
    return c;
}

// Unknown values are written as null so that the keys are present in each record; an empty source
// URL is treated as unknown.
OrderedJson correction_provenance(const QuestCorrection& record) {
    OrderedJson p = OrderedJson::object();
    p["kind"] = "correction";
    p["rev"] = record.rev();
    p["approvedUtc"] = opt_json(record.approved_utc());
    p["by"] = opt_json(record.by());
    const std::string url = record.source_url();
    p["sourceUrl"] = url.empty() ? OrderedJson() : OrderedJson(url);
    return p;
}

// Only approved corrections with a quest id contribute. Their candidates enter already opted in,
// and each carries the provenance that opted_points later uses to choose the provider.
void add_corrections(const std::vector<QuestCorrection>& corrections, RecordsBuilder& out) {
    for (const QuestCorrection& record : corrections) {
        if (!record.json().is_object() || record.status() != "APPROVED") continue;
        const auto qid = record.qid();
        if (!qid) continue;
        const std::string key = std::to_string(*qid);
        const OrderedJson provenance = correction_provenance(record);
        // The two sides are judged separately, so a correction that places only the turn-in yields
        // an END candidate and no START one.
        for (const char* role : {"START", "END"}) {
            const Json& side = std::string_view(role) == "START" ? record.pickup() : record.turnin();
            auto c = correction_candidate(side);
            if (!c) continue;
            const auto kind = text_of(member(side, "entityType"));
            // An unrecognised entity type leaves the kind empty but does not discard the point,
            // because the place is usable without it.
            if (kind && (*kind == "NPC" || *kind == "OBJECT" || *kind == "ITEM")) c->entityKind = kind;
            c->entityId = positive_id(member(side, "entityId"));
            c->entityName = nonempty_text(member(side, "name"));
            c->origin = std::string("correction:") + correction_side(role);
            c->optIn = true;
            c->extra["provenance"] = provenance;
            out.add(key, role, c->to_json());
        }
        const std::vector<Json> nodes = record.objectives();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            auto c = correction_candidate(nodes[i]);
            if (!c) continue;
            c->entityName = nonempty_text(member(nodes[i], "desc"));
            // The number is the node's position in the correction, counting nodes without a valid
            // point. If node 0 has no coordinates, node 1 is still "correction:objective:1".
            c->origin = "correction:objective:" + std::to_string(i);
            c->optIn = true;
            c->extra["provenance"] = provenance;
            out.add(key, "OBJECTIVE", c->to_json());
        }
    }
}

// The proposals by quest id text, and the sync time (none for the loader's map).
struct SyncProposals {
    std::vector<std::pair<std::int64_t, Json>> proposals;
    std::optional<std::string> sync_utc;
};

// Brings both input forms to one list of quest id and JSON proposal, so add_sync needs a single
// reading path. In a document "byQid" wins over "proposals"; if neither is an object the result is
// empty, without a sync time. Keys that do not parse as a quest id are dropped.
SyncProposals sync_proposals(const SyncData& sync) {
    SyncProposals out;
    if (const auto* doc = std::get_if<Json>(&sync)) {
        const Json* proposals = member(*doc, "byQid");
        if (!proposals || !proposals->is_object()) proposals = member(*doc, "proposals");
        if (!proposals || !proposals->is_object()) return out;
        out.sync_utc = text_of(member(*doc, "generatedUtc"));
        for (const auto& [key, proposal] : proposals->items())
            if (const auto qid = verification::quest_id_key(key)) out.proposals.emplace_back(*qid, proposal);
    } else if (const auto* map = std::get_if<LocationProposals>(&sync)) {
        for (const auto& [qid, proposal] : *map) out.proposals.emplace_back(qid, Json::parse(proposal_json(proposal).dump()));
    }
    return out;
}

OrderedJson list_or_empty(const Json* value) {
    return value && value->is_array() ? to_ordered(*value) : OrderedJson::array();
}

// Turns proposal candidates into fallback candidates for each role. The existing index is
// consulted only to restore an opt-in flag; places, entities and evidence come from the new data.
void add_sync(const SyncData& sync, const std::map<std::string, const OrderedJson*>& existing, RecordsBuilder& out) {
    const SyncProposals proposals = sync_proposals(sync);
    for (const auto& [qid, proposal] : proposals.proposals) {
        const std::string key = std::to_string(qid);
        for (const char* role : ROLES) {
            const char* record_key = role_sync_key(role);
            const Json* block = member(proposal, record_key);
            const Json* cands = block ? member(*block, "candidates") : nullptr;
            if (!cands || !cands->is_array()) continue;
            for (std::size_t i = 0; i < cands->size(); ++i) {
                const Json& s = (*cands)[i];
                auto c = correction_candidate(s);
                if (!c) continue;
                const Json* trusted_npc = member(s, "npcTrusted");
                const Json* trusted_object = member(s, "objectTrusted");
                // Both spellings of the object id are accepted, with "objectID" taking precedence
                // when it holds a valid id.
                auto object = positive_id(member(s, "objectID"));
                if (!object) object = positive_id(member(s, "objectId"));
                // An entity is attached only when its trust flag is the boolean true and its id is
                // valid. An NPC wins when both qualify, and when neither does the point is kept
                // without an entity.
                if (trusted_npc && trusted_npc->is_boolean() && trusted_npc->get<bool>() && positive_id(member(s, "npc"))) {
                    c->entityKind = "NPC";
                    c->entityId = positive_id(member(s, "npc"));
                    c->entityName = text_of(member(s, "npcName"));
                } else if (trusted_object && trusted_object->is_boolean() && trusted_object->get<bool>() && object) {
                    c->entityKind = "OBJECT";
                    c->entityId = object;
                }
                c->approx = true;
                c->origin = std::string("sync:") + record_key + ":" + std::to_string(i);
                // The origin holds only a list position, and a new sync may put another place
                // there. The old opt-in is therefore carried over only if the point and entity
                // also match; otherwise a choice made for one place would pass to whatever now
                // stands at, say, "sync:pickup:0". Without a match the flag keeps its initial
                // value.
                if (const auto it = existing.find(index_key(key, role, c->origin));
                    it != existing.end() && same_point(*it->second, *c)) {
                    const OrderedJson* flag = member(*it->second, "optIn");
                    c->optIn = flag && flag->is_boolean() && flag->get<bool>();
                }
                // The evidence fields are copied for the reader of the store without being
                // interpreted, and a missing value is written as null.
                const Json* confidence = member(s, "confidence");
                c->extra["confidence"] = confidence ? to_ordered(*confidence) : OrderedJson();
                const Json* events = member(s, "events");
                c->extra["events"] = events ? to_ordered(*events) : OrderedJson();
                const Json* sessions = member(s, "sessions");
                c->extra["sessions"] = sessions ? to_ordered(*sessions) : OrderedJson();
                c->extra["observedTargets"] = list_or_empty(member(s, "observedTargets"));
                OrderedJson provenance = OrderedJson::object();
                provenance["kind"] = "wowsync";
                provenance["syncUtc"] = opt_json(proposals.sync_utc);
                provenance["firstUtc"] = opt_json(text_of(member(s, "firstUtc")));
                provenance["lastUtc"] = opt_json(text_of(member(s, "lastUtc")));
                provenance["builds"] = list_or_empty(member(s, "builds"));
                c->extra["provenance"] = std::move(provenance);
                out.add(key, role, c->to_json());
            }
        }
    }
}

}  // namespace

fs::path fallback_path(const fs::path& staging_dir) { return staging_dir / FALLBACK_FILE; }

// Any role other than START and END maps to "objective", so the result is never null and can be
// used directly as a key and in an origin.
const char* role_sync_key(std::string_view role) {
    if (role == "START") return "pickup";
    if (role == "END") return "turnin";
    return "objective";
}

// Unlike role_sync_key this returns null for other roles. add_corrections appends the result to a
// string, which null would break, so it calls this with START and END only.
const char* correction_side(std::string_view role) {
    if (role == "START") return "pickup";
    if (role == "END") return "turnin";
    return nullptr;
}

OrderedJson FallbackCandidate::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["mapID"] = mapID;
    out["x"] = x;
    out["y"] = y;
    out["entityKind"] = opt_json(entityKind);
    out["entityId"] = opt_json(entityId);
    out["entityName"] = opt_json(entityName);
    out["approx"] = approx;
    out["objectiveIndex"] = nullptr;
    out["origin"] = origin;
    out["optIn"] = optIn;
    // Extras are written last, so an extra that used the name of a fixed field would replace that
    // field's value.
    for (const auto& [key, value] : extra.items()) out[key] = value;
    return out;
}

// Three outcomes are kept apart: a missing file gives neither presence nor error, a file that
// cannot be used gives an error, and a good one is marked present. sync_to_file depends on this to
// tell a first run from a store it must move aside.
FallbackStore load(const fs::path& path) {
    FallbackStore store;
    std::error_code ec;
    if (!fs::exists(path, ec)) return store;
    std::string text;
    try {
        text = read_file(path, MAX_STORE_BYTES);
    } catch (const IoError&) {
        store.error = "unreadable";
        return store;
    }
    // A UTF-8 byte order mark is dropped first, because it is not part of the JSON text and a hand
    // editor may have added one.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.erase(0, 3);
    // The bounded reader acts as a check only, and its result is discarded. The ordered parser
    // sees the text only after it has been accepted here, and supplies the document with its key
    // order kept.
    if (!read_json_bounded(text)) {
        store.error = "unreadable";
        return store;
    }
    const OrderedJson doc = parse_ordered_json(text);
    const OrderedJson* format = member(doc, "formatVersion");
    if (!format || !format->is_string() || format->get<std::string>() != FORMAT) {
        store.error = std::string("formatVersion != ") + FORMAT;
        return store;
    }
    store.present = true;
    // Missing or malformed records do not make the store an error; it counts as present and the
    // records keep their initial value.
    if (const OrderedJson* records = member(doc, "records"); records && records->is_object()) store.records = *records;
    store.generatedUtc = text_of(member(doc, "generatedUtc"));
    return store;
}

// Rebuilds the whole map instead of patching the old one, so a correction or sync candidate that
// has left its source also leaves the store. Candidates of a role follow the order corrections,
// sync, manual. A null corrections list contributes none.
OrderedJson build_records(const std::vector<QuestCorrection>* corrections, const SyncData& sync,
                          const OrderedJson* existing) {
    std::map<std::string, const OrderedJson*> index;
    if (existing)
        for_each_candidate(*existing, [&](const std::string& qid, const std::string& role, const OrderedJson& c) {
            // The index holds pointers into the existing records, which must stay unchanged until
            // add_sync is done. If an origin occurs twice in a role, emplace keeps the first one.
            if (const auto origin = text_of(member(c, "origin"))) index.emplace(index_key(qid, role, *origin), &c);
        });
    RecordsBuilder out;
    if (corrections) add_corrections(*corrections, out);
    add_sync(sync, index, out);
    if (existing)
        for_each_candidate(*existing, [&](const std::string& qid, const std::string& role, const OrderedJson& c) {
            const auto origin = text_of(member(c, "origin"));
            // Manual candidates have no source to be rebuilt from, so they are copied over whole,
            // with their flags and any additional fields.
            if (origin && starts_with(*origin, "manual:")) out.add(qid, role, c);
        });
    return out.take();
}

fs::path save_records(const OrderedJson& records, const fs::path& path, const std::function<stamps::TimePoint()>& clock) {
    OrderedJson doc = OrderedJson::object();
    doc["formatVersion"] = FORMAT;
    doc["generatedUtc"] = stamps::iso_utc((clock ? clock : stamps::now)());
    doc["records"] = records;
    // The atomic write keeps a failure halfway from leaving a truncated store behind.
    write_file_atomic(path, pretty_json(doc, 1));
    return path;
}

SyncResult sync_to_file(const std::vector<QuestCorrection>* corrections, const SyncData& sync, const fs::path& path,
                        const std::function<stamps::TimePoint()>& clock) {
    SyncResult result;
    const FallbackStore previous = load(path);
    // The unusable file is renamed before anything is written, and a failed rename throws, so its
    // content is not overwritten. The rebuild then starts without old records: manual candidates
    // and opt-in choices remain only in the file moved aside.
    if (previous.error) {
        const fs::path aside = unique_sibling(path, ".corrupt");
        std::error_code ec;
        fs::rename(path, aside, ec);
        if (ec) throw IoError("cannot move " + path.string() + " aside: " + ec.message());
        result.moved_aside = aside.string();
    }
    result.records = build_records(corrections, sync, previous.present ? &previous.records : nullptr);
    result.path = save_records(result.records, path, clock).string();
    return result;
}

// Changes the records in memory only; the caller has to save them. It returns false when the
// quest, role or origin is not found.
bool opt_in(OrderedJson& records, std::int64_t qid, std::string_view role, std::string_view origin, bool on,
            const std::function<stamps::TimePoint()>& clock) {
    const std::string key = std::to_string(qid);
    // The contains checks must come before the square brackets, which on a mutable object would
    // insert a missing key and so alter the records on a failed lookup.
    if (!records.is_object() || !records.contains(key)) return false;
    OrderedJson& quest = records[key];
    if (!quest.is_object() || !quest.contains("roles") || !quest["roles"].is_object()) return false;
    OrderedJson& roles = quest["roles"];
    const std::string role_name(role);
    if (!roles.contains(role_name) || !roles[role_name].is_object()) return false;
    OrderedJson& block = roles[role_name];
    if (!block.contains("candidates") || !block["candidates"].is_array()) return false;
    for (OrderedJson& c : block["candidates"]) {
        if (!c.is_object() || text_of(member(c, "origin")) != std::string(origin)) continue;
        c["optIn"] = on;
        // Switching off writes null over the earlier time, so the stamp is present only while the
        // choice is on. The first candidate with the origin is changed and the search ends there.
        c["optInUtc"] = on ? OrderedJson(stamps::iso_utc((clock ? clock : stamps::now)())) : OrderedJson();
        return true;
    }
    return false;
}

OrderedJson ExportPoint::to_json() const {
    OrderedJson out = OrderedJson::object();
    out["uiMapID"] = uiMapID;
    out["x"] = x;
    out["y"] = y;
    out["entityKind"] = opt_json(entityKind);
    out["entityId"] = opt_json(entityId);
    out["entityName"] = opt_json(entityName);
    out["approx"] = approx;
    out["objectiveIndex"] = objectiveIndex;
    out["provider"] = provider;
    out["family"] = family;
    out["revision"] = revision;
    out["fileSha"] = fileSha;
    out["provenance"] = provenance;
    out["fallbackOrigin"] = fallbackOrigin;
    out["fallback"] = fallback;
    return out;
}

// Gathers the export points of one quest and role in stored order. Values are checked again
// although the builder checked them, since the records may come from an edited file.
std::vector<ExportPoint> opted_points(const OrderedJson& records, std::int64_t qid, std::string_view role) {
    std::vector<ExportPoint> out;
    const OrderedJson* quest = member(records, std::to_string(qid).c_str());
    const OrderedJson* roles = quest ? member(*quest, "roles") : nullptr;
    const OrderedJson* block = roles ? member(*roles, std::string(role).c_str()) : nullptr;
    const OrderedJson* cands = block ? member(*block, "candidates") : nullptr;
    if (!cands || !cands->is_array()) return out;
    for (const OrderedJson& c : *cands) {
        const OrderedJson* flag = member(c, "optIn");
        // Only the boolean true opts a point in; a missing flag, the number 1 or the text "true"
        // does not.
        if (!flag || !flag->is_boolean() || !flag->get<bool>()) continue;
        const auto map = positive_id(member(c, "mapID"));
        const auto x = coordinate(member(c, "x"));
        const auto y = coordinate(member(c, "y"));
        if (!map || !x || !y) continue;  // a hand-edited point off the map is never exported
        ExportPoint p;
        p.uiMapID = *map;
        p.x = *x;
        p.y = *y;
        p.entityKind = text_of(member(c, "entityKind"));
        p.entityId = positive_id(member(c, "entityId"));
        p.entityName = text_of(member(c, "entityName"));
        const OrderedJson* approx = member(c, "approx");
        p.approx = approx && approx->is_boolean() && approx->get<bool>();
        if (const OrderedJson* index = member(c, "objectiveIndex")) p.objectiveIndex = *index;
        const OrderedJson* provenance = member(c, "provenance");
        p.provenance = provenance ? *provenance : OrderedJson();
        // The provenance kind decides provider and family. A candidate without provenance or with
        // another kind, as a manual one may be, takes the last branch.
        const auto kind = provenance ? text_of(member(*provenance, "kind")) : std::nullopt;
        if (kind == "correction") {
            p.provider = "user_corrections";
            p.family = "user_optin";
        } else if (kind == "wowsync") {
            p.provider = "owner_client";
            p.family = "client";
        } else {
            p.provider = "coord_fallback";
            p.family = "user_optin";
        }
        // The revision is the sync time if there is one, else the approval time, else "optin". A
        // correction has no syncUtc, so it is labelled with its approvedUtc.
        auto revision = provenance ? text_of(member(*provenance, "syncUtc")) : std::nullopt;
        if (!revision && provenance) revision = text_of(member(*provenance, "approvedUtc"));
        p.revision = revision.value_or("optin");
        p.fallbackOrigin = text_of(member(c, "origin")).value_or("");
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace helmdeck::coordfallback
