#include "commands.hpp"
#include "helmdeck/services/game_data.hpp"
#include "helmdeck/support/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

helmdeck::OrderedJson optional_int(const std::optional<std::int64_t>& v) {
    return v ? helmdeck::OrderedJson(*v) : helmdeck::OrderedJson(nullptr);
}

bool has_point(const std::optional<helmdeck::CanonicalEndpoint>& e) { return e && e->has_coords(); }

}  // namespace

// gamedata summary --repo R: the sizes of the tables.
// gamedata quests --repo R: every catalogue quest, ascending by id.
int cmd_gamedata(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() != 1 || (pos[0] != "summary" && pos[0] != "quests"))
        throw UsageError("gamedata summary|quests --repo R");
    helmdeck::GameData data(args.required("repo"));
    const auto snap = data.refresh();
    if (pos[0] == "summary") {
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
                       {"questLevel", optional_int(r.questLevel)},
                       {"minLevel", optional_int(r.minLevel)},
                       {"faction", r.faction ? helmdeck::OrderedJson(*r.faction) : helmdeck::OrderedJson(nullptr)},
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
