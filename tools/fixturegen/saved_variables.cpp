/*
 * Builds the saved-variable files of a demo game installation as Lua text and writes them below a
 * game root: six character files and two account-wide ones. The evidence text starts from the
 * endpoint rows drawn for the world. Quests with usable places become Shipped entries, each case
 * turns one into Sighting values, and record_of renders those as Record text. The character files
 * are filled with id lists cut from the world's ascending quest list. Along the way a JSON summary
 * collects which quest id stands for which case, so a consumer can look up the quest behind each
 * one.
 */
#include "saved_variables.hpp"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "demo_endpoints.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fixturegen {

namespace {

namespace fs = std::filesystem;
using helmdeck::CanonicalEndpoint;
using helmdeck::EndpointPair;

constexpr const char* kBetaFlavor = "_classic_beta_";
constexpr const char* kEraFlavor = "_classic_era_";
constexpr const char* kAccount = "DEMOACCOUNT";
// Aldren's charIdentity text spells this realm out again, so a change here has to be made there
// too if folder and file are to agree.
constexpr const char* kRealm = "Zozezod Demo";

// Rounds to a fixed number of decimals, so fixed(42.114, 2) gives "42.11". The buffer holds 63
// characters and snprintf cuts anything longer.
std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// Ends with a newline, so the Lua code that follows starts on its own line. The text from
// evidence_file already begins with it, while the other files get it through `head`.
std::string header(const QuestWorld& world) {
    return "-- Wayloft DEMO DATA: saved variables written by fixturegen (seed " + std::to_string(world.options.seed) +
           "). Not game data.\n";
}

// One evidence record, written as the collector writes it: bracketed keys.
class Record {
public:
    // Quoting is left to lua_string, so the value may be any text; raw would write it unquoted.
    Record& text(const std::string& key, const std::string& value) { return raw(key, lua_string(value)); }
    Record& num(const std::string& key, long long value) { return raw(key, std::to_string(value)); }
    Record& real(const std::string& key, double value, int decimals) { return raw(key, fixed(value, decimals)); }
    Record& flag(const std::string& key, bool value) { return raw(key, value ? "true" : "false"); }
    // The other setters end here. The value goes in verbatim and must already be a Lua expression,
    // and the key is not escaped. Fields keep the order of the calls, and a repeated key is
    // written twice rather than replaced.
    Record& raw(const std::string& key, const std::string& value) {
        fields_.push_back("[\"" + key + "\"] = " + value);
        return *this;
    }
    // Gives a table without a key of its own, so records placed one after another form a Lua
    // array. The trailing commas are legal Lua and spare a special case for the last field.
    std::string lua() const {
        std::string out = "      {\n";
        for (const auto& f : fields_) out += "        " + f + ",\n";
        return out + "      },\n";
    }

private:
    std::vector<std::string> fields_;
};

// Filled by position: the initialisers in evidence_file give the first seven members in this
// order, so moving one changes their meaning. event, source and attribution do not own their text
// and are set from string literals.
struct Sighting {
    const char* event;
    const char* source;
    int qid;
    std::string title;
    long long map;
    double x, y;  // fractions
    // Chooses the written form only; x and y stay fractions in either case.
    bool percent = true;
    long long npc = 0;
    std::string target = {};
    // Empty means "leave the field out". It must not be null, because record_of reads its first
    // character.
    const char* attribution = "";
    std::string session = "s1";
    std::string build = "61000";
    // A constant instead of the clock, so a repeated run writes the same text.
    long long time = 1777377800;
};

// Optional fields are dropped rather than written empty: title, npcID, targetName and
// npcAttribution appear only when set.
Record record_of(const Sighting& s) {
    Record r;
    r.text("event", s.event).text("source", s.source).num("questID", s.qid);
    if (!s.title.empty()) r.text("title", s.title);
    r.num("mapID", s.map);
    if (s.percent) {
        // A fraction of 0.4211 is written as 42.11 together with the coordinateSpace key.
        r.real("x", s.x * 100.0, 2).real("y", s.y * 100.0, 2).text("coordinateSpace", "UIMAP_PERCENT");
    } else {
        // The same 0.4211 stays 0.4211 here, and no coordinateSpace key is written.
        r.real("x", s.x, 4).real("y", s.y, 4);
    }
    if (s.npc) r.num("npcID", s.npc);
    if (!s.target.empty()) r.text("targetName", s.target);
    if (*s.attribution) r.text("npcAttribution", s.attribution);
    r.text("session", s.session).text("build", s.build).num("time", s.time).flag("approximatedPlayerPosition", true);
    return r;
}

// Reads the number after the first colon, so "NPC:123" gives 123. A missing colon, text that is no
// number or a value out of range gives 0, which record_of treats as no NPC.
long long entity_id(const CanonicalEndpoint& e) {
    const auto colon = e.entity.find(':');
    if (colon == std::string::npos) return 0;
    try {
        return std::stoll(e.entity.substr(colon + 1));
    } catch (...) {
        return 0;
    }
}

// Searching backwards from position 0 can match only at the very start, which makes this a prefix
// test.
bool is_npc(const CanonicalEndpoint& e) { return e.entity.rfind("NPC:", 0) == 0; }

// Shifts a fraction but keeps it within 0.03 to 0.97, so the result stays on the map: 0.95 moved
// by 0.09 gives 0.97, not 1.04. Near an edge the shift is therefore smaller than asked for.
double nudge(double v, double by) { return std::fmin(0.97, std::fmax(0.03, v + by)); }

// The quests the sightings are about: catalogue quests whose shipped pickup
// is an NPC with a place and whose turn-in has a place.
struct Shipped {
    // Points into world.quests, so the world must outlive this entry and its quest list must not
    // change meanwhile. The endpoints below are copies.
    const Quest* quest;
    CanonicalEndpoint pickup, turnin;
};

// The map is walked in ascending id order, so the entries that evidence_file picks by index are
// the same on each run for the same rows.
std::vector<Shipped> shipped_quests(const QuestWorld& world, const std::map<int, EndpointPair>& endpoints) {
    std::vector<Shipped> out;
    for (const auto& [id, pair] : endpoints) {
        // evidence_file dereferences the coordinates of both endpoints without testing them again
        // and relies on this filter.
        if (!pair.pickup || !pair.turnin || !pair.pickup->has_coords() || !pair.turnin->has_coords()) continue;
        if (!is_npc(*pair.pickup)) continue;
        // Rows whose id the world does not know are dropped.
        if (const Quest* q = world.quest(id)) out.push_back({q, *pair.pickup, *pair.turnin});
    }
    return out;
}

// A map of the world other than `map`.
long long other_map(const QuestWorld& world, long long map) {
    // The first zone on a different map wins. If there is none, map + 1 is returned, which no zone
    // of the world uses; callers need a different number, not a real map.
    for (const Zone& z : world.zones)
        if (z.ui_map_id != map) return z.ui_map_id;
    return map + 1;
}

// Returns the whole file text, header included, and adds evidenceRecords and evidenceCases to the
// summary. Nothing is written to disk here.
std::string evidence_file(const QuestWorld& world, helmdeck::OrderedJson& summary) {
    DemoRandom rng(repo_random_seed(world.options.seed));
    std::map<int, EndpointPair> endpoints;
    // If an id came twice, emplace would keep the first row.
    for (auto& [id, pair] : demo_endpoint_rows(world, rng)) endpoints.emplace(id, std::move(pair));
    const std::vector<Shipped> shipped = shipped_quests(world, endpoints);
    // The cases below use shipped[0] to shipped[5], one quest each, so that no case disturbs
    // another. With fewer entries those accesses would run past the end.
    if (shipped.size() < 6) throw std::invalid_argument("the world is too small for the demo evidence records");

    std::vector<Record> records;
    // Renders the sighting at once, so a caller can change the same variable afterwards and add it
    // again without touching the earlier record.
    auto add = [&](const Sighting& s) { records.push_back(record_of(s)); };
    // A pickup at the shipped place moved by dx and dy, with the shipped NPC. The cases take this
    // as a base and overwrite only what makes them special.
    auto pickup_of = [](const Shipped& q, double dx, double dy) {
        Sighting s{"GIVER", "QUEST_DETAIL", q.quest->id, q.quest->name, *q.pickup.mapID,
                   nudge(*q.pickup.x, dx), nudge(*q.pickup.y, dy)};
        s.npc = entity_id(q.pickup);
        s.target = q.pickup.name;
        s.attribution = "LIVE_QUEST_UNIT";
        return s;
    };
    // The counterpart for turn-ins. It switches percent off, so these records carry plain
    // fractions and no coordinate space.
    auto turnin_of = [](const Shipped& q, double dx, double dy) {
        Sighting s{"TURNIN", "QUEST_TURNED_IN", q.quest->id, q.quest->name, *q.turnin.mapID,
                   nudge(*q.turnin.x, dx), nudge(*q.turnin.y, dy)};
        s.npc = entity_id(q.turnin);
        s.target = q.turnin.name;
        s.attribution = "CORRELATED_ENDER";
        s.percent = false;
        return s;
    };
    helmdeck::OrderedJson cases;

    // Seen where the addon ships it, in two sessions: no finding, a match.
    const Shipped& agreeing = shipped[0];
    Sighting a1 = pickup_of(agreeing, 0.004, 0.004);
    add(a1);
    a1.session = "s2";
    a1.time += 3600;
    add(a1);
    add(turnin_of(agreeing, 0.003, -0.002));
    // x is set after pickup_of on purpose: passed through nudge, it would be held at 0.97.
    Sighting beyond = pickup_of(agreeing, 0, 0);
    beyond.event = "OBJECTIVE_PROGRESS_AT_PLAYER";
    beyond.source = "QUEST_LOG_UPDATE";
    beyond.x = 1.5;  // written as 150 percent: no place
    add(beyond);
    cases["agreeing"] = agreeing.quest->id;

    // The pickup seen well away from the shipped pickup.
    const Shipped& moved = shipped[1];
    // Moves x by 0.09 of the map: a shipped 0.40 is written as 49.00.
    add(pickup_of(moved, 0.09, 0.0));
    cases["pickupConflict"] = moved.quest->id;

    // The turn-in seen only on another map, by an NPC the collector could not tie to the quest.
    const Shipped& elsewhere = shipped[2];
    // Position and title stay those of the shipped turn-in; map, NPC id and name are replaced. The
    // empty attribution makes record_of leave npcAttribution out.
    Sighting t = turnin_of(elsewhere, 0, 0);
    t.event = "ENDER";
    t.source = "QUEST_COMPLETE";
    t.map = other_map(world, *elsewhere.turnin.mapID);
    t.npc = 99999;
    t.target = "Wandering Trader";
    t.attribution = "";
    add(t);
    cases["turninDifferentMap"] = elsewhere.quest->id;

    // One place seen under two client builds: a conflict for the location sync.
    const Shipped& rebuilt = shipped[3];
    // Both records share the exact position, so only build and session tell them apart.
    Sighting b1 = pickup_of(rebuilt, 0.002, 0.001);
    add(b1);
    b1.build = "61100";
    b1.session = "s3";
    add(b1);
    cases["buildConflict"] = rebuilt.quest->id;

    // Accepted near the giver (fractions, no coordinate space), objectives advanced elsewhere.
    const Shipped& objectives = shipped[4];
    Sighting acc = pickup_of(objectives, -0.003, 0.002);
    acc.event = "ACCEPT";
    acc.source = "QUEST_ACCEPTED";
    acc.percent = false;
    add(acc);
    // Two separate spots, moved in opposite directions on the axes: a giver at 0.40, 0.50 gives
    // 0.52, 0.38 and 0.55, 0.35.
    for (double d : {0.12, 0.15}) {
        Sighting o = pickup_of(objectives, d, -d);
        o.event = "OBJECTIVE_PROGRESS_AT_PLAYER";
        o.source = "QUEST_LOG_UPDATE";
        o.attribution = "";
        add(o);
    }
    cases["objectives"] = objectives.quest->id;

    // An ender event from the quest detail window counts as a pickup; 0.06 away.
    const Shipped& odd = shipped[5];
    // The source stays QUEST_DETAIL from pickup_of; only the event changes.
    Sighting e = pickup_of(odd, 0.06, 0.0);
    e.event = "ENDER";
    add(e);
    cases["enderAtDetail"] = odd.quest->id;

    // A quest only the client knows, seen twice, and one seen once.
    std::vector<const Quest*> unknown;
    for (const Quest& q : world.quests)
        if (!q.in_catalog) unknown.push_back(&q);
    const Zone* zone = world.zones.empty() ? nullptr : &world.zones.front();
    // Falls back to map 1 when the world has no zones. The malformed tables further down use this
    // value too.
    const long long zone_map = zone ? zone->ui_map_id : 1;
    // With fewer than two such quests both cases are skipped and their keys are absent from the
    // summary.
    if (unknown.size() >= 2) {
        Sighting u{"GIVER", "GOSSIP_AVAILABLE", unknown[0]->id, unknown[0]->cache_name(), zone_map, 0.4211, 0.5533};
        u.npc = 70001;
        u.target = "Unlisted Giver";
        u.attribution = "LIVE_QUEST_UNIT";
        add(u);
        // A turn-in 0.0091 of the map away from the pickup: 43.02 against 42.11.
        Sighting u2 = u;
        u2.event = "TURNIN";
        u2.source = "QUEST_TURNED_IN";
        u2.x = 0.4302;
        add(u2);
        // Copied from u, not u2, so it is again a pickup at the first place, for another quest.
        Sighting once = u;
        once.qid = unknown[1]->id;
        once.title = unknown[1]->cache_name();
        add(once);
        cases["unknownTwice"] = unknown[0]->id;
        cases["unknownOnce"] = unknown[1]->id;
    }

    // A catalogue quest the repository ships no endpoint for.
    for (const Quest& q : world.quests) {
        // Tests all endpoint rows, not the filtered shipped list, since a row without coordinates
        // is still a row. The zone test also protects the dereference below. Only the first match
        // is used; without one the case key is missing.
        if (!q.in_catalog || endpoints.count(q.id) || !world.zone(q.area_id)) continue;
        Sighting s{"GIVER", "QUEST_DETAIL", q.id, q.name, world.zone(q.area_id)->ui_map_id, 0.3301, 0.6602};
        s.npc = 70002;
        s.target = "Unshipped Giver";
        s.attribution = "CORRELATED_GIVER";
        add(s);
        cases["noShippedEndpoint"] = q.id;
        break;
    }

    std::string body;
    for (const Record& r : records) body += r.lua();
    // Tables the reader must pass over: no quest id, a quest id as text,
    // a record holding a nested table, and a table without an event.
    body += Record().text("event", "GIVER").num("questID", 0).num("mapID", zone_map).real("x", 0.5, 4).real("y", 0.5, 4).lua();
    body += Record().text("event", "GIVER").text("questID", "abc").num("mapID", zone_map).lua();
    // Carries the agreeing quest's real id, so a reader that accepted it would add a sighting at
    // 0.01, 0.01 to that quest.
    body += "      {\n        [\"event\"] = \"GIVER\",\n        [\"questID\"] = " + std::to_string(agreeing.quest->id) +
            ",\n        [\"extra\"] = { [\"note\"] = \"nested junk\" },\n        [\"mapID\"] = 1,\n        [\"x\"] = 0.01,\n"
            "        [\"y\"] = 0.01,\n      },\n";
    body += Record().num("questID", moved.quest->id).text("source", "QUEST_DETAIL").lua();
    // Counts only the entries in records, between 12 and 16 depending on the optional cases; the
    // four tables to be passed over are in the body but not in this number.
    summary["evidenceRecords"] = records.size();
    summary["evidenceCases"] = cases;

    return header(world) + "WayloftDB = {\n  [\"settings\"] = {\n    [\"sightbook\"] = true,\n  },\n"
                           "  [\"betaEvidence\"] = {\n    [\"schema\"] = 3,\n    [\"records\"] = {\n" +
           body + "    },\n  },\n}\n";
}

// Ids 3 and 7 give "{ 3, 7 }", an empty list gives "{}".
std::string id_array(const std::vector<int>& ids) {
    std::string out = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : " ") + std::to_string(ids[i]);
    return out + (ids.empty() ? "}" : " }");
}

