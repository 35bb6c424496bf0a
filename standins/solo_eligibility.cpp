// Our stand-in for the addon repository's solo-eligibility classifier, for
// tests and the demo repository. It speaks the repository tool protocol:
// the function name as the first argument, one JSON request on standard
// input, one JSON answer {"result": ...} on standard output; a failure exits
// non-zero with its text as the last line of standard error.
//
// load_overlay {"path": FILE}: the overlay file's quest rows by quest id
// (its "quests" map, or the document itself when it has none).
// build_map {"ev_quests", "overlay", "wdb_quests", "catalog"}: one fact per
// quest the inputs name. An evidence row's "classification" record "group"
// with a "tier" makes the quest NOT_SOLO of that tier; an overlay row with
// "suspect" true makes it SUSPECT; every other quest is SOLO.
//
// Failure modes, from HK_STANDIN_MODE or else the file "<this program>.mode"
// beside it: "facts" (default, the rules above), "empty" (no facts at all),
// "failing" (exits with an error), "hanging" (never answers), "absent" (as
// if the classifier could not be imported).

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::string read_mode(const char* argv0) {
    if (const char* env = std::getenv("HK_STANDIN_MODE"); env && *env) return env;
    std::ifstream file(std::string(argv0) + ".mode");
    std::string mode;
    if (file >> mode) return mode;
    return "facts";
}

int fail(const std::string& text, int code = 1) {
    std::cerr << text << "\n";
    return code;
}

json load_overlay(const json& request) {
    std::ifstream in(request.at("path").get<std::string>(), std::ios::binary);
    if (!in) throw std::runtime_error("overlay not readable");
    json doc = json::parse(in);
    if (doc.is_object() && doc.contains("quests") && doc["quests"].is_object()) return doc["quests"];
    if (!doc.is_object()) throw std::runtime_error("overlay is not an object");
    return doc;
}

json build_map(const json& request) {
    json facts = json::object();
    auto solo = [&](const std::string& key) {
        if (!facts.contains(key)) facts[key] = {{"status", "SOLO"}, {"signals", json::array()}};
    };
    for (const char* input : {"ev_quests", "overlay", "wdb_quests"})
        if (request.contains(input) && request[input].is_object())
            for (const auto& [key, row] : request[input].items()) solo(key);
    if (request.contains("overlay") && request["overlay"].is_object())
        for (const auto& [key, row] : request["overlay"].items())
            if (row.is_object() && row.value("suspect", false))
                facts[key] = {{"status", "SUSPECT"}, {"signals", json::array({{{"signal", "overlay_suspect"}}})}};
    if (request.contains("ev_quests") && request["ev_quests"].is_object())
        for (const auto& [key, row] : request["ev_quests"].items()) {
            if (!row.is_object() || !row.contains("classification") || !row["classification"].is_object()) continue;
            const auto& cls = row["classification"];
            if (!cls.contains("group") || !cls["group"].is_object() || !cls["group"].contains("tier")) continue;
            facts[key] = {{"status", "NOT_SOLO"},
                          {"tier", cls["group"]["tier"]},
                          {"signals", json::array({{{"signal", "classification_group"}}})}};
        }
    return facts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return fail("usage: solo_eligibility FUNCTION < request.json");
    const std::string function = argv[1];
    const std::string mode = read_mode(argv[0]);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (mode == "absent") return fail("ModuleNotFoundError: No module named 'planner.solo_eligibility'");
    if (mode == "hanging") {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return 0;
    }
    if (mode == "failing") return fail("Traceback: internal error in " + function, 3);
    try {
        const json request = json::parse(input);
        json result;
        if (function == "load_overlay") result = load_overlay(request);
        else if (function == "build_map") result = mode == "empty" ? json::object() : build_map(request);
        else return fail("unknown function " + function);
        std::cout << json{{"result", result}}.dump() << "\n";
        return 0;
    } catch (const std::exception& e) {
        return fail(std::string(function) + ": " + e.what());
    }
}
