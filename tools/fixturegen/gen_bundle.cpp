// fixturegen bundle OUT (--size-mb N | --routes N) [--format pretty|line] [--seed S] [--profiles all]
//
// With --profiles all the routes go through the 56 legal profiles and the 13
// bands in turn (56 x 13 routes for --routes 728) in the planner's action
// form: `actions` with `actionType` and the quest as `questId` or inside a
// `completionCondition`.
//
// Writes a demo official route bundle: an object whose "routes" array holds
// route objects with a profile key, a level range and quest ids inside their
// steps (and inside the steps' completion conditions). Route objects repeat
// profile and band pairs, as the real bundle's variants do. The file grows
// until it reaches the given size (a fraction of a megabyte is allowed), or
// holds the given number of routes; the same seed and route count give the
// same routes in either format.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "generators.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace fixturegen {
namespace {

using helmdeck::OrderedJson;

// Deterministic across platforms (splitmix64).
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t state_;
};

struct ProfileSeed {
    const char* race;
    const char* cls;
    const char* faction;
};

// A spread of legal race/class pairs of both factions.
constexpr ProfileSeed PROFILES[] = {
    {"HUMAN", "WARRIOR", "Alliance"},  {"HUMAN", "PRIEST", "Alliance"},
    {"DWARF", "PALADIN", "Alliance"},  {"NIGHTELF", "DRUID", "Alliance"},
    {"GNOME", "MAGE", "Alliance"},     {"HIGH_ORDER_SKYBORNE", "HUNTER", "Alliance"},
    {"ORC", "SHAMAN", "Horde"},        {"UNDEAD", "WARLOCK", "Horde"},
    {"TAUREN", "DRUID", "Horde"},      {"TROLL", "ROGUE", "Horde"},
    {"WINDSHAPER_SKYBORNE", "SHAMAN", "Horde"},
};

constexpr int BANDS[][2] = {{1, 7},   {7, 12},  {12, 17}, {17, 22}, {22, 25},
                            {25, 26}, {26, 30}, {30, 35}, {35, 40}, {40, 45},
                            {45, 50}, {50, 55}, {55, 60}};

constexpr const char* NPC_NAMES[] = {"Marshal Dughan", "Zoë Faßbinder", "Garrick Padfoot",
                                     "Thrall", "Ȧnya Ōkuma", "Deputy Willem"};
constexpr const char* STEP_KINDS[] = {"PICKUP", "OBJECTIVE", "TURNIN"};

// A route in the planner's action form for one of the 56 legal profiles.
OrderedJson make_action_route(Rng& rng, long index, const std::vector<helmdeck::Profile>& profiles) {
    const helmdeck::Profile& profile = profiles[static_cast<std::size_t>(index) % profiles.size()];
    const int band = static_cast<int>((index / static_cast<long>(profiles.size())) % std::size(BANDS));
    const int lo = BANDS[band][0], hi = BANDS[band][1];
    OrderedJson route = OrderedJson::object();
    route["sectionId"] = profile.key() + ":" + std::to_string(lo) + "-" + std::to_string(hi) + ":v" + std::to_string(index);
    route["profile"] = {{"key", profile.key()}, {"race", profile.race}, {"class", profile.cls}, {"faction", profile.faction}};
    route["levelRange"] = {{"start", lo}, {"end", hi}};
    OrderedJson actions = OrderedJson::array();
    const int quests = 8 + rng.below(40);
    for (int q = 0; q < quests; ++q) {
        const std::int64_t qid = 100 + band * 900 + rng.below(900);
        actions.push_back({{"actionType", "PICKUP"}, {"questId", qid}, {"npc", {{"id", 1000 + rng.below(20000)}}}});
        actions.push_back({{"actionType", "OBJECTIVE"}, {"questId", qid}});
        actions.push_back({{"actionType", "TURNIN"}, {"completionCondition", {{"questId", qid}}}});
    }
    route["actions"] = std::move(actions);
    route["notes"] = "demo data: generated route section " + std::to_string(index) +
                     (index % 97 == 5 ? "; frozen patch T65" : "");
    return route;
}

