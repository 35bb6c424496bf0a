/*
 * Checks a route draft against its profile and the game data, and compiles it only when no check
 * has raised an error. validate_route gathers issues in one list instead of stopping at the first,
 * running from route-wide checks through each quest to the compiled result. The list itself steers
 * the flow: its error count decides whether compile_route runs, and it is counted again after the
 * wire gate has had its say. normalizer_wire_gate supplies such a gate by wrapping the external
 * section normalizer, and to_json turns the outcome into a report with a fixed key order.
 */
#include "helmdeck/compilation/route_validation.hpp"

#include <algorithm>
#include <cctype>
#include <map>

#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/gamedata/level_gate.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/compilation/route_compiler.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

ValidationIssue make_issue(std::string severity, std::string code, std::optional<QuestId> qid, Json params) {
    return ValidationIssue{std::move(severity), std::move(code), qid, std::move(params)};
}

OrderedJson ValidationResult::to_json() const {
    OrderedJson out;
    out["ok"] = ok;
    OrderedJson list = OrderedJson::array();
    for (const auto& i : issues) {
        OrderedJson item;
        item["severity"] = i.severity;
        item["code"] = i.code;
        item["qid"] = optional_json(i.qid);
        // The parameters are held as Json, a different type from OrderedJson, so they are
        // converted by writing them out and parsing them back.
        item["params"] = OrderedJson::parse(i.params.dump());
        list.push_back(std::move(item));
    }
    out["issues"] = std::move(list);
    if (compiled) {
        OrderedJson c;
        c["meta"] = compiled->meta.to_json();
        c["lines"] = compiled->lines;
        c["zoneMapIDs"] = compiled->zone_map_ids;
        c["unknown"] = compiled->unknown;
        out["compiled"] = std::move(c);
    } else {
        // The key is written even when nothing was compiled, so readers can rely on finding it and
        // test for null.
        out["compiled"] = nullptr;
    }
    out["counts"] = {{"errors", errors}, {"warnings", warnings}, {"quests", quests}};
    return out;
}

// The returned gate holds a reference to tools, which must outlive it. An empty list means
// accepted; each string is one refusal. Both tool exceptions become refusals, so a normalizer that
// cannot be run blocks the route just as a rejection does, while other exceptions pass through to
// the caller.
WireGate normalizer_wire_gate(const RepoTools& tools) {
    return [&tools](const RouteMeta& meta, const std::string& payload) -> std::vector<std::string> {
        Json answer;
        try {
            answer = tools.normalize_section(Json::parse(meta.to_json().dump()), payload);
        } catch (const RepoToolUnavailable& e) {
            return {std::string("contract mirror unavailable: ") + e.what()};
        } catch (const RepoToolFailed& e) {
            return {e.what()};
        }
        // An empty or false answer (null, false, 0, "", {} or []) is the
        // normalizer refusing the section without a reason.
        const bool empty = answer.is_null() || answer == false || (answer.is_number() && answer == 0) ||
                           (answer.is_string() && answer.get<std::string>().empty()) ||
                           (answer.is_object() && answer.empty()) || (answer.is_array() && answer.empty());
        if (empty) return {"SAFE_REFUSAL"};
        return {};
    };
}

