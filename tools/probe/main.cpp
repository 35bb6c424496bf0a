// hk-probe: the headless services from outside, one small command each.
// Results go to standard output; a failure is one line "TypeName: message" on
// standard error with exit code 1; a usage error exits 2.

#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "commands.hpp"
#include "probe_args.hpp"

namespace {

using Command = std::function<int(const probe::Words&)>;

std::map<std::string, Command> command_table() {
    std::map<std::string, Command> table;
    table["json"] = probe::cmd_json;
    // settings
    table["settings"] = probe::cmd_settings;
    // tr
    table["tr"] = probe::cmd_tr;
    // lua, gamedata
    table["lua"] = probe::cmd_lua;
    table["gamedata"] = probe::cmd_gamedata;
    // profile, route, share
    table["profile"] = probe::cmd_profile;
    table["route"] = probe::cmd_route;
    table["share"] = probe::cmd_share;
    // coverage
    table["coverage"] = probe::cmd_coverage;
    // corrections, maps
    table["corrections"] = probe::cmd_corrections;
    table["maps"] = probe::cmd_maps;
    table["questindex"] = probe::cmd_questindex;
    // datasync
    table["datasync"] = probe::cmd_datasync;
    // providers, online
    table["providers"] = probe::cmd_providers;
    table["online"] = probe::cmd_online;
    // cache scan
    // table["cache"] = probe::cmd_cache;
    return table;
}

void usage(const std::map<std::string, Command>& table) {
    std::fputs("usage: hk-probe COMMAND ...\ncommands:", stderr);
    for (const auto& [name, _] : table) std::fprintf(stderr, " %s", name.c_str());
    std::fputc('\n', stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const auto table = command_table();
    if (argc < 2) {
        usage(table);
        return 2;
    }
    const auto it = table.find(argv[1]);
    if (it == table.end()) {
        usage(table);
        return 2;
    }
    probe::Words words(argv + 2, argv + argc);
    try {
        return it->second(words);
    } catch (const probe::UsageError& e) {
        std::fprintf(stderr, "usage: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        const std::string line = helmdeck::describe_exception(e);
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
}
