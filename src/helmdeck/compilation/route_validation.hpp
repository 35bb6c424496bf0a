#pragma once
// The gate between a personal route draft and the game: profile legality,
// name and quest list, each quest against the profile (faction, masks, solo
// policy, levels), prerequisite order and verified locations, and finally
// the addon repository's route-section normalizer over the compiled rows.
// Every finding is an issue record; an issue of severity "error" makes the
// route not exportable.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/corrections/effective_endpoints.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/compilation/route_lua.hpp"

namespace helmdeck {

struct ValidationIssue {
    std::string severity;  // "error" or "warn"
    std::string code;      // a catalogue key
    std::optional<QuestId> qid;
    Json params = Json::object();
};

struct ValidationResult {
    bool ok = true;
    std::vector<ValidationIssue> issues;
    std::optional<CompiledRoute> compiled;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t quests = 0;

    OrderedJson to_json() const;
};

ValidationIssue make_issue(std::string severity, std::string code, std::optional<QuestId> qid = std::nullopt,
                           Json params = Json::object());

// The wire gate: refusal texts for a compiled meta and payload, empty when
// the section passes.
using WireGate = std::function<std::vector<std::string>(const RouteMeta& meta, const std::string& payload)>;

// The gate through the repository's normalizer: a tool that cannot be
// reached gives "contract mirror unavailable: <why>", a failing call its own
// text, an empty answer "SAFE_REFUSAL".
WireGate normalizer_wire_gate(const RepoTools& tools);

struct ValidationOptions {
    EndpointResolver resolver;  // none: the canonical endpoints, no objectives
    WireGate wire_gate;         // none: the gate is off
};

ValidationResult validate_route(const RouteDraft& route, const PersonalProfile* profile, const GameDataSnapshot& game,
                                const ValidationOptions& options);

}  // namespace helmdeck
