#pragma once
// Shared by the rebuild tests: quests by level, edits, small route bundles
// in the planner's action form, and a scratch repository whose tools are our
// stand-ins.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helpers/probe_runner.hpp"

namespace rebuildtest {

using helmdeck::OrderedJson;

inline helmdeck::QuestIndexRow row(std::int64_t qid, std::optional<std::int64_t> min_level,
                                   std::optional<std::int64_t> quest_level = std::nullopt) {
    helmdeck::QuestIndexRow r;
    r.qid = qid;
    r.minLevel = min_level;
    r.questLevel = quest_level ? quest_level : min_level;
    r.endpointStatus = "SHIPPED";
    return r;
}

inline helmdeck::QuestRowLookup lookup(std::vector<helmdeck::QuestIndexRow> rows) {
    auto m = std::make_shared<std::map<std::int64_t, helmdeck::QuestIndexRow>>();
    for (auto& r : rows) (*m)[r.qid] = std::move(r);
    return helmdeck::lookup_of(std::move(m));
}

// An edit for the profiles `keys` (all 56 when empty).
inline helmdeck::OverrideEdit edit(const std::string& id, std::int64_t qid, const char* inclusion,
                                   std::vector<std::string> keys = {}) {
    helmdeck::NewEditFields f;
    f.editId = id;
    f.questId = qid;
    f.inclusion = inclusion;
    if (!keys.empty()) {
        f.profileMode = helmdeck::ledger::SELECTED;
        f.profileKeys = std::move(keys);
    }
    return helmdeck::new_edit(f);
}

inline helmdeck::OverrideLedger ledger_of(const std::vector<helmdeck::OverrideEdit>& edits) {
    helmdeck::OverrideLedger l = helmdeck::empty_ledger();
    for (const auto& e : edits) helmdeck::apply_op(l, helmdeck::ledger::ADD_EDIT, e);
    return l;
}

// A route of `key` starting at `lo` that picks up and turns in each quest.
inline OrderedJson route(const std::string& key, std::int64_t lo, const std::vector<std::int64_t>& quests,
                         const std::string& notes = "route") {
    OrderedJson actions = OrderedJson::array();
    for (std::int64_t q : quests) {
        actions.push_back({{"actionType", "PICKUP"}, {"questId", q}});
        actions.push_back({{"actionType", "TURNIN"}, {"completionCondition", {{"questId", q}}}});
    }
    return {{"profile", {{"key", key}}}, {"levelRange", {{"start", lo}, {"end", lo + 5}}}, {"actions", actions},
            {"notes", notes}};
}

// Every canonical band of each profile, each with one quest 1000 + lo, and
// a T65 cell (ORC:WARRIOR at 30).
inline OrderedJson small_bundle(const std::vector<std::string>& keys) {
    OrderedJson routes = OrderedJson::array();
    for (const std::string& key : keys)
        for (std::int64_t lo : {1, 7, 12, 17, 22, 25, 26, 30, 35, 40, 45, 50, 55})
            routes.push_back(route(key, lo, {1000 + lo}, key == "ORC:WARRIOR" && lo == 30 ? "frozen T65 cell" : "route"));
    return {{"kind", "TEST_BUNDLE"}, {"routes", routes}, {"tail", "after routes"}};
}

// A repository with our stand-ins in its tools folder and `bundle` as its
// frozen bundle.
inline void write_repo(const std::filesystem::path& repo, const OrderedJson& bundle) {
    std::filesystem::create_directories(repo / "tools");
    for (const char* tool : {"rebuild_driver", "validate_v3_routes"})
        std::filesystem::copy_file(bin_program(std::string("standins/") + tool), repo / "tools" / tool,
                                   std::filesystem::copy_options::overwrite_existing);
    helmdeck::write_file_atomic(repo / "reports" / "v3_route_sections.json", helmdeck::pretty_json(bundle));
}

inline void set_mode(const std::filesystem::path& repo, const char* tool, const std::string& mode) {
    const auto file = repo / "tools" / (std::string(tool) + ".mode");
    if (mode.empty()) std::filesystem::remove(file);
    else helmdeck::write_file_atomic(file, mode);
}

}  // namespace rebuildtest
