#pragma once
// The seven stages of the headless self-check, each a function that answers
// its result text or throws. They walk what the pages use (the repository's
// tools, the game data, the local provider scan, the map artwork, the
// signed update pipeline over the packaged test feed, the packaged channel
// marker and the stale-file scan) without a window and without a network.

#include <filesystem>
#include <optional>
#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/frame/paths.hpp"

namespace helmdeck {

class GameData;
class ProcessRunner;

// What the stages work on and the seams tests replace.
struct SelftestContext {
    Paths paths;
    ProcessRunner* runner = nullptr;  // the repository tools' runner; none: the system's
    // The update services' key tables; none: the services' defaults.
    std::optional<KeyTable> trusted_keys;
    std::optional<KeyTable> dev_keys;
    // The pinned production keys the channel check counts; none: TRUSTED_KEYS.
    std::optional<KeyTable> production_keys;
    // Where the temporary folders go; empty: the system's temporary folder.
    std::filesystem::path temp_parent;
};

// "endpoint_codec + build_v3_route_sections imported": both tools of the
// repository's "tools" folder answered their "describe".
std::string stage_tools_imports(const SelftestContext& context);
// "catalog=N zones=N endpoints=N" of the repository's game data.
std::string stage_gamedata(GameData& game_data);
// "seeded=[ids] providers=I/N new=N accept=N review=N": the provider seed,
// then a candidate pass that writes no artefacts.
std::string stage_local_scan(const SelftestContext& context);
// "zones=N": the maps with artwork.
std::string stage_maps(const SelftestContext& context, GameData& game_data);
// "verified install+rollback v<V>; tamper=<code>; unsigned=<code>", over
// the package's "assets/testfeed" inside a temporary folder.
std::string stage_datasync_feed(const SelftestContext& context);
// "channel=<address> prodKeys=N" of the packaged channel marker.
std::string stage_feed_channel(const SelftestContext& context);
// "manifest=N entries; install=<root>; leftovers=N[: first six]".
std::string stage_legacy_scan(const SelftestContext& context);

}  // namespace helmdeck
