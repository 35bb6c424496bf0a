/*
 * Builds the demo quest world in memory from a seed and renders its catalogue as Lua text.
 * build_quest_world checks the counts and then lets a Builder make zones, creatures, objects and
 * items, and finally quests, each step reading the tables that the earlier ones filled. All steps
 * draw from one random stream, so adding, removing or moving a single draw changes everything
 * generated after it. The quests are sorted by id at the end, which the lookup by id depends on.
 * The catalogue text then takes just the quests marked as catalogued.
 */
#include "quest_world.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "helmdeck/support/file_io.hpp"

namespace fixturegen {

// One step of the SplitMix64 generator: the state advances by a fixed constant and the result is a
// scrambled copy of it. The unsigned arithmetic wraps by definition, so a seed gives the same
// number sequence on every platform.
std::uint64_t DemoRandom::next() {
    // The constant is odd, so the state runs through all 64-bit values before it repeats, and a
    // seed of 0 works as well as another.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Both ends are included. An empty or single-value range returns lo without drawing, so such a
// call does not advance the stream.
int DemoRandom::uniform(int lo, int hi) {
    if (hi <= lo) return lo;
    // For uniform(3, 40) the span is 38, and the remainder 0 to 37 is added to 3. hi - lo is
    // computed as an int and must not overflow.
    const auto span = static_cast<std::uint64_t>(hi - lo) + 1;
    return lo + static_cast<int>(next() % span);
}

bool DemoRandom::chance(double probability) {
    // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the 53rd. The
    // result is at least 0 and below 1, so a probability of 0 never succeeds and 1 always does.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0) < probability;
}

namespace {

struct ZoneSeed {
    const char* name;
    int min_level;
    int max_level;
    // Empty for a neutral zone, whose quests then draw their own faction in ordinary().
    const char* faction;
    int weight;  // share of the catalogue's quests
};

// Invented zones covering levels 1 to 60.
const ZoneSeed kZoneSeeds[] = {
    {"Brightmeadow Vale", 1, 10, "Alliance", 5},   {"Frostcairn Hollow", 1, 10, "Alliance", 5},
    {"Silverleaf Glade", 1, 10, "Alliance", 5},    {"Aerie of the High Order", 1, 10, "Alliance", 4},
    {"Redstone Badlands", 1, 10, "Horde", 5},      {"Gloomfen Marsh", 1, 10, "Horde", 5},
    {"Thunderhoof Plains", 1, 10, "Horde", 5},     {"Windshaper Spires", 1, 10, "Horde", 4},
    {"Ashgrove Reach", 10, 20, "Alliance", 6},     {"Cinderhall Wastes", 10, 20, "Horde", 6},
    {"Mistral Coast", 12, 22, "", 6},              {"Hollowpine Woods", 18, 28, "", 6},
    {"Saltmarrow Fens", 20, 30, "", 5},            {"Duskwater Highlands", 25, 35, "", 6},
    {"Brambleguard Hills", 28, 38, "Alliance", 4}, {"Scorchridge Canyon", 28, 38, "Horde", 4},
    {"Glasswind Desert", 35, 45, "", 6},           {"Verdant Drowning", 40, 48, "", 5},
    {"Ironvein Peaks", 42, 50, "", 5},             {"Whisperfall Jungle", 45, 52, "", 5},
    {"Emberdeep Caldera", 50, 56, "", 5},          {"Frostveil Expanse", 52, 58, "", 5},
    {"Starfall Crater", 55, 60, "", 4},            {"The Ashen Bulwark", 56, 60, "", 4},
};

// The word lists shape the output: adding, removing or reordering entries changes what a given
// seed produces.
const std::vector<std::string> kBeasts = {"Prowler", "Mireback", "Gnasher", "Cutpurse", "Shade",
                                          "Stalker", "Crawler", "Wisp",    "Brute",    "Howler"};
// Used twice: entities() makes one item of each entry, and quest titles append a plain "s" to
// some, so an entry should read well in the plural.
const std::vector<std::string> kThings = {"Emberroot Bulb", "Lantern Shard", "Thornback Hide", "Glimmer Moth Wing",
                                          "Sunken Ledger",  "Rusted Sigil",  "Hollow Reed",    "Ashen Totem",
                                          "Mirewing Egg",   "Copper Bell",   "Saltglass Bead", "Wardstone Chip"};
const std::vector<std::string> kObjects = {"Ember Brazier", "Sunken Chest", "Warding Stone", "Moss-covered Cairn",
                                           "Signal Horn",   "Tidewater Trap", "Old Beacon",  "Cracked Altar"};
const std::vector<std::string> kVerbs = {"Gather", "Recover", "Hunt", "Cleanse", "Scout",
                                         "Deliver", "Guard", "Mend", "Silence", "Track"};
const std::vector<std::string> kPeople = {"Warden Ilsa", "Old Brannoc", "Scribe Telwyn", "Mother Orla",
                                          "Captain Dervan", "Seeker Amaru", "Tinker Pell", "Elder Saru",
                                          "Quartermaster Hale", "Ranger Vess"};
const std::vector<std::string> kAdjectives = {"Lost", "Silent", "Broken", "Gilded", "Drowned",
                                              "Whispering", "Last", "Forgotten", "Burning", "Hidden"};
const std::vector<std::string> kLandmarks = {"the Old Mill", "Greywatch Tower", "the Salt Road", "Kestrel Ford",
                                             "the Ember Pits", "Duskhollow Camp", "the Drowned Crossing",
                                             "Bramble Gate"};
const std::vector<std::string> kRequests = {"Errand", "Favour", "Last Wish", "Ledger", "Supper", "Warning"};

// Drops a leading "The " first, so "The Ashen Bulwark" gives "Ashen" and not "The". A name without
// a space comes back whole.
std::string first_word(const std::string& name) {
    const std::string n = name.rfind("The ", 0) == 0 ? name.substr(4) : name;
    const auto space = n.find(' ');
    return space == std::string::npos ? n : n.substr(0, space);
}

// Chooses one of six equally likely patterns. Nothing prevents two quests from sharing a title, so
// code must tell quests apart by id.
std::string quest_title(DemoRandom& rng, const Zone& zone) {
    switch (rng.uniform(0, 5)) {
        case 0: return rng.pick(kVerbs) + " the " + rng.pick(kThings) + "s";
        case 1: return rng.pick(kThings) + "s for " + rng.pick(kPeople);
        case 2: return "The " + rng.pick(kAdjectives) + " " + rng.pick(kThings);
        case 3: return first_word(zone.name) + " " + rng.pick(kBeasts) + " Patrol";
        case 4: return "Trouble at " + rng.pick(kLandmarks);
        default: return rng.pick(kPeople) + "'s " + rng.pick(kRequests);
    }
}

// Grows with the square of the level: level 1 gives 40 + 9 + 55 = 104 and level 10 gives 40 + 900
// + 550 = 1490. The lower bound of 1 applies to the squared part only.
int reward_for(int level) { return 40 + std::max(level, 1) * std::max(level, 1) * 9 + level * 55; }

// Holds the state shared by the generation steps. It keeps a reference to the options, which must
// outlive it.
struct Builder {
    const QuestWorldOptions& options;
    DemoRandom rng;
    QuestWorld world;
    // Keyed by area id and filled by entities(). objectives_for() picks from these lists, so they
    // must exist before the first quest is made.
    std::map<int, std::vector<int>> creatures_by_zone;
    std::map<int, std::vector<int>> objects_by_zone;

    explicit Builder(const QuestWorldOptions& o) : options(o), rng(o.seed) { world.options = o; }

    // Adds the zones in the order of kZoneSeeds. quests() relies on that order when it reads a
    // zone's weight by index.
    void zones() {
        int area = 12;
        int ui_map = 1401;
        for (const ZoneSeed& seed : kZoneSeeds) {
            Zone z;
            z.area_id = area;
            z.ui_map_id = ui_map++;
            z.name = seed.name;
            z.min_level = seed.min_level;
            z.max_level = seed.max_level;
            z.faction = seed.faction;
            world.zones.push_back(z);
            // The step is at least 3, so area ids are unique and rising. Even with the largest
            // steps, the last of the 24 zones stays at or below 12 + 23 * 40 = 932, well clear of
            // the area 9415 that gen_repo adds.
            area += rng.uniform(3, 40);
        }
    }

    void entities() {
        // Ids only ever grow by at least 1, so none repeats. With 6 creatures in each of 24 zones
        // and steps up to 9, the highest possible id is 3000 + 144 * 9 = 4296.
        int creature_id = 3000;
        int object_id = 180000;
        for (const Zone& z : world.zones) {
            const std::string prefix = first_word(z.name);
            for (int i = 0; i < 6; ++i) {
                creature_id += rng.uniform(1, 9);
                world.creatures.push_back({creature_id, prefix + " " + rng.pick(kBeasts), z.area_id});
                creatures_by_zone[z.area_id].push_back(creature_id);
            }
            for (int i = 0; i < 3; ++i) {
                object_id += rng.uniform(1, 30);
                world.objects.push_back({object_id, rng.pick(kObjects), z.area_id});
                objects_by_zone[z.area_id].push_back(object_id);
            }
        }
        // Items belong to no zone; an item objective may name any of them wherever the quest is.
        int item_id = 20000;
        for (const std::string& thing : kThings) {
            item_id += rng.uniform(1, 50);
            world.items.push_back({item_id, thing});
        }
    }

    // Draws 0 to 3 objectives for a quest of the zone. An empty result is normal and makes
    // ordinary() word the quest as a conversation.
    std::vector<QuestObjective> objectives_for(const Zone& z, int level) {
        std::vector<QuestObjective> out;
        const int count = rng.uniform(0, 3);
        for (int i = 0; i < count; ++i) {
            QuestObjective o;
            const int roll = rng.uniform(0, 9);
            // Rolls 0 to 3 give type 0 (a kill), 4 to 6 type 1 (an item), 7 and 8 type 2 (an
            // object) and 9 type 3 (a place to scout), so 40, 30, 20 and 10 percent.
            o.type = roll < 4 ? 0 : roll < 7 ? 1 : roll < 9 ? 2 : 3;
            o.amount = o.type == 2 || o.type == 3 ? 1 : rng.uniform(4, 12);
            if (o.type == 0) {
                o.target_id = rng.pick(creatures_by_zone[z.area_id]);
                // The lookup result can be used without a null check because the id was just taken
                // from a list that entities() filled together with world.creatures.
                o.text = world.creature(o.target_id)->name + " slain";
            } else if (o.type == 1) {
                const Item& item = rng.pick(world.items);
                o.target_id = item.id;
                o.text = item.name;
            } else if (o.type == 2) {
                o.target_id = rng.pick(objects_by_zone[z.area_id]);
                o.text = world.object(o.target_id)->name + " used";
            } else {
                // This id has no entry in the world's tables. Each area owns ten values, 5120 to
                // 5129 for area 12, and areas lie at least 3 apart, so the ranges never overlap.
                o.target_id = 5000 + z.area_id * 10 + rng.uniform(0, 9);
                o.text = "Scout " + rng.pick(kLandmarks);
            }
            (void)level;
            out.push_back(o);
        }
        return out;
    }

    // Makes a standalone quest of the zone. Callers then adjust it: quests() adds chains, edges()
    // bends single fields and fresh() takes it out of the catalogue.
    Quest ordinary(int id, const Zone& z) {
        Quest q;
        q.id = id;
        q.area_id = z.area_id;
        q.zone = z.name;
        q.name = quest_title(rng, z);
        q.quest_level = rng.uniform(z.min_level, z.max_level);
        // Up to five levels below the quest level but never below 1, so a level 3 quest with a
        // draw of 5 gets 1 and not -2.
        q.min_level = std::max(1, q.quest_level - rng.uniform(0, 5));
        // A neutral zone gives Alliance to 25 percent, Horde to 33 percent of the remaining 75,
        // about as many, and no faction to the other half. The second draw happens only when the
        // first fails.
        q.faction = z.faction.empty() ? (rng.chance(0.25) ? "Alliance" : rng.chance(0.33) ? "Horde" : "") : z.faction;
        if (!q.faction.empty() && rng.chance(0.3))
            q.race_mask = q.faction == "Alliance" ? masks::kAllianceAll : masks::kHordeAll;
        // The draw indexes kClassBits from 0 to 8, so that table needs at least nine entries.
        if (rng.chance(0.03)) q.class_mask = masks::kClassBits[rng.uniform(0, 8)];
        q.reward_xp = reward_for(q.quest_level);
        q.objectives = objectives_for(z, q.quest_level);
        q.objective_text = q.objectives.empty() ? "Speak with " + rng.pick(kPeople) + " in " + z.name + "."
                                                : "Complete the task for " + rng.pick(kPeople) + ".";
        q.description = "Demo quest of the invented zone " + z.name + ". Not game data.";
        return q;
    }

    // Makes the plain quests zone by zone, then the edge records, then those only the client
    // knows, and sorts the lot.
    void quests() {
        int total_weight = 0;
        for (const ZoneSeed& s : kZoneSeeds) total_weight += s.weight;
        // The 12 must equal the number of add() calls in edges(), because these records are taken
        // out of the requested total and not added to it. Catalogues below 40 get none.
        const int edge_count = options.edge_records && options.catalog_quests >= 40 ? 12 : 0;
        const int plain = options.catalog_quests - edge_count;
        int id = 1000;
        int made = 0;
        for (std::size_t zi = 0; zi < world.zones.size(); ++zi) {
            const Zone& z = world.zones[zi];
            // The weights add up to 120, so with 4188 plain quests a zone of weight 5 gets 4188 *
            // 5 / 120 = 174, rounded down. The last zone takes whatever the rounding left over,
            // which keeps the total exact.
            int share = zi + 1 == world.zones.size() ? plain - made
                                                      : plain * kZoneSeeds[zi].weight / total_weight;
            share = std::max(0, std::min(share, plain - made));
            // Index of the zone's previous quest; chains run inside a zone.
            std::size_t previous_index = 0;
            bool has_previous = false;
            for (int i = 0; i < share; ++i) {
                // Steps of 1 to 3 leave holes between the ids, which fresh() later fills.
                id += rng.uniform(1, 3);
                Quest q = ordinary(id, z);
                // Looked up anew on every round, because the push_back below may move the vector's
                // contents and leave an older pointer dangling.
                Quest* previous = has_previous ? &world.quests[previous_index] : nullptr;
                if (previous && rng.chance(0.45)) {
                    q.prereqs.push_back(previous->id);
                    // The new quest is not stored yet, so the last element is the previous quest
                    // and size() - 2 is the one before it; hence the test for two quests.
                    if (rng.chance(0.1) && world.quests.size() >= 2)
                        q.prereqs.push_back(world.quests[world.quests.size() - 2].id);
                    // A follow-up is never lower in level than the quest it requires. The reward
                    // depends on the level and has to be computed again afterwards.
                    q.quest_level = std::max(q.quest_level, previous->quest_level);
                    q.min_level = std::max(q.min_level, previous->min_level);
                    q.reward_xp = reward_for(q.quest_level);
                    previous->next_in_chain = q.id;
                }
                // The draw runs from 1 to 100, so a share of 0 puts no plain quest in the client
                // cache and 100 puts in all of them.
                q.in_client_cache = rng.uniform(1, 100) <= options.cache_share_percent;
                if (q.in_client_cache && rng.chance(0.004)) q.client_quest_level = q.quest_level + 1;
                world.quests.push_back(q);
                previous_index = world.quests.size() - 1;
                has_previous = true;
                ++made;
            }
        }
        // The edge records start 100 above the last plain id. fresh() must come after them, since
        // it collects the ids already taken.
        edges(id + 100, edge_count);
        fresh(options.new_quests);
        // New quests were appended with ids from the gaps, so the list is out of order here, and
        // QuestWorld::quest() needs it ascending.
        std::sort(world.quests.begin(), world.quests.end(), [](const Quest& a, const Quest& b) { return a.id < b.id; });
    }

    // Catalogue records at the edges of the format and quests whose client
    // data differs from the catalogue.
    void edges(int first_id, int count) {
        // The count serves only as a switch; how many records are made is fixed by the calls
        // below.
        if (count == 0) return;
        const Zone& z = world.zones[8];
        int id = first_id;
        // The change is applied last, on a complete quest, so it can override any field while the
        // rest stays plausible. Ids advance by 7.
        auto add = [&](auto&& tweak) {
            Quest q = ordinary(id, z);
            q.in_client_cache = true;
            tweak(q);
            world.quests.push_back(q);
            id += 7;
        };
        add([](Quest& q) { q.form.empty_body = true; });
        add([](Quest& q) { q.form.name = false; });
        // The quotation marks force lua_string to escape.
        add([](Quest& q) { q.name = "The \"Lost\" Lantern of Kestrel Ford"; });
        // UTF-8 bytes for letters outside ASCII, which lua_string passes through unchanged.
        add([](Quest& q) { q.name = "\xC3\x86rinwood Caf\xC3\xA9 Deliveries"; });
        // Only the level changes; the minimum level and reward keep the values drawn for the
        // original one.
        add([](Quest& q) { q.quest_level = -1; });
        add([](Quest& q) { q.form.zone_id = false; });
        add([](Quest& q) { q.form.zone_name = false; });
        add([](Quest& q) { q.form.levels = false; });
        add([](Quest& q) {
            std::string lower = q.name;
            // Lowers ASCII letters only and ignores the locale, so the client's name differs from
            // the catalogue's in case alone.
            for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            q.client_name = lower;
        });
        add([](Quest& q) { q.client_name = "Renamed: " + q.name; });
        // The catalogue keeps its own level, so the two sources disagree by two levels for this
        // quest.
        add([](Quest& q) { q.client_quest_level = q.quest_level + 2; });
        add([](Quest& q) { q.client_min_level = q.min_level + 1; });
    }

    // Quests the client knows and the catalogue does not; half of them take
    // ids in the gaps between catalogue ids.
    void fresh(int count) {
        std::set<int> used;
        for (const Quest& q : world.quests) used.insert(q.id);
        const int top = used.empty() ? 1000 : *used.rbegin();
        int gap_probe = 1000;
        for (int i = 0; i < count; ++i) {
            int id;
            if (i % 2 == 0) {
                // Jumps ahead by 150 to 400 and then moves on to the nearest free id. The probe
                // never goes back, so these ids rise from one round to the next.
                gap_probe += rng.uniform(150, 400);
                while (used.count(gap_probe)) ++gap_probe;
                id = gap_probe;
            } else {
                // Odd rounds go beyond the catalogue: with a highest id of 9500, round 1 gives
                // 10001 and round 3 gives 10003.
                id = top + 500 + i;
            }
            used.insert(id);
            const Zone& z = world.zones[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(world.zones.size()) - 1))];
            Quest q = ordinary(id, z);
            // Keeps the quest out of both the written catalogue and catalog_count().
            q.in_catalog = false;
            q.in_client_cache = true;
            world.quests.push_back(q);
        }
    }
};

// Appends one quest as a single table line. The form flags decide which fields are left out, so a
// reader can meet incomplete records.
void append_record(std::string& out, const Quest& q) {
    out += "  [" + std::to_string(q.id) + "] = {";
    if (q.form.empty_body) {
        out += "},\n";
        return;
    }
    // Fields are gathered first and joined at the end, so a missing one leaves no stray comma. The
    // reward is added without a condition, so the list is never empty.
    std::vector<std::string> fields;
    if (q.form.name) fields.push_back("name = " + lua_string(q.name));
    if (q.form.levels) {
        fields.push_back("questLevel = " + std::to_string(q.quest_level));
        fields.push_back("minLevel = " + std::to_string(q.min_level));
    }
    if (!q.faction.empty()) fields.push_back("faction = " + lua_string(q.faction));
    if (q.race_mask) fields.push_back("raceMask = " + std::to_string(q.race_mask));
    if (q.class_mask) fields.push_back("classMask = " + std::to_string(q.class_mask));
    if (!q.prereqs.empty()) {
        std::string list = "prereqs = { ";
        for (std::size_t i = 0; i < q.prereqs.size(); ++i) list += (i ? ", " : "") + std::to_string(q.prereqs[i]);
        fields.push_back(list + " }");
    }
    if (q.form.zone_name) fields.push_back("zone = " + lua_string(q.zone));
    if (q.form.zone_id) fields.push_back("zoneId = " + std::to_string(q.area_id));
    fields.push_back("rewardXP = " + std::to_string(q.reward_xp));
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : " ") + fields[i];
    out += " },\n";
}

}  // namespace