// Ids become keys here, so 3 and 7 give "{ [3] = true, [7] = true, }".
std::string id_set(const std::vector<int>& ids) {
    std::string out = "{";
    for (int id : ids) out += " [" + std::to_string(id) + "] = true,";
    return out + " }";
}

// Catalogue quests of a faction (or both) up to a level, ascending.
std::vector<int> quests_for(const QuestWorld& world, const std::string& faction, int max_level, std::size_t count) {
    // Takes the first matches in the world's ascending order and may return fewer than count.
    std::vector<int> out;
    for (const Quest& q : world.quests) {
        if (out.size() >= count) break;
        // The lower bound also drops quests that scale to the player, whose level is -1.
        if (!q.in_catalog || q.quest_level < 1 || q.quest_level > max_level) continue;
        // Quests open to both factions pass for either one, so the Alliance and Horde lists can
        // share ids.
        if (!q.faction.empty() && q.faction != faction) continue;
        out.push_back(q.id);
    }
    return out;
}

// Stops at the end of the list: a start beyond it gives an empty result, so small worlds yield
// shorter lists instead of failing.
std::vector<int> slice(const std::vector<int>& ids, std::size_t from, std::size_t count) {
    std::vector<int> out;
    for (std::size_t i = from; i < ids.size() && i < from + count; ++i) out.push_back(ids[i]);
    return out;
}