ValidationResult validate_route(const RouteDraft& route, const PersonalProfile* profile, const GameDataSnapshot& game,
                                const ValidationOptions& options) {
    ValidationResult result;
    auto& issues = result.issues;
    const std::vector<QuestId> ids = quest_ids(route);
    result.quests = ids.size();

    // 1-3: profile, quest list, name.
    if (!profile) {
        issues.push_back(make_issue("error", "val.PROFILE"));
    } else {
        for (const auto& code : validate_profile(*profile))
            issues.push_back(make_issue("error", "val.LEGAL_PROFILE", std::nullopt, {{"detail", code}}));
    }
    if (ids.empty()) issues.push_back(make_issue("error", "val.EMPTY"));
    if (unicode::trim(route.name).empty()) issues.push_back(make_issue("error", "val.NAME"));
    // A draft whose stored levels are missing or unreadable cannot be compiled.
    const bool levels_readable = route.level_start > 0 && route.level_end > 0;
    // This error also keeps compile_route from being reached below, where the same condition would
    // throw.
    if (!levels_readable) issues.push_back(make_issue("error", "profile.level_bad"));

    // 4: repeats, remembering the first position of every id.
    std::map<QuestId, std::size_t> first_position;
    // Only the first position is kept, and the order check below uses it: in 7, 5, 7 quest 7
    // counts as position 0, and the second 7 is reported once as a duplicate.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (first_position.count(ids[i]))
            issues.push_back(make_issue("error", "val.DUPLICATE", ids[i]));
        else
            first_position[ids[i]] = i;
    }

    // 5: levels, race, class, faction.
    const int end_level = route.level_end > 0 ? route.level_end : 60;
    // The draft's own start level wins, then the profile's, then 1. Only the first-step check uses
    // the result.
    int start_level = 1;
    if (route.level_start > 0) start_level = route.level_start;
    else if (profile && profile->level_start && *profile->level_start > 0) start_level = *profile->level_start;
    const std::string race = profile ? profile->race : "";
    const std::string klass = profile ? profile->klass : "";
    // With no race the faction stays absent, which turns off the faction check for every quest;
    // the race and class check is skipped too.
    const std::optional<std::string> faction = race.empty() ? std::nullopt : faction_of(race);
    // Stored playstyles may be in lower case; an absent one counts as SOLO.
    const std::string playstyle = profile ? unicode::upper(profile->playstyle.empty() ? "SOLO" : profile->playstyle) : "SOLO";

    // 6: every row.
    std::vector<QuestId> without_objectives;
    for (std::size_t pos = 0; pos < ids.size(); ++pos) {
        const QuestId qid = ids[pos];
        const CatalogRecord* rec = game.quest(qid);
        // The remaining checks read the record, so an uncatalogued quest gets this one error and
        // is left out of the objectives count as well.
        if (!rec) {
            issues.push_back(make_issue("error", "val.ENDPOINT", qid,
                                        {{"name", "Quest " + std::to_string(qid)}, {"side", "catalog"}}));
            continue;
        }
        const std::string name = rec->name.empty() ? "Quest " + std::to_string(qid) : rec->name;
        if (faction && rec->faction && *rec->faction != "Both" && *rec->faction != *faction)
            issues.push_back(make_issue("error", "val.FACTION", qid, {{"name", name}, {"fac", *rec->faction}}));
        if (!race.empty() && !quest_legal_for(unicode::upper(race), unicode::upper(klass), rec->raceMask, rec->classMask))
            issues.push_back(make_issue("error", "val.LEGAL_PROFILE", qid, {{"name", name}}));
        // The solo table stops a quest only for the SOLO playstyle, which is also assumed when
        // there is no profile.
        if (auto solo = game.solo.find(qid); solo != game.solo.end() && playstyle == "SOLO")
            issues.push_back(make_issue("error", "val.SOLO", qid, {{"name", name}, {"tier", solo->second}}));
        const auto gate = level_gate(*rec);
        // A gate equal to the end level passes: with an end of 20, a gate of 20 is fine and 21 is
        // an error. An unknown gate only warns, showing "?" as its level.
        if (gate && *gate > end_level)
            issues.push_back(make_issue("error", "val.LEVEL", qid, {{"name", name}, {"level", *gate}, {"end", end_level}}));
        else if (!gate)
            issues.push_back(make_issue("warn", "val.LEVEL", qid, {{"name", name}, {"level", "?"}, {"end", end_level}}));
        // A prerequisite placed later in the route is an error, but one absent from it only warns,
        // since the draft cannot show whether it was done before. In the route 5, 7 where 5
        // requires 7, position 1 is after 0, so quest 5 gets the order error.
        for (QuestId pre : rec->prereqs) {
            auto found = first_position.find(pre);
            if (found != first_position.end()) {
                if (found->second > pos)
                    issues.push_back(make_issue("error", "val.ORDER", qid, {{"name", name}, {"pre", pre}}));
            } else {
                const CatalogRecord* pre_rec = game.quest(pre);
                const std::string pre_text = pre_rec && !pre_rec->name.empty() ? pre_rec->name : std::to_string(pre);
                issues.push_back(make_issue("warn", "val.PREREQ_MISSING", qid, {{"name", name}, {"pre", pre_text}}));
            }
        }
        EndpointPair sides;
        std::optional<std::vector<ObjectivePoint>> objectives;
        // The choice of source mirrors compile_route, and the same resolver is passed to it later,
        // so the endpoints judged here come from where the rows will get theirs.
        if (options.resolver) {
            EffectiveEndpoints effective = options.resolver(qid);
            sides.pickup = effective.pickup;
            sides.turnin = effective.turnin;
            objectives = effective.objectives;
        } else {
            sides = game.endpoint(qid);
        }
        // A side counts only with a location (a map id and coordinates on
        // the map), the rule compilation writes rows by.
        if (!has_location(sides.pickup))
            issues.push_back(make_issue("error", "val.ENDPOINT", qid, {{"name", name}, {"side", "pickup"}}));
        if (!has_location(sides.turnin))
            issues.push_back(make_issue("error", "val.ENDPOINT", qid, {{"name", name}, {"side", "turnin"}}));
        // An absent list and an empty one count alike here, although quest_rows flags them
        // differently.
        if (!objectives || objectives->empty()) without_objectives.push_back(qid);
    }

    // 7: the first step's gate.
    if (!ids.empty()) {
        // An uncatalogued first quest was already reported in the loop, so it is passed over here.
        // The finding only warns: a start of 10 with a first gate of 12 does not block the route.
        if (const CatalogRecord* first = game.quest(ids.front())) {
            const auto gate = level_gate(*first);
            if (gate && *gate > start_level) {
                const std::string name = first->name.empty() ? "Quest " + std::to_string(ids.front()) : first->name;
                issues.push_back(make_issue("warn", "val.FIRST_STEP_GATE", ids.front(),
                                            {{"name", name}, {"level", *gate}, {"start", start_level}}));
            }
        }
    }

    // 8: quests without objective locations.
    if (!without_objectives.empty()) {
        // The sample stops at six ids while n carries the full count, so eight such quests show n
        // as 8 and list the first six.
        std::string sample;
        for (std::size_t i = 0; i < without_objectives.size() && i < 6; ++i) {
            if (i) sample += ", ";
            sample += std::to_string(without_objectives[i]);
        }
        issues.push_back(make_issue("warn", "val.OBJECTIVES_UNKNOWN", std::nullopt,
                                    {{"n", without_objectives.size()}, {"total", ids.size()}, {"sample", sample}}));
    }

    // 9: compile and pass the wire gate when nothing blocks.
    const auto count_errors = [&] {
        // The lambda reads the live list, so calling it again after the wire gate includes the
        // refusals added in between.
        return std::count_if(issues.begin(), issues.end(), [](const auto& i) { return i.severity == "error"; });
    };
    // Warnings do not hold back compilation. Since a side without a location is an error, a route
    // compiled here has located pickups and turn-ins throughout.
    if (count_errors() == 0) {
        const PersonalProfile empty_profile;
        result.compiled = compile_route(route, profile ? *profile : empty_profile, game, options.resolver);
        // The gate is optional. Its refusals are added as errors but the compiled route stays in
        // the result, so callers must test ok and not merely whether compiled is set.
        if (options.wire_gate)
            for (const auto& refusal : options.wire_gate(result.compiled->meta, result.compiled->payload))
                issues.push_back(make_issue("error", "val.WIRE", std::nullopt, {{"err", refusal}}));
    }

    result.errors = static_cast<std::size_t>(count_errors());
    // Whatever is not an error counts as a warning, so the two counts always add up to the number
    // of issues.
    result.warnings = issues.size() - result.errors;
    result.ok = result.errors == 0;
    return result;
}

}  // namespace helmdeck
