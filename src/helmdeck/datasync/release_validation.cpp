/*
 * Checks a release and collects its faults as texts of the form "scope:code", going on after a
 * fault wherever the rest can still be read. validate_release tests the outer members, runs
 * validate_record on each entry, then links the records by their prerequisites and searches that
 * graph for cycles. Codes appear in the order in which the checks run. record_legal_for stands
 * apart: it validates nothing and answers whether a race, class and faction fit a record.
 */
#include "helmdeck/datasync/release_validation.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/json/json_members.hpp"

namespace helmdeck {

namespace {

// Cycles reported by one validation at most: a release whose every record
// names the first one as prerequisite would otherwise report as many
// cycles as records, each as long as the chain.
constexpr std::size_t MAX_CYCLE_CODES = 100;

// The comparison is exact, case included. The empty text passes only where the table lists it, as
// ENTITY_TYPES and FACTIONS do, so an empty confidence or conflict is refused.
template <std::size_t N>
bool in_vocabulary(const std::array<std::string_view, N>& words, const Json& value) {
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return std::find(words.begin(), words.end(), text) != words.end();
}


// Meant for integers: signed and unsigned values of one number give the same decimal text, which
// lets validate_release use it as a key.
std::string integer_text(const Json& value) { return value.dump(); }

bool is_known_map(std::uint64_t map_id, const KnownMaps* known) {
    if (known == nullptr) return true;
    // Beyond this limit the cast below could not hold the id, so it counts as unknown. Without a
    // list of maps any id passes.
    if (map_id > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return false;
    return known->count(static_cast<long long>(map_id)) > 0;
}

// Collects the codes of one record. It keeps only a pointer and a reference, so the map list and
// the code vector must outlive it; its methods append to that vector and return nothing.
class RecordChecker {
public:
    RecordChecker(const KnownMaps* known, std::vector<std::string>& codes) : known_(known), codes_(codes) {}

    void add(const std::string& scope, const std::string& code) { codes_.push_back(scope + ":" + code); }

    // mapID's codes of a point: not a positive integer, or not a known map.
    void map_codes(const std::string& scope, const Json* map_id) {
        const auto id = map_id ? positive_integer(*map_id) : std::nullopt;
        // A missing mapID and one that is not a positive integer give the same code.
        if (!id) {
            add(scope, "ERR_NO_MAP");
        } else if (!is_known_map(*id, known_)) {
            add(scope, "ERR_UNKNOWN_MAP:" + integer_text(*map_id));
        }
    }

    // A point with half a pair, or with a coordinate that is no number, gets one code and its map
    // is not looked at. Once both are numbers the map is checked even if they are out of range, so
    // one point can get two codes.
    void point(const std::string& scope, const Json& node) {
        const Json* x = present_member(node, "x");
        const Json* y = present_member(node, "y");
        const Json* map_id = present_member(node, "mapID");
        // True when exactly one of the two is absent.
        if ((x == nullptr) != (y == nullptr)) {
            add(scope, "ERR_COORDS_PARTIAL");
            return;
        }
        if (x == nullptr) {
            // No coordinates: the point may still name its map.
            if (map_id) map_codes(scope, map_id);
            return;
        }
        if (!is_number(*x) || !is_number(*y)) {
            add(scope, "ERR_COORDS_PARTIAL");
            return;
        }
        const double xv = x->get<double>();
        const double yv = y->get<double>();
        // Zero itself is outside the range and 1 is inside. NaN fails both comparisons and so
        // counts as out of range.
        const auto in_range = [](double v) { return v > 0.0 && v <= 1.0; };
        // Asked before the range, which (0, 0) would fail too: (0, 0) gives ERR_COORDS_ZERO, while
        // (0, 0.5) gives ERR_COORDS_RANGE.
        if (xv == 0.0 && yv == 0.0) {
            add(scope, "ERR_COORDS_ZERO");
        } else if (!in_range(xv) || !in_range(yv)) {
            add(scope, "ERR_COORDS_RANGE");
        }
        // With coordinates the map is mandatory, so an absent mapID is reported here, unlike in
        // the branch without coordinates.
        map_codes(scope, map_id);
    }

    void endpoint(const std::string& scope, const Json* side) {
        if (side == nullptr) return;
        if (!side->is_object()) {
            add(scope, "ERR_TYPE");
            return;
        }
        const Json* type = present_member(*side, "entityType");
        // Null, missing and "" all mean that no entity is named. A type that is not text counts as
        // given: 5 without an id gives both ERR_BAD_ENTITY_TYPE and ERR_ENTITY_NO_ID.
        const bool type_empty = type == nullptr || (type->is_string() && type->get_ref<const std::string&>().empty());
        if (!type_empty && !in_vocabulary(ENTITY_TYPES, *type)) add(scope, "ERR_BAD_ENTITY_TYPE");
        const Json* entity_id = present_member(*side, "entityId");
        if (entity_id && !positive_integer(*entity_id)) add(scope, "ERR_BAD_ENTITY_ID");
        // The reverse is allowed: an id without a type gets no code.
        if (!type_empty && entity_id == nullptr) add(scope, "ERR_ENTITY_NO_ID");
        const Json* name = present_member(*side, "name");
        if (name && !name->is_string()) add(scope, "ERR_NAME_TYPE");
        point(scope, *side);
    }

    void objectives(const Json* list) {
        if (list == nullptr) return;
        if (!list->is_array()) {
            add("record", "ERR_BAD_OBJECTIVES");
            return;
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& node = (*list)[i];
            // The index counts from 0, so a bad description in the second objective reads
            // "objective[1]:ERR_DESC_TYPE". A list of the wrong kind has no index and is reported
            // under "record".
            const std::string scope = "objective[" + std::to_string(i) + "]";
            if (!node.is_object()) {
                add(scope, "ERR_TYPE");
                continue;
            }
            const Json* desc = present_member(node, "desc");
            if (desc && !desc->is_string()) add(scope, "ERR_DESC_TYPE");
            point(scope, node);
        }
    }

    void prereqs(const Json* list, const Json* qid) {
        if (list == nullptr) return;
        if (!list->is_array()) {
            add("record", "ERR_BAD_PREREQS");
            return;
        }
        std::unordered_set<std::uint64_t> seen;
        // Empty when the record's own qid is unusable; the self test is then skipped.
        const auto own = qid ? positive_integer(*qid) : std::nullopt;
        // Each entry gets at most one code, from the first test that it fails. For quest 7 the
        // list [7, 7, 3, 3, 0] gives ERR_PREREQ_SELF twice, since self entries are not put into
        // `seen`, then nothing for the first 3, ERR_PREREQ_DUP for the second and ERR_BAD_PREREQ
        // for 0.
        for (const Json& entry : *list) {
            const auto id = positive_integer(entry);
            if (!id) {
                add("record", "ERR_BAD_PREREQ");
            } else if (own && *id == *own) {
                add("record", "ERR_PREREQ_SELF");
            } else if (!seen.insert(*id).second) {
                add("record", "ERR_PREREQ_DUP");
            }
        }
    }

private:
    const KnownMaps* known_;
    std::vector<std::string>& codes_;
};

bool mask_ok(const Json* mask, Mask allowed) {
    if (mask == nullptr) return true;
    // Any bit outside `allowed` refuses the mask: with bits 0101 allowed, 0110 leaves 0010 and
    // fails. Mask 0 passes.
    if (mask->is_number_unsigned()) return (mask->get<std::uint64_t>() & ~allowed) == 0;
    if (mask->is_number_integer()) {
        const auto v = mask->get<std::int64_t>();
        // The sign is tested first because the cast would turn a negative number into a mask with
        // its high bits set.
        return v >= 0 && (static_cast<std::uint64_t>(v) & ~allowed) == 0;
    }
    return false;
}

bool level_ok(const Json* level) {
    if (level == nullptr) return true;
    // A present level must lie in 1 to MAX_LEVEL. Level 0 is refused; an unknown level has to be
    // null or missing.
    const auto v = positive_integer(*level);
    return v && *v <= static_cast<std::uint64_t>(MAX_LEVEL);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Four digits, "-", two digits, "-", two digits, "T" or a blank, two
// digits, ":" and two digits; anything may follow.
bool begins_with_iso_time(const std::string& text) {
    // In the pattern "d" stands for a digit and "T" for the separator; other characters match
    // themselves. Only the form is compared, not whether month or hour lie in range.
    static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd";
    if (text.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = text[i];
        switch (pattern[i]) {
            case 'd': if (!is_ascii_digit(c)) return false; break;
            case 'T': if (c != 'T' && c != ' ') return false; break;
            default: if (c != pattern[i]) return false;
        }
    }
    return true;
}

bool has_non_blank(const std::string& text) {
    // An empty text gives false, because any_of finds nothing in an empty range. The fixed list of
    // blanks keeps the answer independent of the locale.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    });
}

// The kept records of a release as a graph: a node per record, an edge per
// prerequisite entry that names another kept record.
struct PrereqGraph {
    // Both vectors share one index, and edge targets are indices into them, so `edges` must have
    // as many entries as `ids` before the walk starts.
    std::vector<std::string> ids;               // decimal qid per node
    std::vector<std::vector<std::size_t>> edges;
};

// Depth-first walk with an explicit stack (long chains must not exhaust
// the call stack); an edge back onto the current path reports the cycle.
std::vector<std::string> prerequisite_cycles(const PrereqGraph& graph) {
    // ON_PATH marks the nodes now on the stack. A FINISHED node is not entered again, which keeps
    // the walk linear in nodes and edges but also means that one code is given per edge back onto
    // the path, not per possible cycle.
    enum Mark : unsigned char { UNVISITED, ON_PATH, FINISHED };
    const std::size_t n = graph.ids.size();
    std::vector<Mark> mark(n, UNVISITED);
    // Position of a node on the stack, meaningful only while the node is ON_PATH.
    std::vector<std::size_t> path_pos(n, 0);
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next edge
    std::vector<std::string> cycles;
    for (std::size_t start = 0; start < n && cycles.size() < MAX_CYCLE_CODES; ++start) {
        if (mark[start] != UNVISITED) continue;
        mark[start] = ON_PATH;
        path_pos[start] = 0;
        stack.emplace_back(start, 0);
        // The limit is tested here as well, since a single start can reach many cycles.
        while (!stack.empty() && cycles.size() < MAX_CYCLE_CODES) {
            // These are references into the stack's last element and become invalid with pop_back
            // or emplace_back, so `target` is copied out and `next` advanced before anything is
            // pushed.
            auto& [node, next] = stack.back();
            if (next == graph.edges[node].size()) {
                mark[node] = FINISHED;
                stack.pop_back();
                continue;
            }
            const std::size_t target = graph.edges[node][next++];
            if (mark[target] == ON_PATH) {
                std::string code = "record:ERR_PREREQ_CYCLE:";
                // The path is cut at the target, so nodes leading up to the cycle stay out. On the
                // path 5, 8, 9 an edge from 9 to 8 finds position 1 and gives "8>9>8".
                for (std::size_t i = path_pos[target]; i < stack.size(); ++i) {
                    code += graph.ids[stack[i].first];
                    code += '>';
                }
                code += graph.ids[target];
                cycles.push_back(std::move(code));
            } else if (mark[target] == UNVISITED) {
                mark[target] = ON_PATH;
                // The size before the push is the position the node is about to take.
                path_pos[target] = stack.size();
                stack.emplace_back(target, 0);
            }
        }
        stack.clear();
    }
    return cycles;
}

}  // namespace

std::vector<std::string> validate_record(const Json& record, const KnownMaps* known_maps) {
    std::vector<std::string> codes;
    // Nothing else can be read from a value that is not an object, so this is its only code.
    if (!record.is_object()) return {"record:ERR_TYPE"};
    RecordChecker check(known_maps, codes);

    const Json* qid = present_member(record, "qid");
    if (!qid || !positive_integer(*qid)) check.add("record", "ERR_BAD_QID");

    const Json* name = present_member(record, "name");
    if (name && !name->is_string()) check.add("record", "ERR_NAME_TYPE");

    const Json& faction = member_or_null(record, "faction");
    // False counts as an empty faction alongside null, while true and 0 are refused. The empty
    // text passes through the vocabulary.
    const bool faction_empty = faction.is_null() || (faction.is_boolean() && !faction.get<bool>());
    if (!faction_empty && !in_vocabulary(FACTIONS, faction)) check.add("record", "ERR_BAD_FACTION");

    if (!mask_ok(present_member(record, "raceMask"), allowed_race_bits())) check.add("record", "ERR_BAD_RACEMASK");
    if (!mask_ok(present_member(record, "classMask"), allowed_class_bits())) check.add("record", "ERR_BAD_CLASSMASK");

    if (!level_ok(present_member(record, "minLevel"))) check.add("record", "ERR_BAD_MINLEVEL");
    if (!level_ok(present_member(record, "questLevel"))) check.add("record", "ERR_BAD_QUESTLEVEL");

    check.prereqs(present_member(record, "prereqs"), qid);
    check.endpoint("pickup", present_member(record, "pickup"));
    check.endpoint("turnin", present_member(record, "turnin"));
    check.objectives(present_member(record, "objectives"));

    const Json& source = member_or_null(record, "source");
    // A source is mandatory: null, missing, another kind and a text of blanks all give the same
    // code.
    if (!source.is_string() || !has_non_blank(source.get_ref<const std::string&>())) check.add("record", "ERR_NO_SOURCE");

    const Json* source_url = present_member(record, "sourceUrl");
    if (source_url && !source_url->is_string()) check.add("record", "ERR_SOURCEURL_TYPE");
    const Json* evidence_utc = present_member(record, "evidenceUtc");
    if (evidence_utc && !evidence_utc->is_string()) check.add("record", "ERR_EVIDENCEUTC_TYPE");
    if (evidence_utc && evidence_utc->is_string()) {
        const auto& text = evidence_utc->get_ref<const std::string&>();
        // An empty text means no evidence time is given and is accepted.
        if (!text.empty() && !begins_with_iso_time(text)) check.add("record", "ERR_BAD_EVIDENCEUTC");
    }

    // An absent member reads as null, which is in no vocabulary, so confidence and conflict are
    // mandatory, unlike faction.
    if (!in_vocabulary(CONFIDENCE, member_or_null(record, "confidence"))) check.add("record", "ERR_BAD_CONFIDENCE");
    if (!in_vocabulary(CONFLICT, member_or_null(record, "conflict"))) check.add("record", "ERR_BAD_CONFLICT");

    const Json* revision = present_member(record, "revision");
    if (!revision || !positive_integer(*revision)) check.add("record", "ERR_BAD_REVISION");
    return codes;
}

ReleaseValidation validate_release(const Json& release, const KnownMaps* known_maps) {
    ReleaseValidation out;
    if (!release.is_object()) {
        // The counts stay unset on this path, so to_json gives an empty "counts" object.
        out.errors.push_back("release:ERR_TYPE");
        return out;
    }
    const Json& kind = member_or_null(release, "kind");
    if (!kind.is_string() || kind.get_ref<const std::string&>() != RELEASE_KIND) out.errors.push_back("release:ERR_KIND");
    const Json& schema = member_or_null(release, "schemaVersion");
    // The integer test is needed besides the comparison, because nlohmann compares numbers across
    // kinds and 1.0 would equal 1.
    if (!is_integer(schema) || schema != SCHEMA_VERSION) out.errors.push_back("release:ERR_SCHEMA");
    if (!db_version_key(member_or_null(release, "dbVersion"))) out.errors.push_back("release:ERR_DBVERSION");
    static const Json no_records = Json::array();  // an immutable constant
    const Json* records = &member_or_null(release, "records");
    if (!records->is_array()) {
        out.errors.push_back("release:ERR_RECORDS");
        // Pointing at an empty list lets the rest run unchanged and report 0 records.
        records = &no_records;
    }

    PrereqGraph graph;
    std::unordered_map<std::string, std::size_t> node_of;  // kept qid -> node
    std::vector<const Json*> kept;
    std::unordered_map<std::string, std::size_t> error_slot;  // key -> index in record_errors
    for (std::size_t i = 0; i < records->size(); ++i) {
        const Json& record = (*records)[i];
        std::vector<std::string> codes = validate_record(record, known_maps);
        const Json* qid = present_member(record, "qid");
        const bool integer_qid = qid && is_integer(*qid);
        // Records without an integer qid are filed under their position in the list, counted from
        // 0.
        std::string key = integer_qid ? integer_text(*qid) : std::to_string(i);
        if (integer_qid) {
            // The first record of a qid is the graph's node for it. Later ones get ERR_DUP_QID and
            // their prerequisites add no edges.
            if (node_of.count(key)) {
                codes.push_back("record:ERR_DUP_QID");
            } else {
                node_of.emplace(key, graph.ids.size());
                graph.ids.push_back(key);
                kept.push_back(&record);
            }
        }
        if (codes.empty()) continue;
        if (const auto it = error_slot.find(key); it != error_slot.end()) {
            // The later codes replace the earlier ones but keep their place. A repeated qid always
            // gets here with at least ERR_DUP_QID, so the last record's codes are the ones that
            // stay.
            out.record_errors[it->second].second = std::move(codes);
        } else {
            // The slot must be noted before the append: the size is then the index of the new
            // entry, and `key` has not been moved away yet.
            error_slot.emplace(key, out.record_errors.size());
            out.record_errors.emplace_back(std::move(key), std::move(codes));
        }
    }

    // Edges wait until all nodes are known, because a prerequisite may name a record further down
    // the list.
    graph.edges.resize(kept.size());
    for (std::size_t n = 0; n < kept.size(); ++n) {
        const Json* prereqs = present_member(*kept[n], "prereqs");
        if (!prereqs || !prereqs->is_array()) continue;
        for (const Json& entry : *prereqs) {
            if (!is_integer(entry)) continue;
            // A prerequisite that the release does not contain adds no edge and no code. A self
            // entry does add one, so quest 7 naming itself is also reported as the cycle "7>7".
            if (const auto it = node_of.find(integer_text(entry)); it != node_of.end())
                graph.edges[n].push_back(it->second);
        }
    }
    // Cycles involve several records, so they go into the release's errors although their text
    // begins with "record:".
    for (auto& code : prerequisite_cycles(graph)) out.errors.push_back(std::move(code));

    out.records = records->size();
    // Counts keys rather than list entries: two faulty records of one qid count once, and cycles
    // are not included.
    out.bad_records = out.record_errors.size();
    return out;
}

OrderedJson ReleaseValidation::to_json() const {
    OrderedJson by_record = OrderedJson::object();
    for (const auto& [key, codes] : record_errors) append_member(by_record, key, OrderedJson(codes));
    OrderedJson counts = OrderedJson::object();
    // An unset count is left out rather than written as 0.
    if (records) counts["records"] = *records;
    if (bad_records) counts["badRecords"] = *bad_records;
    return OrderedJson{{"errors", errors}, {"warnings", warnings}, {"recordErrors", by_record}, {"counts", counts}};
}

bool record_legal_for(const Json& record, std::string_view race, std::string_view cls,
                      std::optional<std::string_view> faction) {
    // Without a faction this test is skipped. A record whose faction is empty, "Both" or no text
    // fits either side.
    if (faction) {
        const Json& own = member_or_null(record, "faction");
        const std::string text = own.is_string() ? own.get<std::string>() : "";
        if (!text.empty() && text != "Both" && text != *faction) return false;
    }
    const auto mask_of = [&](const char* key) -> Mask {
        const Json* mask = present_member(record, key);
        // An absent or non-integer mask becomes 0, since the record need not have been validated;
        // quest_legal_for decides what the masks allow.
        if (!mask || !is_integer(*mask)) return 0;
        return mask->is_number_unsigned() ? mask->get<std::uint64_t>()
                                          : static_cast<Mask>(mask->get<std::int64_t>());
    };
    return quest_legal_for(race, cls, mask_of("raceMask"), mask_of("classMask"));
}

}  // namespace helmdeck
