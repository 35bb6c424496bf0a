// share encode --workspace W --route ID [--author A]: the share code, plain.
// share decode: a share code or share-file text on standard input to the
// checked payload as canonical JSON; a refusal fails with its code.
#include <filesystem>
#include <iostream>

#include "commands.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "probe_args.hpp"

namespace probe {

namespace {

int share_encode(const Command& cmd) {
    const std::filesystem::path workspace = cmd.get("--workspace");
    const std::string route_id = cmd.get("--route");
    const helmdeck::RouteStore routes(workspace / helmdeck::ROUTE_STORE_PATH);
    const auto route = routes.get(route_id);
    if (!route) throw helmdeck::KeyError(route_id);
    const helmdeck::ProfileStore profiles(workspace / helmdeck::PROFILE_STORE_PATH);
    const auto profile = profiles.get(route->profile_id);
    if (!profile) throw helmdeck::KeyError(route->profile_id);
    print_line(helmdeck::encode_share(*route, *profile, cmd.find("--author").value_or("")));
    return 0;
}

int share_decode() {
    const std::string text = helmdeck::read_share_input(std::cin);
    print_line(helmdeck::canonical_json(helmdeck::payload_to_json(helmdeck::decode_share(text))));
    return 0;
}

}  // namespace

int cmd_share(const Command& cmd) { return cmd.path()[1] == "encode" ? share_encode(cmd) : share_decode(); }

}  // namespace probe
