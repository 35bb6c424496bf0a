/*
 * Makes the block codes, totals the report's per-profile lists and turns the report, the phase4
 * counts and the whole result into JSON. The totals are computed from the lists at each call, so
 * they follow later additions to the report. The converters nest: a result contains the report and
 * the phase4 block, and a report contains its violations by profile and quest.
 */
#include "helmdeck/rebuild/rebuild_report.hpp"

namespace helmdeck {

namespace block_code {
// The number is the band's lower bound, not its index: 20 gives PREFIX_BAND_20_DRIFTED.
std::string prefix_drifted(std::int64_t lo) { return "PREFIX_BAND_" + std::to_string(lo) + "_DRIFTED"; }
std::string missing_in_rebuild(std::int64_t lo) { return "BAND_" + std::to_string(lo) + "_MISSING_IN_REBUILD"; }
}  // namespace block_code

std::size_t RebuildReport::rebuilt_cells() const {
    std::size_t n = 0;
    for (const auto& [key, list] : rebuilt.items) n += list.size();
    return n;
}

std::size_t RebuildReport::blocked_codes() const {
    std::size_t n = 0;
    for (const auto& [key, list] : blocked.items) n += list.size();
    return n;
}

// Counts quests per profile, not single violations: a quest that fails in two bands of one profile
// counts once, and one that fails in two profiles counts twice.
std::size_t RebuildReport::require_failures() const {
    std::size_t n = 0;
    for (const auto& [key, quests] : requireViolations.items) n += quests.items.size();
    return n;
}

namespace {

template <class V>
OrderedJson keyed_json(const KeyedList<V>& list) {
    OrderedJson out = OrderedJson::object();
    // Assigning by key means that a repeated key would keep only its last value.
    for (const auto& [key, value] : list.items) out[key] = value;
    return out;
}

OrderedJson violation_json(const RequireViolation& v) {
    OrderedJson out = OrderedJson::object();
    out["band"] = v.band;
    out["missing"] = v.missing;
    // An entry has either a reason or an editId. The editId is written as null when no edit was
    // found, so readers can rely on the field in entries without a reason.
    if (v.patch_frozen) out["reason"] = PATCH_FROZEN_CELL;
    else out["editId"] = v.editId ? OrderedJson(*v.editId) : OrderedJson(nullptr);
    return out;
}

}  // namespace

OrderedJson to_json(const RebuildReport& r) {
    OrderedJson frozen = OrderedJson::array();
    // Each cell becomes a two-element array of profile key and band lower bound.
    for (const RouteCell& c : r.patchedKeptFrozen) frozen.push_back({c.key, c.lo});
    OrderedJson violations = OrderedJson::object();
    // Three levels result: profile key, quest id as text, then the list of violations in the order
    // they were recorded.
    for (const auto& [key, quests] : r.requireViolations.items) {
        OrderedJson per_quest = OrderedJson::object();
        for (const auto& [qid, list] : quests.items) {
            OrderedJson entries = OrderedJson::array();
            for (const RequireViolation& v : list) entries.push_back(violation_json(v));
            per_quest[qid] = std::move(entries);
        }
        violations[key] = std::move(per_quest);
    }
    OrderedJson out = OrderedJson::object();
    out["rebuilt"] = keyed_json(r.rebuilt);
    out["blocked"] = keyed_json(r.blocked);
    out["patchedKeptFrozen"] = std::move(frozen);
    out["unaffectedVerified"] = r.unaffectedVerified;
    out["requireViolations"] = std::move(violations);
    out["profileBuildFailures"] = r.profileBuildFailures;
    return out;
}

std::string report_text(const RebuildReport& report) { return pretty_json(to_json(report), 2); }

OrderedJson to_json(const Phase4& p) {
    OrderedJson out = OrderedJson::object();
    out["kind"] = STAGED_KIND;
    out["rebuiltCells"] = p.rebuiltCells;
    out["blockedCells"] = p.blockedCells;
    out["patchedKeptFrozen"] = p.patchedKeptFrozen;
    out["note"] = STAGED_NOTE;
    return out;
}

OrderedJson to_json(const RebuildResult& r) {
    OrderedJson out = OrderedJson::object();
    // Only the phase4 block stands under "bundle", not the routes. The operation's on_success
    // reads the counts from this nesting, so the two must change together.
    out["bundle"] = {{"phase4", to_json(r.phase4)}};
    out["report"] = to_json(r.report);
    out["stagingDir"] = r.stagingDir;
    out["bundlePath"] = r.bundlePath;
    return out;
}

}  // namespace helmdeck
