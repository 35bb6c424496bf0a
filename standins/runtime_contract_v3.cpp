// Our stand-in for the addon repository's route-contract tool, for tests and
// the demo repository. It speaks the repository tool protocol: the function
// name as the first argument, one JSON request on standard input, one JSON
// answer {"result": ...} on standard output; a refusal or failure exits
// non-zero with its text as the last line of standard error.
//
// normalize_section {"meta": {...}, "payload": "rows"}: checks the section
// the way the route addon loads it (a name, a level range, rows of 18
// fields with known actions and quest ids on quest rows) and answers the
// normalized section.
//
// Failure modes, from the environment variable HK_STANDIN_MODE or else the
// file "<this program>.mode" beside it: "accept" (default, the rules above),
// "refuse" (every section refused), "empty" (an empty result), "zero" (a
// false-like result), "fail" (a crash-like failure), "garbage" (unparseable
// output), "deep" (a result nested 100,000 levels deep), "hang" (never
// answers).

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "helmdeck/compilation/wire_rows.hpp"

#include "standin_mode.hpp"

namespace {

std::string read_mode(const char* argv0) { return standin::read_mode(argv0, "HK_STANDIN_MODE", "accept"); }

int refuse(const std::string& text) {
    std::cerr << text << "\n";
    return 1;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    parts.push_back(cur);
    return parts;
}

bool is_integer_text(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int normalize_section(const nlohmann::json& request) {
    const auto& meta = request.at("meta");
    const std::string payload = request.at("payload").get<std::string>();
    const std::string name = meta.value("name", std::string());
    const std::string scope = "section \"" + name + "\"";
    if (name.empty()) return refuse(scope + ": meta has no name");
    if (!meta.contains("levelMin") || !meta["levelMin"].is_number_integer() || !meta.contains("levelMax") ||
        !meta["levelMax"].is_number_integer() || meta["levelMin"].get<int>() > meta["levelMax"].get<int>())
        return refuse(scope + ": bad level range");
    int rows = 0;
    if (!payload.empty()) {
        const auto lines = split(payload, '\n');
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto fields = split(lines[i], '|');
            const std::string where = scope + " row " + std::to_string(i + 1);
            if (fields.size() != 18) return refuse(where + ": expected 18 fields, got " + std::to_string(fields.size()));
            if (!helmdeck::is_wire_action(fields[0])) return refuse(where + ": unknown action " + fields[0]);
            const bool quest_row = fields[0] == "PICKUP" || fields[0] == "OBJECTIVE" || fields[0] == "TURNIN";
            if (quest_row && !is_integer_text(fields[1])) return refuse(where + ": quest row without a quest id");
            ++rows;
        }
    }
    nlohmann::json answer;
    answer["result"] = {{"name", name}, {"rows", rows}, {"meta", meta}};
    std::cout << answer.dump() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return refuse("usage: runtime_contract_v3 FUNCTION < request.json");
    const std::string function = argv[1];
    const std::string mode = read_mode(argv[0]);
    const std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (mode == "hang") {
        std::this_thread::sleep_for(std::chrono::hours(1));
        return 0;
    }
    if (mode == "fail") {
        std::cerr << "Traceback: internal error in " << function << "\n";
        return 3;
    }
    if (mode == "garbage") {
        std::cout << "<<not json>>\n";
        return 0;
    }
    if (mode == "deep") {
        std::cout << "{\"result\": " << std::string(100000, '[') << std::string(100000, ']') << "}\n";
        return 0;
    }
    if (function != "normalize_section") return refuse("unknown function " + function);
    nlohmann::json request = nlohmann::json::parse(input, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("meta") || !request.contains("payload"))
        return refuse("normalize_section: bad request");
    if (mode == "refuse") return refuse("section \"" + request["meta"].value("name", std::string()) + "\" row 1: refused by contract");
    if (mode == "zero") {
        std::cout << "{\"result\": 0}\n";
        return 0;
    }
    if (mode == "empty") {
        std::cout << "{\"result\": \"\"}\n";
        return 0;
    }
    try {
        return normalize_section(request);
    } catch (const std::exception& e) {
        return refuse(std::string("normalize_section: ") + e.what());
    }
}