OrderedJson make_route(Rng& rng, long index) {
    const auto& profile = PROFILES[index % std::size(PROFILES)];
    const int band = static_cast<int>((index / static_cast<long>(std::size(PROFILES))) % std::size(BANDS));
    const int lo = BANDS[band][0], hi = BANDS[band][1];

    OrderedJson route = OrderedJson::object();
    route["sectionId"] = std::string(profile.race) + ":" + profile.cls + ":" + std::to_string(lo) +
                         "-" + std::to_string(hi) + ":v" + std::to_string(index);
    route["profile"] = {{"key", std::string(profile.race) + ":" + profile.cls},
                        {"race", profile.race},
                        {"class", profile.cls},
                        {"faction", profile.faction}};
    route["levelRange"] = {{"start", lo}, {"end", hi}};
    OrderedJson steps = OrderedJson::array();
    const int quests = 8 + rng.below(40);
    for (int q = 0; q < quests; ++q) {
        // Each band draws its ids from its own pool so that bands differ.
        const std::int64_t qid = 100 + band * 900 + rng.below(900);
        for (const char* kind : STEP_KINDS) {
            OrderedJson step = OrderedJson::object();
            step["kind"] = kind;
            step["questId"] = qid;
            step["npc"] = {{"id", 1000 + rng.below(20000)},
                           {"name", NPC_NAMES[rng.below(static_cast<int>(std::size(NPC_NAMES)))]}};
            step["waypoint"] = {{"mapID", 1411 + rng.below(40)},
                                {"x", rng.below(10000) / 10000.0},
                                {"y", rng.below(10000) / 10000.0}};
            step["completion"] = {{"type", std::string("QUEST_") + kind}, {"questId", qid}};
            steps.push_back(std::move(step));
        }
    }
    route["steps"] = std::move(steps);
    route["notes"] = "demo data: generated route section " + std::to_string(index);
    return route;
}

// Indents every line after the first by `pad`.
std::string indented(const std::string& text, const std::string& pad) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        out.push_back(c);
        if (c == '\n') out += pad;
    }
    return out;
}

void put(std::FILE* f, const std::string& text) {
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
        throw helmdeck::IoError("write failed");
    }
}

}  // namespace

int gen_bundle(const Command& cmd) {
    const std::string out = cmd.get("OUT");
    const std::string format = cmd.find("--format").value_or("pretty");
    // A negative size or count stands for one not given.
    const double size_mb = cmd.find<double>("--size-mb").value_or(-1);
    const long routes = cmd.find<long>("--routes").value_or(-1);
    const std::uint64_t seed = cmd.find<std::uint64_t>("--seed").value_or(1);
    const std::string profile_set = cmd.find("--profiles").value_or("");
    if (!profile_set.empty() && profile_set != "all") {
        std::fputs("fixturegen bundle: --profiles takes only \"all\"\n", stderr);
        return 2;
    }
    const std::vector<helmdeck::Profile> all_profiles = helmdeck::legal_profiles();
    if (out.empty() || (size_mb < 0) == (routes < 0) || (format != "pretty" && format != "line")) {
        std::fputs("usage: fixturegen bundle OUT (--size-mb N | --routes N) [--format pretty|line] [--seed S] [--profiles all]\n", stderr);
        return 2;
    }
    const bool pretty = format == "pretty";
    const auto target = static_cast<std::uint64_t>(std::max(0.0, size_mb) * 1048576.0);

    const std::filesystem::path path(out);
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path staging = path.string() + ".part";
    std::FILE* f = std::fopen(staging.c_str(), "wb");
    if (!f) throw helmdeck::IoError("cannot write " + staging.string());
    try {
        Rng rng(seed);
        std::uint64_t written = 0;
        auto emit = [&](const std::string& text) {
            put(f, text);
            written += text.size();
        };
        if (pretty) {
            emit("{\n  \"schemaVersion\": 3,\n  \"generator\": \"fixturegen bundle (demo data)\",\n"
                 "  \"seed\": " + std::to_string(seed) + ",\n  \"routes\": [\n");
        } else {
            emit("{\"schemaVersion\":3,\"generator\":\"fixturegen bundle (demo data)\",\"seed\":" +
                 std::to_string(seed) + ",\"routes\":[");
        }
        long index = 0;
        auto more = [&] { return routes >= 0 ? index < routes : written < target; };
        while (more()) {
            const OrderedJson route =
                profile_set == "all" ? make_action_route(rng, index, all_profiles) : make_route(rng, index);
            std::string text = pretty ? "    " + indented(helmdeck::pretty_json(route, 2), "    ")
                                      : helmdeck::write_json(route, helmdeck::JsonFormat{});
            if (index > 0) text.insert(0, pretty ? ",\n" : ",");
            emit(text);
            ++index;
        }
        emit(pretty ? "\n  ]\n}\n" : "]}");
        if (std::fclose(f) != 0) {
            f = nullptr;
            throw helmdeck::IoError("write failed");
        }
        f = nullptr;
        std::filesystem::rename(staging, path);
        std::fprintf(stdout, "{\"routes\":%ld,\"bytes\":%llu}\n", index,
                     static_cast<unsigned long long>(written));
    } catch (...) {
        if (f) std::fclose(f);
        std::error_code ec;
        std::filesystem::remove(staging, ec);
        throw;
    }
    return 0;
}

}  // namespace fixturegen
