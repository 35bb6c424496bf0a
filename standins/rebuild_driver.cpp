// Our stand-in for the planner driver, for tests and the demo repository.
// Called as `rebuild_driver main --profile KEY --out FILE --optout-qids IDS
// [--overlay FILE] [--require-groups FILE]` with empty standard input, it
// answers by its output file and exit code, logging text on standard
// output. Deterministic: it copies the profile's routes from the frozen
// bundle of the repository it lies in ("reports/v3_route_sections.json"
// beside its "tools" folder), drops the actions of opt-out quests, and puts
// a PICKUP and a TURNIN of each require group's member into the route of
// the group's gate band (the first band whose upper bound reaches the gate).
//
// Failure modes, from HK_DRIVER_MODE or else the file "<this program>.mode"
// beside it; every mode but drop_band may name one profile ("fail=ORC:WARRIOR")
// and then acts on that profile alone:
//   fail          exit 3 with a message on standard error
//   nofile        exit 0 without writing the output
//   badjson       write an output that is not JSON
//   hang          never finish
//   slow          wait two seconds, then answer as usual
//   drop_band=LO  leave out the route of the band starting at LO
//   drift_prefix  change the route of the first band
//   strip_patch   write every patch tag "T<n>" as "X<n>"
//   skip_require  ignore the require groups

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/checked_number.hpp"

#include "standin_mode.hpp"

namespace {

using ordered = nlohmann::ordered_json;

std::string read_mode(const char* argv0) { return standin::read_mode(argv0, "HK_DRIVER_MODE", ""); }

using standin::option;

std::set<std::int64_t> ids_of(const std::string& text) {
    std::set<std::int64_t> ids;
    std::stringstream in(text);
    std::string token;
    while (std::getline(in, token, ','))
        if (const auto id = helmdeck::int64_from_digits(token)) ids.insert(*id);
    return ids;
}

std::optional<std::int64_t> action_quest(const ordered& action) {
    if (action.contains("questId") && action["questId"].is_number_integer()) return action["questId"].get<std::int64_t>();
    if (action.contains("completionCondition") && action["completionCondition"].is_object() &&
        action["completionCondition"].contains("questId") && action["completionCondition"]["questId"].is_number_integer())
        return action["completionCondition"]["questId"].get<std::int64_t>();
    return std::nullopt;
}

std::int64_t route_start(const ordered& route) {
    const ordered& range = route.value("levelRange", ordered::object());
    if (range.is_object() && range.contains("start") && range["start"].is_number_integer()) return range["start"].get<std::int64_t>();
    return -1;
}

std::int64_t gate_band_lo(std::int64_t gate) {
    for (const auto& band : helmdeck::CANONICAL_BANDS)
        if (band.high >= gate) return band.low;
    return -1;
}

void strip_tags(ordered& value) {
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        for (std::size_t i = 0; i + 2 < text.size(); ++i)
            if (text[i] == 'T' && text[i + 1] >= '0' && text[i + 1] <= '9') text[i] = 'X';
        value = text;
    } else if (value.is_array() || value.is_object()) {
        for (auto& item : value) strip_tags(item);
    }
}

int run(const std::vector<std::string>& args, const std::string& mode_text, const std::string& program) {
    const std::string profile = option(args, "--profile");
    const std::string out = option(args, "--out");
    std::string mode = mode_text, target;
    if (const auto eq = mode_text.find('='); eq != std::string::npos) {
        mode = mode_text.substr(0, eq);
        target = mode_text.substr(eq + 1);
    }
    const bool applies = mode == "drop_band" || target.empty() || target == profile;
    if (!applies) mode.clear();
    std::cout << "rebuild_driver: profile " << profile << " mode " << (mode.empty() ? "normal" : mode) << "\n";
    if (profile.empty() || out.empty()) {
        std::cerr << "rebuild_driver: --profile and --out are required\n";
        return 2;
    }
    if (mode == "fail") {
        std::cerr << "rebuild_driver: planner failed for " << profile << "\n";
        return 3;
    }
    if (mode == "hang")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (mode == "slow") std::this_thread::sleep_for(std::chrono::seconds(2));
    if (mode == "nofile") return 0;
    if (mode == "badjson") {
        helmdeck::write_file_atomic(out, "{\"routes\": [not json");
        return 0;
    }

    const std::filesystem::path repo = std::filesystem::path(program).parent_path().parent_path();
    const ordered frozen = ordered::parse(helmdeck::read_file(repo / "reports" / "v3_route_sections.json"));
    const std::set<std::int64_t> optout = ids_of(option(args, "--optout-qids"));
    ordered groups = ordered::array();
    if (const std::string file = option(args, "--require-groups"); !file.empty() && mode != "skip_require")
        groups = ordered::parse(helmdeck::read_file(file));

    ordered routes = ordered::array();
    std::int64_t first_lo = -1;
    for (const ordered& route : frozen.value("routes", ordered::array())) {
        if (!route.is_object() || route.value("profile", ordered::object()).value("key", "") != profile) continue;
        const std::int64_t lo = route_start(route);
        if (mode == "drop_band" && std::to_string(lo) == target) continue;
        if (first_lo < 0 || lo < first_lo) first_lo = lo;
        ordered copy = route;
        if (copy.contains("actions") && copy["actions"].is_array()) {
            ordered kept = ordered::array();
            for (const ordered& action : copy["actions"]) {
                const auto q = action_quest(action);
                if (!q || !optout.count(*q)) kept.push_back(action);
            }
            copy["actions"] = std::move(kept);
        }
        for (const ordered& group : groups) {
            const std::int64_t gate = group.value("gate", 1);
            if (gate_band_lo(gate) != lo) continue;
            for (const ordered& member : group.value("members", ordered::array()))
                for (const char* type : {"PICKUP", "TURNIN"})
                    copy["actions"].push_back({{"actionType", type}, {"questId", member}, {"note", "required"}});
        }
        routes.push_back(std::move(copy));
    }
    for (ordered& route : routes) {
        if (mode == "drift_prefix" && route_start(route) == first_lo) route["plannerNote"] = "replanned differently";
        if (mode == "strip_patch") strip_tags(route);
    }
    ordered bundle = {{"kind", "WAYLOFT_V3_ROUTE_SECTIONS"}, {"profile", profile}, {"routes", std::move(routes)}};
    helmdeck::write_file_atomic(out, bundle.dump());
    std::cout << "rebuild_driver: wrote " << bundle["routes"].size() << " routes\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "main") {
        std::cerr << "usage: rebuild_driver main --profile KEY --out FILE --optout-qids IDS\n";
        return 2;
    }
    try {
        // Started by absolute path: the repository is two folders up.
        return run(args, read_mode(argv[0]), argv[0]);
    } catch (const std::exception& e) {
        std::cerr << "rebuild_driver: " << e.what() << "\n";
        return 1;
    }
}
