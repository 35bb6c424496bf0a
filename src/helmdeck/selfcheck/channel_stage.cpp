// Stage feed_channel: the channel marker that official builds carry must
// name a real secure address, pinned production keys must exist, and an
// update service without settings must take the marker's address. The keys
// themselves are never shown, only their number.

#include "helmdeck/datasync/feed/release_staging.hpp"
#include "helmdeck/datasync/service/datasync_service.hpp"
#include "helmdeck/platform/parsed_url.hpp"
#include "helmdeck/selfcheck/stage_runner.hpp"
#include "helmdeck/selfcheck/selftest_stages.hpp"
#include "helmdeck/support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

std::string stage_feed_channel(const SelftestContext& context) {
    const fs::path marker = context.paths.pkg_dir / "assets" / FEED_CHANNEL_PATH;
    const std::optional<std::string> url = channel_manifest_url(marker);
    if (!url) return "SKIP (no bundled channel marker — dev build)";

    const std::optional<ParsedUrl> parsed = ParsedUrl::parse(*url);
    if (!parsed || parsed->scheme() != "https") throw SelfCheckFailed("channel URL must be https");
    const std::string host = parsed->host();
    if (host.empty() || host.find("example") != std::string::npos || host.find("invalid") != std::string::npos)
        throw SelfCheckFailed("channel URL must be a real host: " + *url);
    const KeyTable& keys = context.production_keys ? *context.production_keys : TRUSTED_KEYS;
    if (keys.empty()) throw SelfCheckFailed("no production keys pinned");

    // A service with empty settings, whose journal lies in a folder that goes.
    const TempFolder temp("hk_selftest_", context.temp_parent);
    DataSyncOptions options;
    options.state_path = temp / "st.json";
    options.installed_copy = temp / "in.json";
    options.backup_copy = temp / "bk.json";
    options.stage_root = temp / "stage";
    const DataSyncService service(context.paths.with_workspace(temp / "workspace"), std::move(options));
    if (service.manifest_url() != *url) throw SelfCheckFailed("marker not picked up");
    return "channel=" + *url + " prodKeys=" + std::to_string(keys.size());
}

}  // namespace helmdeck
