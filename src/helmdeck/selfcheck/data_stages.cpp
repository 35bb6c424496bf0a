// The stages over the repository's data and the workspace: the game data,
// the local provider scan, the map artwork and the stale-file scan.

#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/frame/stale_package_files.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/online/provider_seed.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"

namespace helmdeck {

namespace {

// The count of a summary member: a number, or the length of a list.
std::string count_of(const OrderedJson& summary, const char* key) {
    // A missing or mistyped member fails the stage rather than printing a misleading zero. A list
    // of three gives "3", and so does the integer 3; text, null or a floating number throws.
    const auto it = summary.find(key);
    if (it == summary.end()) throw SelfCheckFailed(std::string("pass summary has no ") + key);
    if (it->is_array()) return std::to_string(it->size());
    if (!it->is_number_integer()) throw SelfCheckFailed(std::string("pass summary's ") + key + " is no count");
    return std::to_string(it->get<std::int64_t>());
}

}  // namespace

std::string stage_gamedata(GameData& game_data) {
    // Holding the shared pointer keeps this snapshot alive while its three tables are counted.
    const std::shared_ptr<const GameDataSnapshot> snapshot = game_data.refresh();
    return "catalog=" + std::to_string(snapshot->catalog.size()) + " zones=" +
           std::to_string(snapshot->zones.u2n.size()) + " endpoints=" + std::to_string(snapshot->endpoints.size());
}

std::string stage_local_scan(const SelftestContext& context) {
    // Seeding comes first so that the pass runs over the cache as the seed leaves it.
    const std::vector<std::string> seeded = ProviderSeed(SeedFolders::of(context.paths)).seed_online_cache();
    PrepareOptions options;
    options.write_artifacts = false;
    const PrepareResult pass = prepare_candidates(PrepareSources::of(context.paths), options);
    const OrderedJson& summary = pass.summary;
    // With three installed providers and five status entries this reads "providers=3/5".
    return "seeded=" + Json(seeded).dump() + " providers=" + count_of(summary, "providersInstalled") + "/" +
           count_of(summary, "providerStatus") + " new=" + count_of(summary, "totalNewToBaseline") +
           " accept=" + count_of(summary, "accepted") + " review=" + count_of(summary, "review");
}

std::string stage_maps(const SelftestContext& context, GameData& game_data) {
    const std::shared_ptr<const GameDataSnapshot> snapshot = game_data.refresh();
    // The zones come from the game data and the artwork folders from the paths; only their
    // combination is counted, and a count of zero does not fail the stage.
    const auto maps = supported_maps(MapFolders::from_paths(context.paths), canonical_maps(*snapshot));
    return "zones=" + std::to_string(maps.size());
}

std::string stage_legacy_scan(const SelftestContext& context) {
    const std::vector<std::string> manifest = load_obsolete_manifest(context.paths);
    // Without a manifest the stage ends before scanning, with a text instead of a throw.
    if (manifest.empty()) return "SKIP (no obsolete manifest — dev build)";
    const std::vector<std::string> leftovers = scan_self(context.paths);
    // Leftovers are reported but do not fail the stage; the number is the full count even when
    // fewer names follow.
    std::string text = "manifest=" + std::to_string(manifest.size()) + " entries; install=" +
                       install_root(context.paths).string() + "; leftovers=" + std::to_string(leftovers.size());
    // The first name follows ": " and later ones ", ". Eight leftovers give "leftovers=8: " and
    // six names; none gives "leftovers=0" with nothing after it.
    for (std::size_t i = 0; i < leftovers.size() && i < 6; ++i) text += (i ? ", " : ": ") + leftovers[i];
    return text;
}

}  // namespace helmdeck
