#include "commands.hpp"
#include "helmdeck/gamedata/endpoint_location.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

// Whether the side has a location by the rule validation and compilation use.
bool has_point(const std::optional<helmdeck::CanonicalEndpoint>& e) { return helmdeck::has_location(e); }

}  // namespace

// gamedata summary --repo R: the sizes of the tables.
// gamedata quests --repo R: every catalogue quest, ascending by id.
int cmd_gamedata(const Command& cmd) {
    helmdeck::GameData data(cmd.get("--repo"));
    const auto snap = data.refresh();
    if (cmd.path()[1] == "summary") {
        helmdeck::OrderedJson out = {{"quests", snap->catalog.size()},
                                     {"endpoints", snap->endpoints.size()},
                                     {"solo", snap->solo.size()},
                                     {"zones", snap->zones.u2n.size()}};
        print_line(out.dump());
        return 0;
    }
    helmdeck::OrderedJson out = helmdeck::OrderedJson::array();
    for (const auto& [qid, r] : snap->catalog) {
        const auto& ep = snap->endpoint(qid);
        out.push_back({{"id", qid},
                       {"name", r.name},
                       {"questLevel", helmdeck::optional_json(r.questLevel)},
                       {"minLevel", helmdeck::optional_json(r.minLevel)},
                       {"faction", helmdeck::optional_json(r.faction)},
                       {"raceMask", r.raceMask},
                       {"classMask", r.classMask},
                       {"prereqs", r.prereqs},
                       {"zone", snap->zone_name(r)},
                       {"pickup", has_point(ep.pickup)},
                       {"turnin", has_point(ep.turnin)}});
    }
    print_line(out.dump());
    return 0;
}

}  // namespace probe
