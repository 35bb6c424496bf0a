/*
 * Checks a quest catalogue against its exclusion policy, prerequisites, outside sources and class
 * masks, and gathers the findings in one report with a PASS or BLOCKED status. build_audit drives
 * it: evidence is settled first, since the eligibility buckets may be computed from it, and the
 * buckets then supply the eligible, excluded and unknown sets that the later steps share.
 * prereq_audit has to run before grouping and profile_audit, because both use its conditional
 * records. The exclusion, unknown and source-only audits stand apart from one another and just add
 * their JSON. Blockers are collected last and alone decide the status.
 */
#include "helmdeck/catalogaudit/catalog_audit.hpp"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <system_error>

#include "helmdeck/catalogaudit/audit_vocabulary.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/verification/evidence/evidence_collection.hpp"
#include "helmdeck/verification/evidence/source_snapshots.hpp"

namespace helmdeck::catalogaudit {

namespace {

using verification::EvidenceMap;
using verification::QuestEvidence;

// Changes just the ASCII letters a to z, so the result does not depend on the locale and other
// bytes, such as UTF-8 sequences, pass through as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Digits with an optional leading minus, as an integer.
std::optional<std::int64_t> signed_digits(std::string_view text) {
    // The sign is cut off before the digits are parsed and put back afterwards, so "-12" parses
    // "12" and returns -12.
    const bool negative = !text.empty() && text.front() == '-';
    auto value = int64_from_digits(negative ? text.substr(1) : text);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

bool contains(const QuestSet& set, std::int64_t id) { return set.count(id) != 0; }

// The pointer refers into the catalogue itself, so it lasts as long as that entry does; null means
// the quest has no record.
const CatalogRecord* find_record(const Catalog& catalogue, std::int64_t id) {
    auto it = catalogue.find(id);
    return it == catalogue.end() ? nullptr : &it->second;
}

// A quest without a level does not count as above 60, and neither does one at exactly 60.
bool above_60(const CatalogRecord& record) { return record.questLevel && *record.questLevel > 60; }

// The record's raw field when the catalogue gave one, else the loaded value.
OrderedJson raw_or(const CatalogRecord& record, const char* key, const OrderedJson& loaded) {
    // A key that is present wins even when its value is null, so the report shows what the
    // catalogue wrote; the loaded value stands in just for an absent key.
    if (record.fields.is_object())
        if (auto it = record.fields.find(key); it != record.fields.end()) return *it;
    return loaded;
}

template <class T>
OrderedJson optional_json(const std::optional<T>& value) {
    // A default-constructed OrderedJson is null, so an empty optional shows up in the report as
    // null and the key is not dropped.
    return value ? OrderedJson(*value) : OrderedJson();
}

// A JSON value that Python would take as true.
bool truthy(const Json& value) {
    // Null, false, zero and empty strings, arrays or objects are false. A non-empty string is true
    // whatever it says, so "0" counts as true.
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    if (value.is_string() || value.is_array() || value.is_object()) return !value.empty();
    return true;
}

// Null covers three cases: no row, a row that is not an object, and a missing key. A key that
// holds JSON null still gives a valid pointer, so callers test the value as well where that
// matters.
const Json* row_field(const QuestRows& rows, std::int64_t id, const char* key) {
    auto it = rows.find(id);
    if (it == rows.end() || !it->second.is_object()) return nullptr;
    auto f = it->second.find(key);
    return f == it->second.end() ? nullptr : &*f;
}

// Json and OrderedJson are different types, so the value crosses over as text. A null pointer
// becomes JSON null, which lets row_field results be passed in unchecked.
OrderedJson as_ordered(const Json* value) { return value ? OrderedJson::parse(value->dump()) : OrderedJson(); }

// std::unique removes equal neighbours only, so the sort has to come first.
std::vector<std::int64_t> sorted_unique(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The blocker lists of one blocked quest against the final reachable set.
struct BlockDetail {
    // An unreachable AND prerequisite is put in exactly one of these four lists by prereq_audit.
    // The OR lists overlap instead: a group in orGroupsAllNonEligible is also in
    // orGroupsUnsatisfied.
    std::vector<std::int64_t> andExcluded, andBlockedEligible, andUnknown, andMissing;
    OrGroups orGroupsUnsatisfied, orGroupsAllNonEligible;

    // Direct means that something outside the eligible set blocks the quest itself. Blocked
    // eligible prerequisites do not count, nor does an unsatisfied OR group that has an eligible
    // member.
    bool direct() const {
        return !andExcluded.empty() || !andUnknown.empty() || !andMissing.empty() || !orGroupsAllNonEligible.empty();
    }
    // andBlockedEligible is left out because collect_roots follows those edges, and
    // orGroupsAllNonEligible because its members already come in through orGroupsUnsatisfied. An
    // id may appear twice here; the caller's set removes the repeat.
    std::vector<std::int64_t> direct_roots() const {
        std::vector<std::int64_t> roots = andExcluded;
        roots.insert(roots.end(), andUnknown.begin(), andUnknown.end());
        roots.insert(roots.end(), andMissing.begin(), andMissing.end());
        for (const auto& group : orGroupsUnsatisfied) roots.insert(roots.end(), group.begin(), group.end());
        return roots;
    }
    // Empty lists are omitted, so a reader must take a missing key as "no blockers of this kind".
    // Keys appear in the order of the calls to put.
    OrderedJson to_json() const {
        OrderedJson out = OrderedJson::object();
        auto put = [&](const char* key, const auto& list) {
            if (!list.empty()) out[key] = list;
        };
        put("andExcluded", andExcluded);
        put("andBlockedEligible", andBlockedEligible);
        put("andUnknown", andUnknown);
        put("andMissing", andMissing);
        put("orGroupsUnsatisfied", orGroupsUnsatisfied);
        put("orGroupsAllNonEligible", orGroupsAllNonEligible);
        return out;
    }
};

// The result is a reference, so a quest without groups needs an empty list that outlives the call;
// the static provides it.
const OrGroups& groups_of(const OrMap& or_map, std::int64_t id) {
    static const OrGroups none;
    auto it = or_map.find(id);
    return it == or_map.end() ? none : it->second;
}

// AND prerequisites must all be reachable, and every OR group needs one reachable member. A null
// record adds no AND prerequisites, so its groups alone decide. An empty group can't be satisfied,
// because none_of is true for an empty range.
bool satisfied(const CatalogRecord* record, const OrGroups& groups, const QuestSet& reachable) {
    if (record)
        for (auto p : record->prereqs)
            if (!contains(reachable, p)) return false;
    for (const auto& group : groups)
        if (std::none_of(group.begin(), group.end(), [&](auto m) { return contains(reachable, m); })) return false;
    return true;
}

std::vector<std::int64_t> ascending(const QuestSet& set) { return {set.begin(), set.end()}; }

// The root prerequisites of every blocked quest: its own direct roots and
// those of every quest it reaches through blocked eligible AND
// prerequisites. Quests that reach each other (a cycle) share one set; the
// components are found with Tarjan's algorithm, iteratively, and each set
// is built once from its successors', so shared prerequisites and long
// chains cost about linear time.
std::map<std::int64_t, QuestSet> collect_roots(const std::map<std::int64_t, BlockDetail>& details) {
    // index is the order of discovery. low is the smallest index found so far through the search
    // below a quest and its edges back onto the stack; when the two are equal at the end, the
    // quest heads its component.
    std::map<std::int64_t, int> index, low;
    std::map<std::int64_t, bool> on_stack;
    std::vector<std::int64_t> stack;
    // Maps a quest to its position in component_roots, and is filled in when the component closes.
    // Members of a cycle therefore share one set while the search runs.
    std::map<std::int64_t, std::size_t> component_of;
    std::vector<QuestSet> component_roots;
    int counter = 0;
    // Stands in for a recursive call: next remembers which edge to resume with after a child has
    // been handled, so a long chain grows the heap and not the call stack.
    struct Frame {
        std::int64_t id;
        std::size_t next = 0;
    };
    // One search may not reach every blocked quest, so each one not yet indexed starts a search of
    // its own.
    for (const auto& [start, unused] : details) {
        if (index.count(start)) continue;
        std::vector<Frame> frames{{start}};
        index[start] = low[start] = counter++;
        stack.push_back(start);
        on_stack[start] = true;
        while (!frames.empty()) {
            // This reference goes stale once frames grows. The push below is therefore the last
            // step of its branch, after next has been advanced, and the loop fetches the frame
            // again.
            auto& frame = frames.back();
            // at() relies on andBlockedEligible naming blocked quests only, since details has an
            // entry for each of those; any other id here would throw.
            const auto& edges = details.at(frame.id).andBlockedEligible;
            if (frame.next < edges.size()) {
                const auto to = edges[frame.next++];
                if (!index.count(to)) {
                    index[to] = low[to] = counter++;
                    stack.push_back(to);
                    on_stack[to] = true;
                    frames.push_back({to});
                } else if (on_stack[to]) {
                    // Only a target still on the stack can share this quest's component. An edge
                    // into a closed component must not lower low, or separate components would be
                    // merged.
                    low[frame.id] = std::min(low[frame.id], index[to]);
                }
                continue;
            }
            const auto id = frame.id;
            frames.pop_back();
            // Does what a recursive version would do on return: the parent takes over the child's
            // low. It has to happen before the component test, which may leave this iteration
            // early.
            if (!frames.empty()) low[frames.back().id] = std::min(low[frames.back().id], low[id]);
            // A lower low means the quest can reach one found earlier, so it stays on the stack
            // until that quest closes the component.
            if (low[id] != index[id]) continue;
            // A finished component: its successors' components are complete.
            const std::size_t c = component_roots.size();
            component_roots.emplace_back();
            std::vector<std::int64_t> members;
            // Everything above id on the stack belongs to its component, and id itself is the last
            // one to come off.
            for (;;) {
                const auto m = stack.back();
                stack.pop_back();
                on_stack[m] = false;
                component_of[m] = c;
                members.push_back(m);
                if (m == id) break;
            }
            // Taken after emplace_back, which may move the vector's storage; nothing is appended
            // while the reference is in use.
            auto& roots = component_roots[c];
            // Say 1 needs 2, 2 and 3 need each other, and 3 also needs the missing 9. The edge
            // from 3 back to 2 lowers low[3] to 1, so 2 closes the component {2, 3} with roots
            // {9}. Quest 1 closes next and copies {9} from it.
            for (auto m : members) {
                for (auto r : details.at(m).direct_roots()) roots.insert(r);
                for (auto next : details.at(m).andBlockedEligible) {
                    const auto other = component_of.at(next);
                    // Edges inside the component are skipped: they add nothing, and a set may not
                    // be given a range of its own elements to insert.
                    if (other != c) roots.insert(component_roots[other].begin(), component_roots[other].end());
                }
            }
        }
    }
    std::map<std::int64_t, QuestSet> out;
    // Each quest gets its own copy of its component's set, so members of one cycle end up with
    // equal roots.
    for (const auto& [id, c] : component_of) out.emplace(id, component_roots[c]);
    return out;
}

}  // namespace

OrderedJson to_json(const ConditionalRecord& record) {
    return OrderedJson{{"requiresCompletedPrereqs", record.requiresCompletedPrereqs},
                       {"transitiveOnly", record.transitiveOnly},
                       {"blockDetail", record.blockDetail},
                       {"remediation", CONDITIONAL_REMEDIATION}};
}

OrderedJson to_json(const PrereqAudit& audit) {
    OrderedJson conditional = OrderedJson::object();
    // JSON keys must be strings, but they are inserted in numeric order of the map, so "9" comes
    // before "10", where sorting the text would reverse them.
    for (const auto& [id, record] : audit.conditional) conditional[std::to_string(id)] = to_json(record);
    return OrderedJson{{"semantics", PREREQ_SEMANTICS},
                       {"conditional", conditional},
                       {"directCrossings", audit.directCrossings},
                       {"transitiveOnly", audit.transitiveOnly}};
}

// Works in three steps: find the reachable set, sort the blockers of every eligible quest left out
// of it, then merge those blockers along prerequisite chains. The second step needs the final
// reachable set, because a blocker seen halfway might still become reachable.
PrereqAudit prereq_audit(const Catalog& catalogue, const std::map<QuestId, std::string>& policy,
                         const QuestSet& eligible, const OrMap& or_map, const QuestSet& unknown) {
    // Includes policy ids that have no catalogue record, so a prerequisite on one is reported as
    // excluded and not as missing. Quests above level 60 join even when the policy does not list
    // them.
    QuestSet excluded;
    for (const auto& [id, reason] : policy) excluded.insert(id);
    for (const auto& [id, record] : catalogue)
        if (above_60(record)) excluded.insert(id);

    // The least fixpoint of "all AND prerequisites reachable and each OR
    // group with a reachable member", the same set the repeated ascending
    // sweeps reach; a quest is checked again only when one of its
    // prerequisites has just become reachable.
    PrereqAudit out;
    // Maps a prerequisite to the eligible quests that wait for it. Only eligible ids are stored as
    // values, so the queue below can't bring in a quest from outside that set.
    std::map<std::int64_t, std::vector<std::int64_t>> dependents;
    for (auto id : eligible) {
        if (const auto* record = find_record(catalogue, id))
            for (auto p : record->prereqs) dependents[p].push_back(id);
        for (const auto& group : groups_of(or_map, id))
            for (auto m : group) dependents[m].push_back(id);
    }
    std::deque<std::int64_t> pending(eligible.begin(), eligible.end());
    // A quest that fails its check is dropped, not put back; the prerequisite that completes it
    // queues it again. If 5 needs 7 and 7 needs nothing, 5 fails, 7 becomes reachable and queues
    // 5, and 5 then passes. Quests that need each other by AND stay out, since neither can be
    // first.
    while (!pending.empty()) {
        const auto id = pending.front();
        pending.pop_front();
        // One quest can be queued several times, once for each prerequisite that became reachable,
        // so later copies are dropped here.
        if (contains(out.reachable, id)) continue;
        if (!satisfied(find_record(catalogue, id), groups_of(or_map, id), out.reachable)) continue;
        out.reachable.insert(id);
        if (auto it = dependents.find(id); it != dependents.end())
            for (auto next : it->second)
                if (!contains(out.reachable, next)) pending.push_back(next);
    }

    // Eligible quests split fully into reachable and blocked, and each blocked one gets a
    // conditional record below.
    QuestSet blocked;
    for (auto id : eligible)
        if (!contains(out.reachable, id)) blocked.insert(id);

    std::map<std::int64_t, BlockDetail> details;
    for (auto id : blocked) {
        BlockDetail d;
        if (const auto* record = find_record(catalogue, id)) {
            // Repeated prerequisites are removed so that an id appears once in its list. The order
            // of the tests settles overlaps: an id that is both excluded and blocked is reported
            // as excluded, and missing is what remains when no set knows it.
            for (auto p : sorted_unique(record->prereqs)) {
                if (contains(out.reachable, p)) continue;
                if (contains(excluded, p)) d.andExcluded.push_back(p);
                else if (contains(blocked, p)) d.andBlockedEligible.push_back(p);
                else if (contains(unknown, p)) d.andUnknown.push_back(p);
                else d.andMissing.push_back(p);
            }
        }
        // One reachable member settles a group. Otherwise the whole group is recorded, sorted but
        // with any duplicates kept, and it goes into the second list too when no member is
        // eligible. An empty group lands in both lists.
        for (const auto& group : groups_of(or_map, id)) {
            if (std::any_of(group.begin(), group.end(), [&](auto m) { return contains(out.reachable, m); })) continue;
            auto members = group;
            std::sort(members.begin(), members.end());
            if (std::none_of(members.begin(), members.end(), [&](auto m) { return contains(eligible, m); }))
                d.orGroupsAllNonEligible.push_back(members);
            // Moves the list away, so it must come after the copy made for orGroupsAllNonEligible.
            d.orGroupsUnsatisfied.push_back(std::move(members));
        }
        details.emplace(id, std::move(d));
    }

    // Needs details for every blocked quest, because the search looks up each prerequisite it
    // follows there.
    const auto roots = collect_roots(details);
    for (const auto& [id, d] : details) {
        ConditionalRecord record;
        // The list can be empty: two quests that are blocked just by each other have no root
        // outside their cycle, and both count as transitive only.
        record.requiresCompletedPrereqs = ascending(roots.at(id));
        record.transitiveOnly = !d.direct();
        record.blockDetail = d.to_json();
        (record.transitiveOnly ? out.transitiveOnly : out.directCrossings) += 1;
        out.conditional.emplace(id, std::move(record));
    }
    return out;
}

// The first match wins, so the order is the rule: a level 62 quest that also has a policy entry is
// HIGH_LEVEL, and its policy tier is not consulted. policy_reason is null when the policy does not
// list the quest.
std::string reference_group(const CatalogRecord& record, const std::string* policy_reason, bool unknown,
                            bool conditional) {
    if (above_60(record)) return "HIGH_LEVEL";
    if (policy_reason) return group_for_tier(*policy_reason);
    if (unknown) return "UNKNOWN_AVAILABILITY";
    if (conditional) return "SOLO_CONDITIONAL";
    return "SOLO_ROUTE";
}

// Compares in both directions: first each policy entry with the classifier's fact for it, then
// each catalogue quest outside the policy with its fact, to find quests the policy may lack.
ExclusionAudit exclusion_audit(const Catalog& catalogue, const std::map<QuestId, std::string>& policy,
                               const ClassifierFacts& facts, bool available) {
    ExclusionAudit out;
    OrderedJson diffs = OrderedJson::array(), false_positives = OrderedJson::array(),
                suspects = OrderedJson::array();
    int class_masked = 0, keyword = 0, missing = 0;
    for (const auto& [id, tier] : policy) {
        // Counts tiers as the policy spells them, so two spellings that differ in case get
        // separate entries here although the comparison below treats them as equal.
        out.byTier[tier] = out.byTier.value(tier, 0) + 1;
        const ClassifierFact* fact = nullptr;
        if (auto it = facts.find(id); it != facts.end()) fact = &it->second;
        std::optional<std::string> fresh;
        // A suspect has the status itself as its fresh tier, and NOT_SOLO brings the fact's tier.
        // With another status or no fact, fresh stays empty, meaning the classifier gives no
        // ground for exclusion.
        if (fact && fact->status == "SUSPECT") fresh = "SUSPECT";
        else if (fact && fact->status == "NOT_SOLO") fresh = fact->tier;
        const auto* record = find_record(catalogue, id);
        // Without a classifier run nothing is compared, as the absence of facts would otherwise
        // turn every policy entry into a difference.
        if (available && (!fresh || upper(*fresh) != upper(tier))) {
            diffs.push_back(OrderedJson{{"qid", id},
                                        {"shipped", tier},
                                        {"fresh", optional_json(fresh)},
                                        {"freshStatus", fact ? OrderedJson(fact->status) : OrderedJson()},
                                        {"signals", fact ? OrderedJson::parse(fact->signals.dump()) : OrderedJson::array()},
                                        {"name", record ? OrderedJson(record->name) : OrderedJson()}});
            // These ids are a subset of diffs: the policy excludes the quest and the classifier
            // does not. An entry where only the tier differs is not added.
            if (!fresh) false_positives.push_back(id);
        }
        // This count and the two after it need just the catalogue and policy, so they are valid
        // even when the classifier is unavailable.
        if (record && record->classMask != 0) ++class_masked;
        if (record && name_is_class_suspect(record->name)) ++keyword;
        if (!record) ++out.policyNotInCatalog;
    }
    for (const auto& [id, record] : catalogue) {
        if (policy.count(id)) continue;
        auto it = facts.find(id);
        if (it == facts.end()) continue;
        // Suspects are listed with their signal names for a person to judge, while NOT_SOLO quests
        // outside the policy are just counted as missing exclusions.
        if (it->second.status == "SUSPECT") {
            OrderedJson names = OrderedJson::array();
            for (const auto& s : it->second.signals)
                if (s.is_object() && s.contains("signal")) names.push_back(OrderedJson::parse(s["signal"].dump()));
            suspects.push_back(OrderedJson{{"qid", id}, {"name", record.name}, {"signals", names}});
        } else if (it->second.status == "NOT_SOLO") {
            ++missing;
        }
    }
    out.suspect = static_cast<int>(suspects.size());
    out.json = OrderedJson{{"classifierAvailable", available},
                           {"policyIds", policy.size()},
                           {"byTier", out.byTier},
                           {"diffs", diffs},
                           {"falsePositiveCandidates", false_positives},
                           {"suspectInCatalog", suspects},
                           {"counts",
                            {{"diffs", diffs.size()},
                             {"falsePositiveCandidates", false_positives.size()},
                             {"missingExclusionCandidates", missing},
                             {"suspectInCatalog", suspects.size()},
                             {"classMaskedExcluded", class_masked},
                             {"keywordReview", keyword}}}};
    return out;
}

// Makes one row for each unknown quest from whatever the catalogue, overlay, worlddb and evidence
// rows hold. Sources are tried in a fixed order, and a value that none of them has stays null.
OrderedJson unknown_audit(const Catalog& catalogue, const QuestSet& unknown, const RepoEvidence& repo,
                          const QuestSet& sync_ids, const QuestSet& import_ids, const QuestSet& wdb_ids) {
    OrderedJson rows = OrderedJson::array();
    for (auto id : unknown) {
        const auto* record = find_record(catalogue, id);
        const Json* o_name = row_field(repo.overlay, id, "name");
        const Json* w_name = row_field(repo.worlddb, id, "name");
        OrderedJson name;
        // The catalogue's name comes first, then the overlay's, then worlddb's. Empty names are
        // passed over, so a blank one does not hide a usable name further down.
        if (record && !record->name.empty()) name = record->name;
        else if (o_name && truthy(*o_name)) name = as_ordered(o_name);
        else if (w_name && truthy(*w_name)) name = as_ordered(w_name);
        OrderedJson quest_level = record && record->questLevel ? OrderedJson(*record->questLevel)
                                                               : as_ordered(row_field(repo.overlay, id, "questLevel"));
        // The overlay calls this value requiredLevel, so the fallback key differs from the
        // report's minLevel.
        OrderedJson min_level = record && record->minLevel ? OrderedJson(*record->minLevel)
                                                           : as_ordered(row_field(repo.overlay, id, "requiredLevel"));

        // A set, because both fields below can name the same build; the report then lists it once.
        std::set<std::string> builds;
        if (const Json* by_build = row_field(repo.worlddb, id, "directCacheEvidenceByBuild"); by_build && by_build->is_object())
            for (const auto& [build, v] : by_build->items()) builds.insert(build);
        if (const Json* by_snap = row_field(repo.worlddb, id, "directCacheEvidenceBySnapshot"); by_snap) {
            // Keeps the text before the first colon, so "a:b" gives "a". Without a colon find
            // returns npos and substr keeps the whole text. Object keys and array strings both go
            // through here.
            auto take = [&](const std::string& text) { builds.insert(text.substr(0, text.find(':'))); };
            if (by_snap->is_object())
                for (const auto& [key, v] : by_snap->items()) take(key);
            else if (by_snap->is_array())
                for (const auto& entry : *by_snap)
                    if (entry.is_string()) take(entry.get<std::string>());
        }

        // The first classification with a basis that is not null wins. A basis that is not a
        // string is stored as its JSON text, so the field is either null or a string.
        OrderedJson marker_basis;
        if (const Json* cls = row_field(repo.evidence, id, "classification"); cls && cls->is_object())
            for (const auto& [key, rec] : cls->items())
                if (rec.is_object() && rec.contains("basis") && !rec["basis"].is_null()) {
                    marker_basis = rec["basis"].is_string() ? rec["basis"].get<std::string>() : rec["basis"].dump();
                    break;
                }

        // Merges the prerequisites of all sources into one set, which drops ids that several
        // sources agree on.
        QuestSet chain;
        if (const Json* ch = row_field(repo.evidence, id, "chain"); ch && ch->is_object())
            if (auto pre = ch->find("prereqs"); pre != ch->end() && pre->is_object())
                for (const auto& [source, list] : pre->items()) {
                    if (!list.is_array()) continue;
                    for (const auto& entry : list) {
                        // Sources write ids as numbers or as strings. An entry that is neither, or
                        // does not parse, is skipped without affecting the rest of the list.
                        std::optional<std::int64_t> v;
                        if (entry.is_number_integer()) v = int64_from_json(entry, JsonReals::refused);
                        else if (entry.is_string()) v = signed_digits(entry.get<std::string>());
                        if (v) chain.insert(*v);
                    }
                }

        // A tag says that the source has the id at all, whatever its row contains; the order of
        // the tags is fixed by these lines.
        OrderedJson tags = OrderedJson::array();
        if (repo.worlddb.count(id)) tags.push_back("worlddb");
        if (repo.overlay.count(id)) tags.push_back("questieOverlay");
        if (repo.evidence.count(id)) tags.push_back("evidenceNewSources");
        if (contains(sync_ids, id)) tags.push_back("ownerSync");
        if (contains(import_ids, id)) tags.push_back("t119Client");
        if (contains(wdb_ids, id)) tags.push_back("wdbSnapshot");

        // Any one sign is enough: a class mask in the catalogue, a non-empty class value in the
        // overlay, or a telling word in the name. The is_string test is needed because the name
        // may still be null or come from a source as another type.
        const Json* o_classes = row_field(repo.overlay, id, "requiredClasses");
        const bool class_suspect = (record && record->classMask != 0) || (o_classes && truthy(*o_classes)) ||
                                   (name.is_string() && name_is_class_suspect(name.get<std::string>()));
        // Without a catalogue record, faction and both catalogue masks are null, which keeps "no
        // record" apart from a mask of 0; catalogPrereqs is an empty list in that case.
        rows.push_back(OrderedJson{
            {"qid", id},
            {"name", name},
            {"questLevel", quest_level},
            {"minLevel", min_level},
            {"faction", record ? optional_json(record->faction) : OrderedJson()},
            {"raceMask", record ? raw_or(*record, "raceMask", record->raceMask) : OrderedJson()},
            {"classMask", record ? raw_or(*record, "classMask", record->classMask) : OrderedJson()},
            {"overlayClassMask", as_ordered(o_classes)},
            {"overlayRaceMask", as_ordered(row_field(repo.overlay, id, "requiredRaces"))},
            {"zoneOrSort", as_ordered(row_field(repo.overlay, id, "zoneOrSort"))},
            {"worlddbBuilds", builds},
            {"markerBasis", marker_basis},
            {"catalogPrereqs", record ? record->prereqs : std::vector<std::int64_t>{}},
            {"chainPrereqs", ascending(chain)},
            {"evidence", tags},
            {"classSuspect", class_suspect},
            {"status", "UNKNOWN_AVAILABILITY"},
        });
    }
    return OrderedJson{{"count", rows.size()}, {"rows", rows}};
}

// Covers ids that the evidence or the import knows and the catalogue lacks. An id known from the
// import alone has no evidence entry, so its name and levels are null and its families are empty.
OrderedJson source_only_candidates(const Catalog& catalogue, const EvidenceMap& evidence, const QuestSet& import_ids) {
    QuestSet ids;
    for (const auto& [id, ev] : evidence)
        if (!catalogue.count(id)) ids.insert(id);
    for (auto id : import_ids)
        if (!catalogue.count(id)) ids.insert(id);
    OrderedJson rows = OrderedJson::array();
    // The order is the precedence, applied to each field separately: the name can come from
    // questie while the quest level comes from att, if questie has none.
    static const char* const FAMILIES[] = {"questie", "att", "builds"};
    for (auto id : ids) {
        const QuestEvidence* ev = nullptr;
        if (auto it = evidence.find(id); it != evidence.end()) ev = &it->second;
        std::vector<std::string> providers;
        if (ev) providers.assign(ev->providers.begin(), ev->providers.end());
        const bool observed = contains(import_ids, id);
        // The evidence may already list this provider, so it is added only when absent and appears
        // once.
        if (observed && std::find(providers.begin(), providers.end(), "t119") == providers.end())
            providers.push_back("t119");
        OrderedJson name, quest_level, min_level;
        if (ev)
            for (const char* family : FAMILIES) {
                const auto* gate = ev->find_gate(family);
                if (!gate) continue;
                if (name.is_null() && gate->name) name = *gate->name;
                if (quest_level.is_null() && gate->questLevel) quest_level = *gate->questLevel;
                if (min_level.is_null() && gate->minLevel) min_level = *gate->minLevel;
            }
        std::vector<std::string> families;
        if (ev) families.assign(ev->existence.begin(), ev->existence.end());
        rows.push_back(OrderedJson{{"qid", id},
                                   {"name", name},
                                   {"questLevel", quest_level},
                                   {"minLevel", min_level},
                                   {"providers", providers},
                                   {"families", families},
                                   {"t119Observed", observed},
                                   {"status", "SOURCE_ONLY_CANDIDATE"}});
    }
    return rows;
}

// A quest without a questie gate gets no entry, which profile_audit passes on as a null overlay,
// not as masks of zero.
MaskOverlays mask_overlays(const EvidenceMap& evidence) {
    MaskOverlays out;
    for (const auto& [id, ev] : evidence)
        if (const auto* gate = ev.find_gate("questie")) out[id] = playable::MaskOverlay{gate->raceMask, gate->classMask};
    return out;
}

// Looks at the eligible quests twice: first for each profile, counting what it may take, then for
// each class named in a quest's mask, collecting masks that can't work.
ProfileAudit profile_audit(const Catalog& catalogue, const MaskOverlays& overlays, const QuestSet& eligible,
                           const QuestSet& reachable, const std::map<std::int64_t, ConditionalRecord>& conditional) {
    const auto& profiles = playable::PROFILES();
    auto overlay_of = [&](std::int64_t id) -> const playable::MaskOverlay* {
        auto it = overlays.find(id);
        return it == overlays.end() ? nullptr : &it->second;
    };
    OrderedJson per_profile = OrderedJson::array();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto& p = profiles[i];
        int legal = 0, reach = 0, cond = 0;
        for (auto id : eligible) {
            const auto* record = find_record(catalogue, id);
            // A quest without a record has no masks to test and counts for no profile.
            if (!record || !playable::quest_legal_export(*record, overlay_of(id), p.race, p.cls, p.faction)) continue;
            ++legal;
            // When reachable and conditional come from the same prereq_audit call, every eligible
            // quest is in exactly one of them, so soloReachable plus conditional equals eligible
            // in each row.
            if (contains(reachable, id)) ++reach;
            if (conditional.count(id)) ++cond;
        }
        per_profile.push_back(OrderedJson{{"index", i},
                                          {"race", p.race},
                                          {"class", p.cls},
                                          {"faction", p.faction},
                                          {"eligible", legal},
                                          {"soloReachable", reach},
                                          {"conditional", cond}});
    }

    ProfileAudit out;
    OrderedJson class_audit = OrderedJson::object();
    for (auto id : eligible) {
        const auto* record = find_record(catalogue, id);
        if (!record) continue;
        // Uses the catalogue's raw mask where there is one, passed through text because mask32 is
        // given a Json. A mask that is absent or 0 puts the quest outside the class audit.
        const auto mask = playable::mask32(Json::parse(raw_or(*record, "classMask", record->classMask).dump()));
        if (!mask || *mask == 0) continue;
        std::vector<std::string> classes;
        for (const auto& [token, bit] : CLASS_BIT)
            if (*mask & bit) classes.emplace_back(token);
        const bool named = !classes.empty();
        if (!named) classes.emplace_back("<none>");
        // Computed once for the whole quest, so gate.count does not tell which of the named
        // classes passed.
        const auto gate = playable::profile_gate(*record, overlay_of(id));
        for (const auto& cls : classes) {
            auto& entry = class_audit[cls];
            // Indexing creates a null entry for a new class, and it needs its zero counters before
            // they are read.
            if (entry.is_null()) entry = OrderedJson{{"eligible", 0}, {"conditional", 0}, {"legalForSomeProfile", 0}};
            entry["eligible"] = entry["eligible"].get<int>() + 1;
            if (conditional.count(id)) entry["conditional"] = entry["conditional"].get<int>() + 1;
            if (named && gate.count > 0) entry["legalForSomeProfile"] = entry["legalForSomeProfile"].get<int>() + 1;
        }
        // Clears bits 0 to 10 and keeps the rest. For a mask of 2049 the remainder is 2048, so the
        // quest is reported, with the full mask as 0x801.
        const Mask outside = *mask & ~static_cast<Mask>(KNOWN_CLASS_BITS);
        if (outside != 0) {
            // Large enough for "0x", 16 hex digits and the terminator, 19 characters in all, so a
            // 64-bit mask fits.
            char hex[24];
            std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(*mask));
            out.impossibleGates.push_back(
                OrderedJson{{"qid", id}, {"reason", std::string("classMask bits outside known space: ") + hex}});
        } else if (named && gate.count == 0) {
            out.impossibleGates.push_back(
                OrderedJson{{"qid", id}, {"reason", "classMask allows no profile of its declared class"}});
        }
    }
    out.json = OrderedJson{{"profiles", profiles.size()},
                           {"perProfile", per_profile},
                           {"classAudit", class_audit},
                           {"impossibleGates", out.impossibleGates}};
    return out;
}

// A null or non-object input gives an empty set. The ids are the object's keys, so the values are
// not looked at, and a key that is not a whole number is skipped.
QuestSet sync_quest_ids(const Json* sync) {
    QuestSet ids;
    if (!sync || !sync->is_object()) return ids;
    const Json* map = nullptr;
    // An empty byQid is treated like an absent one, so proposals still gets its turn; the two are
    // not merged.
    if (auto it = sync->find("byQid"); it != sync->end() && it->is_object() && !it->empty()) map = &*it;
    else if (auto p = sync->find("proposals"); p != sync->end() && p->is_object()) map = &*p;
    if (!map) return ids;
    for (const auto& [key, v] : map->items())
        if (auto id = signed_digits(key)) ids.insert(*id);
    return ids;
}

OrderedJson CatalogAudit::to_json() const {
    OrderedJson g = OrderedJson::object();
    for (const auto& [name, ids] : groups) g[name] = ids;
    // The nested call names its namespace because this member function hides the free to_json
    // overloads. groupOf is for callers in memory and is not written out.
    return OrderedJson{{"catalog", catalog},
                       {"groups", g},
                       {"exclusionAudit", exclusionAudit},
                       {"prereqAudit", catalogaudit::to_json(prereqAudit)},
                       {"unknownAudit", unknownAudit},
                       {"sourceOnlyCandidates", sourceOnlyCandidates},
                       {"profileAudit", profileAudit},
                       {"t119", t119},
                       {"blockers", blockers},
                       {"status", status}};
}

// in.game must be set, as it is read at once. Evidence, buckets, sync and t119 may be null: the
// first two are then computed here, and the last two count as having no quests.
CatalogAudit build_audit(const AuditInputs& in, const RepoTools& tools) {
    const Catalog& catalogue = in.game->catalog;
    const auto& policy = in.game->solo;
    std::optional<Json> sync_copy;
    if (in.sync) sync_copy = *in.sync;
    // Declared outside the if so that it outlives the reference below, which is bound either to
    // the caller's evidence or to this one.
    EvidenceMap collected_evidence;
    if (!in.evidence)
        collected_evidence = verification::collect_evidence(verification::load_source_snapshots(in.cache_root),
                                                            *in.game, sync_copy, in.wdb_ids);
    const auto& evidence = in.evidence ? *in.evidence : collected_evidence;
    verification::EligibilityBuckets collected_buckets;
    // Takes the evidence chosen above, so the buckets match whichever evidence is in use. Buckets
    // supplied by the caller are taken as they are and not checked against it.
    if (!in.buckets) collected_buckets = verification::eligibility(catalogue, policy, evidence);
    const auto& buckets = in.buckets ? *in.buckets : collected_buckets;

    QuestSet eligible(buckets.eligible.begin(), buckets.eligible.end());
    QuestSet excluded, unknown;
    for (const auto& r : buckets.excluded) excluded.insert(r.qid);
    for (const auto& r : buckets.unknownEligibility) unknown.insert(r.qid);

    // With the error code, a file system error does not throw; it reads as "no file" and becomes a
    // blocker at the end.
    std::error_code ec;
    const bool catalogue_file = std::filesystem::is_regular_file(RepoLayout{in.repo}.quest_catalog(), ec);
    const OrMap or_map = load_or_prereqs(in.repo);
    const ClassifierRun classifier = load_classifier(in.repo, tools);
    const RepoEvidence repo = load_repo_evidence(in.repo, tools);
    const QuestSet sync_ids = sync_quest_ids(in.sync);
    const QuestSet import_ids = in.t119 ? in.t119->quest_ids() : QuestSet{};

    CatalogAudit audit;
    // Comes before the loop over the catalogue because the conditional records decide between
    // SOLO_CONDITIONAL and SOLO_ROUTE.
    audit.prereqAudit = prereq_audit(catalogue, policy, eligible, or_map, unknown);
    const auto& conditional = audit.prereqAudit.conditional;
    // Places every catalogue record in exactly one group, so the group sizes add up to the
    // catalogue's total.
    for (const auto& [id, record] : catalogue) {
        auto p = policy.find(id);
        auto group = reference_group(record, p == policy.end() ? nullptr : &p->second, contains(unknown, id),
                                     conditional.count(id) != 0);
        audit.groups[group].push_back(id);
        // Moves the name out, so it has to follow its use as a key on the line above.
        audit.groupOf[id] = std::move(group);
    }
    const auto exclusion = exclusion_audit(catalogue, policy, classifier.facts, classifier.available);
    audit.exclusionAudit = exclusion.json;
    audit.unknownAudit = unknown_audit(catalogue, unknown, repo, sync_ids, import_ids, in.wdb_ids);
    audit.sourceOnlyCandidates = source_only_candidates(catalogue, evidence, import_ids);
    const auto profiles = profile_audit(catalogue, mask_overlays(evidence), eligible, audit.prereqAudit.reachable,
                                        conditional);
    audit.profileAudit = profiles.json;

    std::vector<std::int64_t> t_eligible, t_excluded, t_unknown, t_outside;
    // Tested in order, so an id lands in at most one list. A catalogue quest in none of the three
    // sets lands in none, so the lists can add up to less than records.
    for (auto id : import_ids) {
        if (!catalogue.count(id)) t_outside.push_back(id);
        else if (contains(eligible, id)) t_eligible.push_back(id);
        else if (contains(excluded, id)) t_excluded.push_back(id);
        else if (contains(unknown, id)) t_unknown.push_back(id);
    }
    audit.t119 = OrderedJson{{"present", in.t119 && in.t119->present},
                             {"build", in.t119 ? optional_json(in.t119->build) : OrderedJson()},
                             {"records", import_ids.size()},
                             {"inCatalogEligible", t_eligible},
                             {"inCatalogExcluded", t_excluded},
                             {"inCatalogUnknown", t_unknown},
                             {"outsideCatalog", t_outside}};

    OrderedJson group_counts = OrderedJson::object();
    for (const auto& [name, ids] : audit.groups) group_counts[name] = ids.size();
    // excluded comes from the buckets while excludedByTier counts policy entries, including those
    // without a catalogue record, so the two need not agree.
    audit.catalog = OrderedJson{{"total", catalogue.size()},
                                {"groups", group_counts},
                                {"eligible", buckets.eligible.size()},
                                {"excluded", buckets.excluded.size()},
                                {"gated", buckets.gated.size()},
                                {"unknownEligibility", buckets.unknownEligibility.size()},
                                {"excludedByTier", exclusion.byTier},
                                {"soloReachable", audit.prereqAudit.reachable.size()},
                                {"conditionalPrereq", conditional.size()},
                                {"suspect", exclusion.suspect},
                                {"sourceOnlyCandidates", audit.sourceOnlyCandidates.size()},
                                {"policyIdsNotInCatalog", exclusion.policyNotInCatalog}};

    for (const auto& gate : profiles.impossibleGates)
        audit.blockers.push_back(OrderedJson{{"code", "IMPOSSIBLE_CLASS_GATE"}, {"qid", gate["qid"]}, {"reason", gate["reason"]}});
    // With no eligible quests the prerequisite and profile checks have nothing to test and would
    // find no problem, so the empty set is itself a blocker.
    if (eligible.empty())
        audit.blockers.push_back(OrderedJson{{"code", "EVIDENCE_ABSENT"}, {"reason", "no eligible quests — evidence missing"}});
    if (!catalogue_file)
        audit.blockers.push_back(OrderedJson{
            {"code", "ORPREREQS_UNVERIFIED"},
            {"reason", "canonical quest.lua unreadable — OR-group semantics unproven"}});
    if (!classifier.available)
        audit.blockers.push_back(OrderedJson{
            {"code", "CLASSIFIER_UNAVAILABLE"},
            {"reason", "solo classifier could not re-derive the exclusion policy — integrity unproven"}});
    // Blockers alone decide the status. Policy differences, suspects, unknown quests and
    // conditional prerequisites are reported but leave a PASS standing.
    audit.status = audit.blockers.empty() ? "PASS" : "BLOCKED";
    return audit;
}

}  // namespace helmdeck::catalogaudit
