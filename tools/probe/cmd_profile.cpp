// profile add --workspace W --name N --race R --class C --start A --end B [--playstyle P]
#include <filesystem>

#include "commands.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

int profile_add(const Command& cmd) {
    // The store's location depends on this option alone; no other path setting is consulted.
    const std::filesystem::path workspace = cmd.get("--workspace");
    helmdeck::ProfileOptions options;
    options.playstyle = cmd.find("--playstyle").value_or("SOLO");
    const helmdeck::PersonalProfile made =
        helmdeck::make_profile(cmd.get("--name"), cmd.get("--race"), cmd.get("--class"),
                               helmdeck::parse_level(cmd.get("--start")), helmdeck::parse_level(cmd.get("--end")),
                               options);
    // The store is opened only after the levels are parsed and the profile is made, so input
    // rejected there by an exception never reaches it.
    helmdeck::ProfileStore store(workspace / helmdeck::PROFILE_STORE_PATH);
    const helmdeck::PersonalProfile stored = store.upsert(made);
    // Prints the profile that upsert returned, not the one passed in, with sorted keys so that the
    // key order stays stable between runs.
    print_line(helmdeck::write_json(helmdeck::profile_to_json(stored), {.indent = 2, .sort_keys = true}));
    return 0;
}

}  // namespace

int cmd_profile(const Command& cmd) { return profile_add(cmd); }

}  // namespace probe
