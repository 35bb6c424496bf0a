// Stage datasync_feed: the whole update pipeline (manifest, signature,
// files, records, install and rollback) over the package's signed test
// feed, inside a temporary folder that goes whatever happens; the real game
// folder and the workspace's journal are never touched.

#include <algorithm>
#include <memory>

#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helmdeck/support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// The map the test feed's records lie on.
constexpr long long TEST_FEED_MAP = 1412;

// A throwaway update service over `feed` whose journal, release copies and
// staging area carry `suffix` and lie in `temp`.
std::unique_ptr<DataSyncService> throwaway_service(const SelftestContext& context, const fs::path& temp,
                                                   const fs::path& feed, const std::string& suffix) {
    DataSyncOptions options;
    options.settings = settings_map_lookup(Json{{setting::datasync_feed_dir.key(), feed.string()}});
    options.wow_running = [] { return false; };
    options.state_path = temp / ("st" + suffix + ".json");
    options.installed_copy = temp / ("in" + suffix + ".json");
    options.backup_copy = temp / ("bk" + suffix + ".json");
    options.stage_root = temp / ("stage" + suffix);
    options.known_maps = KnownMaps{TEST_FEED_MAP};
    options.trusted_keys = context.trusted_keys;
    options.dev_keys = context.dev_keys;
    options.detect_addons = [] { return std::optional<fs::path>(); };
    return std::make_unique<DataSyncService>(context.paths.with_workspace(temp / ("workspace" + suffix)),
                                             std::move(options));
}

bool lists(const UpdateCheckResult& result, const std::string& code) {
    return std::find(result.errors.begin(), result.errors.end(), code) != result.errors.end();
}

fs::path manifest_of(const fs::path& feed) { return feed / "db" / "stable" / "manifest.json"; }

Json read_manifest(const fs::path& feed) {
    std::optional<Json> manifest = read_json_bounded(read_file(manifest_of(feed), MANIFEST_MAX_BYTES));
    if (!manifest || !manifest->is_object()) throw SelfCheckFailed("test feed manifest is no JSON object");
    return std::move(*manifest);
}

// A check of a changed copy that must be refused with `code`; the code of
// the first error.
std::string refused_with(const UpdateCheckResult& result, const std::string& code, const std::string& what) {
    if (result.ok || !lists(result, code)) throw SelfCheckFailed(what + " feed accepted: " + result.to_json().dump());
    return result.errors.front();
}

}  // namespace

std::string stage_datasync_feed(const SelftestContext& context) {
    const fs::path feed = context.paths.pkg_dir / "assets" / "testfeed";
    std::error_code ec;
    if (!fs::is_directory(feed, ec)) return "SKIP (no bundled test feed)";

    const TempFolder temp("hk_selftest_", context.temp_parent);
    // 1. A game folder with the route addon, which the install requires.
    const fs::path addons = temp / "Interface" / "AddOns";
    fs::create_directories(addons / "Wayloft");

    // 2-3. Check the packaged feed.
    const auto service = throwaway_service(context, temp.path(), feed, "");
    const UpdateCheckResult checked = service->check();
    if (!checked.ok) throw SelfCheckFailed("check failed: " + Json(checked.errors).dump());
    if (!checked.signature || !checked.signature->verified) throw SelfCheckFailed("signature not verified");

    // 4-5. Install into the temporary AddOns folder and roll back.
    service->install(addons, "selftest");
    if (!fs::is_regular_file(addons / "Wayloft_DataSync" / "Data.lua", ec))
        throw SelfCheckFailed("install produced no Data.lua");
    service->rollback(addons, "selftest");
    if (fs::exists(addons / "Wayloft_DataSync", ec)) throw SelfCheckFailed("rollback left pack behind");

    // 6. A copy whose manifest changed after signing.
    const fs::path copy = temp / "feed2";
    fs::copy(feed, copy, fs::copy_options::recursive);
    Json manifest = read_manifest(copy);
    manifest["dbVersion"] = "9.9.9-9";
    write_file_atomic(manifest_of(copy), manifest.dump(2));
    const std::string tamper =
        refused_with(throwaway_service(context, temp.path(), copy, "2")->check(), "ERR_BAD_SIGNATURE", "tampered");

    // 7. The same copy without its signature.
    manifest.erase("signature");
    write_file_atomic(manifest_of(copy), manifest.dump(2));
    const std::string unsigned_code =
        refused_with(throwaway_service(context, temp.path(), copy, "3")->check(), "ERR_UNSIGNED", "unsigned");

    return "verified install+rollback v" + checked.db_version.value_or("?") + "; tamper=" + tamper +
           "; unsigned=" + unsigned_code;
}

}  // namespace helmdeck