// A binary search that needs quests in ascending id order, which holds once the Builder has
// finished. The pointer refers into the vector and is null for an unknown id.
const Quest* QuestWorld::quest(int id) const {
    const auto it = std::lower_bound(quests.begin(), quests.end(), id, [](const Quest& q, int v) { return q.id < v; });
    return it != quests.end() && it->id == id ? &*it : nullptr;
}

const Zone* QuestWorld::zone(int area_id) const {
    for (const Zone& z : zones)
        if (z.area_id == area_id) return &z;
    return nullptr;
}

// Searches from the front and needs no order, so objectives_for() can use it while the world is
// still being built.
const Creature* QuestWorld::creature(int id) const {
    for (const Creature& c : creatures)
        if (c.id == id) return &c;
    return nullptr;
}

const GameObjectDef* QuestWorld::object(int id) const {
    for (const GameObjectDef& o : objects)
        if (o.id == id) return &o;
    return nullptr;
}

// Counts plain and edge records but not the client-only quests, so it equals the requested
// catalogue size.
int QuestWorld::catalog_count() const {
    return static_cast<int>(std::count_if(quests.begin(), quests.end(), [](const Quest& q) { return q.in_catalog; }));
}

QuestWorld build_quest_world(const QuestWorldOptions& options) {
    // Checked before anything is generated, so a bad count throws without building a partial
    // world.
    if (options.catalog_quests < 0 || options.new_quests < 0 || options.catalog_quests > 200000 ||
        options.new_quests > 10000)
        throw std::invalid_argument("quest world: quest counts out of range");
    Builder b(options);
    b.zones();
    b.entities();
    b.quests();
    // world is a member and not a local variable, so without the explicit move the whole world
    // would be copied.
    return std::move(b.world);
}

// Returns the text as a quoted Lua string, turning a"b into "a\"b". Backslashes and line breaks
// are escaped too, which keeps each record on one line; other bytes pass unchanged.
std::string lua_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    return out + "\"";
}

std::string quest_catalog_lua(const QuestWorld& world) {
    std::string out;
    // An estimate of 200 bytes per quest that saves repeated growth; longer text still fits.
    out.reserve(static_cast<std::size_t>(world.quests.size()) * 200 + 256);
    out += "-- Wayloft DEMO DATA: an invented quest catalogue written by fixturegen\n";
    out += "-- (seed " + std::to_string(world.options.seed) + "). Not game data.\n";
    out += "questCatalog = {\n";
    for (const Quest& q : world.quests)
        if (q.in_catalog) append_record(out, q);
    out += "}\n";
    return out;
}

std::filesystem::path write_quest_catalog(const QuestWorld& world, const std::filesystem::path& repo_root) {
    // write_repo reads the catalogue back through RepoLayout::quest_catalog(), so this path has to
    // agree with that layout.
    const auto path = repo_root / "DB" / "zozezod" / "quest.lua";
    helmdeck::write_file_atomic(path, quest_catalog_lua(world));
    return path;
}

}  // namespace fixturegen
