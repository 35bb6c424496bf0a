// Our stand-in for the addon repository's route validator, for tests and
// the demo repository. Called as `validate_v3_routes main --bundle FILE
// --out REPORT [--waivers FILE] [--profile KEY]` with empty standard input,
// it answers by its report file and exit code, logging text on standard
// output. Deterministic. For every route (of --profile alone when given):
//   CRITICAL EMPTY_ROUTE      the route has no actions
//   HIGH     BAND_INCOMPLETE  a quest picked up but not turned in there
//   LOW      PATCH_TAGGED     the route carries patch tags
// Kinds that the waiver file lists ({"waivers": [{"kind": K}, ...]}) are
// left out. The report: severityCounts, routes (profile, levelRange as
// [start, end], findings), missingProfiles, legalProfileCount and the
// arguments it was given under "args". Exit 1 when a CRITICAL or HIGH
// finding remains, else 0.
//
// Failure modes, from HK_VALIDATOR_MODE or else "<this program>.mode":
//   crash       exit 2 without a report
//   findings    exit 1 whatever the findings
//   longdetail  every detail padded to 500 characters
//   noroutes    a report without "routes"
//   truncated   a report cut off halfway
//   hang        never finish

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/routebundle/patch_tags.hpp"
#include "helmdeck/support/file_io.hpp"

#include "standin_mode.hpp"

namespace {

using ordered = nlohmann::ordered_json;

std::string read_mode(const char* argv0) { return standin::read_mode(argv0, "HK_VALIDATOR_MODE", ""); }

using standin::option;

std::optional<std::int64_t> action_quest(const ordered& action) {
    if (action.contains("questId") && action["questId"].is_number_integer()) return action["questId"].get<std::int64_t>();
    if (action.contains("completionCondition") && action["completionCondition"].is_object() &&
        action["completionCondition"].contains("questId") && action["completionCondition"]["questId"].is_number_integer())
        return action["completionCondition"]["questId"].get<std::int64_t>();
    return std::nullopt;
}

std::set<std::string> waived_kinds(const std::string& file) {
    std::set<std::string> kinds;
    if (file.empty()) return kinds;
    const ordered doc = ordered::parse(helmdeck::read_file(file));
    for (const ordered& w : doc.value("waivers", ordered::array()))
        if (w.is_object() && w.contains("kind") && w["kind"].is_string()) kinds.insert(w["kind"].get<std::string>());
    return kinds;
}

int run(const std::vector<std::string>& args, const std::string& mode) {
    const std::string bundle_path = option(args, "--bundle");
    const std::string out = option(args, "--out");
    const std::string waivers = option(args, "--waivers");
    const std::string only = option(args, "--profile");
    std::cout << "validate_v3_routes: " << bundle_path << (only.empty() ? "" : " profile " + only) << "\n";
    if (mode == "hang")
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    if (mode == "crash") {
        std::cerr << "validate_v3_routes: Traceback: the validator crashed\n";
        return 2;
    }
    if (bundle_path.empty() || out.empty()) {
        std::cerr << "validate_v3_routes: --bundle and --out are required\n";
        return 2;
    }
    const ordered bundle = ordered::parse(helmdeck::read_file(bundle_path));
    const std::set<std::string> waived = waived_kinds(waivers);

    std::map<std::string, std::int64_t> counts;
    ordered routes = ordered::array();
    std::set<std::string> seen_profiles;
    const auto finding = [&](ordered& list, const char* severity, const char* kind, std::string detail) {
        if (waived.count(kind)) return;
        if (mode == "longdetail") detail.resize(500, '.');
        ++counts[severity];
        list.push_back({{"severity", severity}, {"kind", kind}, {"detail", detail}});
    };
    for (const ordered& route : bundle.value("routes", ordered::array())) {
        if (!route.is_object()) continue;
        const std::string key = route.value("profile", ordered::object()).value("key", "");
        if (!only.empty() && key != only) continue;
        seen_profiles.insert(key);
        const ordered range = route.value("levelRange", ordered::object());
        ordered findings = ordered::array();
        const ordered actions = route.value("actions", ordered::array());
        if (actions.empty()) finding(findings, "CRITICAL", "EMPTY_ROUTE", "route has no actions");
        std::set<std::int64_t> picked, turned;
        for (const ordered& a : actions) {
            const auto q = action_quest(a);
            if (!q) continue;
            if (a.value("actionType", "") == "PICKUP") picked.insert(*q);
            if (a.value("actionType", "") == "TURNIN") turned.insert(*q);
        }
        for (std::int64_t q : picked)
            if (!turned.count(q)) finding(findings, "HIGH", "BAND_INCOMPLETE", "quest " + std::to_string(q) + " is never turned in");
        const std::set<std::string> tags = helmdeck::patch_tags_in(route.dump());
        if (!tags.empty()) {
            std::string list;
            for (const std::string& t : tags) list += (list.empty() ? "" : ",") + t;
            finding(findings, "LOW", "PATCH_TAGGED", "patch tags " + list);
        }
        routes.push_back({{"profile", key},
                          {"levelRange", {range.value("start", 0), range.value("end", 0)}},
                          {"findings", std::move(findings)}});
    }
    ordered missing = ordered::array();
    for (const helmdeck::Profile& p : helmdeck::legal_profiles())
        if ((only.empty() || p.key() == only) && !seen_profiles.count(p.key())) missing.push_back(p.key());

    ordered report = ordered::object();
    report["severityCounts"] = ordered::object();
    for (const auto& [severity, n] : counts) report["severityCounts"][severity] = n;
    if (mode != "noroutes") report["routes"] = std::move(routes);
    report["missingProfiles"] = std::move(missing);
    report["legalProfileCount"] = 56;
    report["args"] = {{"bundle", bundle_path}, {"out", out}, {"waivers", waivers.empty() ? ordered() : ordered(waivers)},
                      {"profile", only.empty() ? ordered() : ordered(only)}};
    std::string text = report.dump(2);
    if (mode == "truncated") text.resize(text.size() / 2);
    helmdeck::write_file_atomic(out, text);
    const bool bad = counts["CRITICAL"] > 0 || counts["HIGH"] > 0;
    std::cout << "validate_v3_routes: CRITICAL=" << counts["CRITICAL"] << " HIGH=" << counts["HIGH"]
              << " LOW=" << counts["LOW"] << "\n";
    return bad || mode == "findings" ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] != "main") {
        std::cerr << "usage: validate_v3_routes main --bundle FILE --out REPORT\n";
        return 2;
    }
    try {
        return run(args, read_mode(argv[0]));
    } catch (const std::exception& e) {
        std::cerr << "validate_v3_routes: " << e.what() << "\n";
        return 2;
    }
}
