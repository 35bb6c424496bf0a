// route SUBCOMMAND: the personal route drafts of a workspace.
//   route new --workspace W --profile ID --name N [--quests 1,2,3]
//   route compile|validate --workspace W --repo R --route ID
//   route export --workspace W --repo R --route ID (--addons DIR | --zip FILE)
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "commands.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_session.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"
#include "route_publish.hpp"

namespace probe {

namespace {

std::vector<helmdeck::QuestId> quest_list(const std::string& text) {
    std::vector<helmdeck::QuestId> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start) out.push_back(helmdeck::parse_quest_id(text.substr(start, comma - start)));
        start = comma + 1;
    }
    return out;
}

// A new draft of the profile, its band taken from the profile, with the
// given quests added through an editing session.
int route_new(const Command& cmd) {
    const std::filesystem::path workspace = cmd.get("--workspace");
    const std::string profile_id = cmd.get("--profile");
    const std::string name = cmd.get("--name");
    const auto quests = quest_list(cmd.find("--quests").value_or(""));
    const helmdeck::ProfileStore profiles(workspace / helmdeck::PROFILE_STORE_PATH);
    const auto profile = profiles.get(profile_id);
    if (!profile) throw helmdeck::KeyError(profile_id);
    helmdeck::RouteStore routes(workspace / helmdeck::ROUTE_STORE_PATH);
    helmdeck::RouteSession session(
        helmdeck::make_route(profile_id, name, profile->level_start.value_or(1), profile->level_end.value_or(60)));
    session.add(quests);
    const helmdeck::RouteDraft& stored = session.save(routes);
    print_line(helmdeck::write_json(helmdeck::route_to_json(stored), {.indent = 2, .sort_keys = true}));
    return 0;
}

using Subcommand = std::function<int(const Command&)>;

const std::map<std::string, Subcommand>& subcommands() {
    static const std::map<std::string, Subcommand> table{
        {"new", route_new},
        {"compile", route_compile},
        {"validate", route_validate},
        {"export", route_export},
    };
    return table;
}

}  // namespace

int cmd_route(const Command& cmd) { return subcommands().at(cmd.path()[1])(cmd); }

}  // namespace probe