void write_character(const fs::path& flavor, const std::string& realm, const std::string& character,
                     const std::string& text) {
    helmdeck::write_file_atomic(flavor / "WTF" / "Account" / kAccount / realm / character / "SavedVariables" /
                                    "Wayloft.lua",
                                text);
}

}  // namespace

// The character files come first and the evidence text is built after them, so when evidence_file
// throws for a small world, the character files are already on disk.
helmdeck::OrderedJson write_saved_variables(const QuestWorld& world, const fs::path& game_root) {
    helmdeck::OrderedJson summary;
    const fs::path beta = game_root / kBetaFlavor;
    const fs::path era = game_root / kEraFlavor;
    const std::string head = header(world);

    const std::vector<int> alliance = quests_for(world, "Alliance", 14, 40);
    const std::vector<int> horde = quests_for(world, "Horde", 14, 40);
    const std::vector<int> completed = slice(alliance, 0, 25);
    // The three cuts do not overlap: positions 0 to 24 are completed, 25 to 27 active and 28 to 29
    // ready. Only the id added below appears in two lists.
    std::vector<int> active = slice(alliance, 25, 3);
    if (!completed.empty()) active.push_back(completed.front());  // also completed: listed only as completed
    const std::vector<int> ready = slice(alliance, 28, 2);

    // A complete export of the whole history.
    write_character(beta, kRealm, "Aldren",
                    head + "WayloftCharDB = {\n"
                           "  [\"charIdentity\"] = { [\"name\"] = \"Aldren\", [\"realm\"] = \"Zozezod Demo\", "
                           "[\"race\"] = \"Human\", [\"class\"] = \"PRIEST\", [\"faction\"] = \"Alliance\", "
                           "[\"guid\"] = \"Player-4711-0A1B2C3D\" },\n"
                           "  [\"progressExport\"] = {\n    [\"schemaVersion\"] = 1,\n    [\"level\"] = 12,\n"
                           "    [\"xp\"] = 4210,\n    [\"xpMax\"] = 8800,\n    [\"savedAt\"] = 1777370000,\n"
                           "    [\"build\"] = \"1.15.7.61000\",\n    [\"completeHistory\"] = true,\n"
                           "    [\"completedQuestIDs\"] = " + id_array(completed) + ",\n"
                           "    [\"activeQuestIDs\"] = " + id_array(active) + ",\n"
                           "    [\"readyQuestIDs\"] = " + id_set(ready) + ",\n  },\n}\n");
    // No export: what the route engine remembers.
    const std::vector<int> h = slice(horde, 0, 8);
    // Stands in "1" when the list is too short, so the Lua text stays well formed in a small
    // world.
    auto hid = [&](std::size_t i) { return i < h.size() ? std::to_string(h[i]) : std::string("1"); };
    // Each of the eight ids appears at one spot only, across sig, prevSig, changes and
    // candidateState, so what a reader reports for a quest can be traced to one source. The entry
    // levels 9 and 7 differ as well.
    write_character(beta, kRealm, "Brakka",
                    head + "WayloftCharDB = {\n"
                           "  [\"charIdentity\"] = { [\"name\"] = \"Brakka\", [\"race\"] = \"Orc\", "
                           "[\"class\"] = \"Warrior\", [\"faction\"] = \"Horde\" },\n"
                           "  [\"guideProgress\"] = {\n    [\"horde_1_12\"] = {\n      [\"entry\"] = {\n"
                           "        [\"level\"] = 9,\n        [\"sig\"] = \"9|" + hid(0) + "=T;" + hid(1) + "=T;" +
                           hid(2) + "=A:1,0;" + hid(3) + "=R\",\n        [\"prevSig\"] = \"8|" + hid(4) + "=turned\",\n"
                           "        [\"changes\"] = { \"QUEST TURNED IN: " + hid(5) + "\", \"step advanced\" },\n"
                           "      },\n    },\n    [\"horde_12_17\"] = {\n      [\"entry\"] = { [\"level\"] = 7 },\n    },\n  },\n"
                           "  [\"candidateState\"] = { [" + hid(6) + "] = \"ACCEPTED\", [" + hid(7) + "] = \"declined\" },\n}\n");
    // The character's identity as an unknown name and an unspecific race.
    write_character(beta, kRealm, "Mirelle-Old",
                    head + "WayloftCharDB = {\n  [\"charIdentity\"] = { [\"name\"] = \"Unknown\", "
                           "[\"race\"] = \"Skyborne\", [\"faction\"] = \"Horde\" },\n}\n");
    // A file cut off in the middle of a table.
    write_character(beta, kRealm, "Cracked",
                    head + "WayloftCharDB = {\n  [\"charIdentity\"] = { [\"name\"] = \"Cracked\",\n  [\"progressExport\"] = {\n");
    // Another addon's file under the route addon's name.
    write_character(beta, kRealm, "Quiet", head + "QuietAddonDB = {\n  [\"enabled\"] = true,\n}\n");
    // The second flavour: an export of a newer schema, read all the same.
    write_character(era, "Second Realm", "Vessa",
                    head + "WayloftCharDB = {\n"
                           "  [\"progressExport\"] = {\n    [\"schemaVersion\"] = 2,\n    [\"name\"] = \"Vessa\",\n"
                           "    [\"race\"] = \"Night Elf\",\n    [\"class\"] = \"druid\",\n    [\"faction\"] = \"Alliance\",\n"
                           "    [\"level\"] = 6.5,\n    [\"savedAt\"] = 1777300000,\n"
                           "    [\"completedQuestIDs\"] = " + id_array(slice(alliance, 0, 4)) + ",\n  },\n}\n");

    // Account-wide files: the evidence collector's records, and a file without them.
    const fs::path beta_account_sv = beta / "WTF" / "Account" / kAccount / "SavedVariables" / "Wayloft.lua";
    helmdeck::write_file_atomic(beta_account_sv, evidence_file(world, summary));
    helmdeck::write_file_atomic(era / "WTF" / "Account" / kAccount / "SavedVariables" / "Wayloft.lua",
                                head + "WayloftDB = {\n  [\"settings\"] = {\n    [\"sightbook\"] = false,\n  },\n}\n");
    summary["flavors"] = helmdeck::OrderedJson::array({beta.string(), era.string()});
    // Kept by hand: it must match the number of write_character calls above, the cut-off file and
    // the other addon's file included.
    summary["characters"] = 6;
    summary["evidenceFile"] = beta_account_sv.string();
    return summary;
}

}  // namespace fixturegen
