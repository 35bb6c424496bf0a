// profile add --workspace W --name N --race R --class C --start A --end B [--playstyle P]
#include <filesystem>

#include "commands.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

int profile_add(const ProbeArgs& args) {
    const std::filesystem::path workspace = args.required("workspace");
    helmdeck::ProfileOptions options;
    options.playstyle = args.option("playstyle").value_or("SOLO");
    const helmdeck::PersonalProfile made =
        helmdeck::make_profile(args.required("name"), args.required("race"), args.required("class"),
                               helmdeck::parse_level(args.required("start")), helmdeck::parse_level(args.required("end")),
                               options);
    helmdeck::ProfileStore store(workspace / helmdeck::PROFILE_STORE_PATH);
    const helmdeck::PersonalProfile stored = store.upsert(made);
    print_line(helmdeck::write_json(helmdeck::profile_to_json(stored), {.indent = 2, .sort_keys = true}));
    return 0;
}

}  // namespace

int cmd_profile(const Words& words) {
    ProbeArgs args(words);
    const auto& pos = args.positional();
    if (pos.size() == 1 && pos[0] == "add") return profile_add(args);
    throw UsageError("profile add --workspace W --name N --race R --class C --start A --end B [--playstyle P]");
}

}  // namespace probe
