/*
 * Runs the feed check end to end on real feed trees: a test builds a feed in a scratch folder,
 * alters the manifest, release file or settings, and compares the exact error and warning codes. A
 * check goes from settings to manifest, signature, release file, validation, staging and diff, and
 * a refusal test stops it at one chosen stage. service_for turns a ServiceSetup into a service
 * whose network fetcher fails the test, so the bytes must come from a local feed folder or from
 * the fetcher in the setup. The loopback test fills the options itself to go over HTTPS.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "feed_fixture.hpp"
#include "helmdeck/datasync/datasync_service.hpp"
#include "helmdeck/datasync/feed/https_fetch.hpp"
#include "helmdeck/datasync/feed/local_feed.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

namespace setting = helmdeck::setting;

using helmdeck::DataSyncOptions;
using helmdeck::DataSyncService;
using helmdeck::Json;
using Codes = std::vector<std::string>;

namespace {

// The inputs a test varies; service_for fixes the rest. By default there are no settings, the test
// key is trusted and map 1412 is known, which is enough for a feed made with --test-key to pass.
// An empty fetch or installed is handed on as an empty function, and a check without an installed
// release then reports already_installed as false.
struct ServiceSetup {
    Json settings = Json::object();
    helmdeck::KeyTable trusted{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    helmdeck::KnownMaps maps{1412};
    helmdeck::Fetcher fetch;
    std::function<std::optional<Json>()> installed;
};

DataSyncService service_for(const ScratchDir& dir, const ServiceSetup& setup) {
    DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(setup.settings);
    options.trusted_keys = setup.trusted;
    // An empty table is set on purpose. Left unset, the option would fall back to the built-in
    // development keys, and the result would depend on them.
    options.dev_keys = helmdeck::KeyTable{};
    options.known_maps = setup.maps;
    options.fetch = setup.fetch;
    options.installed_release = setup.installed;
    // Both records a failure and throws: the service turns exceptions from a fetcher into error
    // codes, so a throw alone could pass unnoticed as just another failed check.
    options.network_fetch = [](const std::string& address, const helmdeck::FetchOptions&) -> std::string {
        ADD_FAILURE() << "the network was asked for " << address;
        throw helmdeck::UpdateError("ERR_FETCH:Unexpected");
    };
    return DataSyncService(scratch_paths(dir), std::move(options));
}

Json local_settings(const std::filesystem::path& feed) { return Json{{setting::datasync_feed_dir.key(), feed.string()}}; }

}  // namespace

TEST(DataSyncCheck, NothingConfiguredMakesNoRequest) {
    ScratchDir dir;
    int requests = 0;
    ServiceSetup setup;
    // Counts instead of throwing, so that the single comparison at the end covers all three checks
    // below. The service has to decide from the settings alone that there is nothing to ask.
    setup.fetch = [&](const std::string&, const helmdeck::FetchOptions&) -> std::string {
        ++requests;
        return "{}";
    };
    auto service = service_for(dir, setup);
    const auto result = service.check();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errors, Codes{"ERR_SERVER_NOT_CONFIGURED"});
    EXPECT_TRUE(result.server_not_configured);
    EXPECT_EQ(result.update_source, "not-configured");
    EXPECT_EQ(result.manifest_url, "https://feed.example.com/stable/manifest.json");
    EXPECT_EQ(result.to_json()["serverNotConfigured"], true);
    // No manifest was read, so the JSON leaves the signature member out altogether.
    EXPECT_FALSE(result.to_json().contains("signature"));

    // The placeholder typed into the setting is no configured feed either.
    setup.settings = {{setting::datasync_manifest_url.key(), "  https://feed.example.com/stable/manifest.json "}};
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"ERR_SERVER_NOT_CONFIGURED"});
    // The scheme is refused before fetching, although this host is not the placeholder one.
    setup.settings = {{setting::datasync_manifest_url.key(), "http://feed.example.org/m.json"}};
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"ERR_URL_SCHEME"});
    EXPECT_EQ(requests, 0);
}

TEST(DataSyncCheck, SignedLocalFeedIsVerifiedStagedAndPlanned) {
    ScratchDir dir;
    const auto printed = make_feed(dir / "feed", {"--test-key", "--records", "4", "--changelog", "First line"});
    // Guards the fixture itself: if the generator signed with another key than the constant names,
    // the checks below would fail with a less telling signature code.
    EXPECT_EQ(printed["publicKey"], TEST_PUBLIC_KEY);
    ServiceSetup setup;
    setup.settings = local_settings(dir / "feed");
    auto service = service_for(dir, setup);
    // With a feed folder and no manifest address the service makes up one. The .invalid top-level
    // domain is reserved and never resolves, so such an address can't reach a real server.
    EXPECT_EQ(service.manifest_url(), "https://localfeed.invalid/db/stable/manifest.json");
    EXPECT_EQ(service.update_source(), "local-feed");

    std::vector<std::string> steps;
    const auto result = service.check([&](const std::string& step) { steps.push_back(step); });
    ASSERT_TRUE(result.ok) << result.to_json().dump();
    // The callback reports each stage in the order it is run, and the diff comes last because it
    // needs a validated release.
    EXPECT_EQ(steps, (std::vector<std::string>{"manifest", "download", "validate", "diff"}));
    EXPECT_TRUE(result.signature->verified);
    EXPECT_EQ(result.db_version, "2026.10.18-1");
    EXPECT_EQ(result.changelog, std::vector<std::string>{"First line"});
    EXPECT_EQ(result.diff->added.size(), 4u);
    // Compared with false rather than tested for truth, because the field is optional: false means
    // the check got far enough to know, unset means it was refused earlier.
    EXPECT_EQ(result.already_installed, false);
    EXPECT_EQ(result.feed_dir, (dir / "feed").string());
    const auto staged = dir / "workspace/staging/datasync/2026.10.18-1/release.json";
    EXPECT_EQ(result.stage_dir, staged.parent_path());
    // The staged file must be the published one byte for byte, not a re-serialised copy, or it
    // would no longer match the hash in the manifest.
    EXPECT_EQ(helmdeck::read_file(staged), helmdeck::read_file(printed["release"].get<std::string>()));
    ASSERT_TRUE(service.last_plan().has_value());
    EXPECT_EQ(service.last_plan()->release["records"].size(), 4u);

    // A failed check clears the plan.
    std::filesystem::remove(manifest_file(dir / "feed"));
    const auto missing = service.check();
    // A file missing from a local feed stays a fetch error. Only the HTTP 404 tested further down
    // is read as an unpublished release, hence no_release is false here.
    EXPECT_EQ(missing.errors, Codes{"ERR_FETCH:NotFound"});
    EXPECT_FALSE(missing.no_release);
    EXPECT_FALSE(service.last_plan().has_value());
}

TEST(DataSyncCheck, SignaturePolicyOverThePublishedManifest) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key"});
    ServiceSetup setup;
    setup.settings = local_settings(dir / "feed");
    const Json original = read_manifest(dir / "feed");

    // Re-indented and with its members reordered it still verifies.
    write_manifest(dir / "feed", original, 7);
    // The file text has changed but the values have not, so the signature must cover a canonical
    // form of the manifest and not the bytes on disk.
    EXPECT_TRUE(service_for(dir, setup).check().ok);

    Json edited = original;
    // Changes one signed value and leaves the old signature in place. The version also names the
    // staging folder, so the missing folder for 2026.10.18-2 below shows that the refusal came
    // before anything was staged.
    edited["dbVersion"] = "2026.10.18-2";
    write_manifest(dir / "feed", edited);
    auto result = service_for(dir, setup).check();
    EXPECT_EQ(result.errors, Codes{"ERR_BAD_SIGNATURE"});
    // The signature is still reported, as present but unverified, so a caller can tell this case
    // from an unsigned manifest.
    ASSERT_TRUE(result.signature.has_value());
    EXPECT_FALSE(result.signature->verified);
    EXPECT_FALSE(result.already_installed.has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "workspace/staging/datasync/2026.10.18-2"));

    Json unsigned_manifest = original;
    unsigned_manifest.erase("signature");
    write_manifest(dir / "feed", unsigned_manifest);
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"ERR_UNSIGNED"});
    // The permission counts only as JSON true.
    setup.settings[setting::datasync_allow_unsigned.key()] = "true";
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"ERR_UNSIGNED"});
    setup.settings[setting::datasync_allow_unsigned.key()] = true;
    result = service_for(dir, setup).check();
    EXPECT_TRUE(result.ok);
    // An accepted exception leaves its trace as a warning, so ok alone doesn't tell whether the
    // manifest was signed.
    EXPECT_EQ(result.warnings, Codes{"UNSIGNED_ALLOWED"});

    // The test key as a development key.
    write_manifest(dir / "feed", original);
    setup.trusted = {};
    // Built by hand because service_for always passes an empty development table. The options are
    // handed over without a move, since the checks below change and reuse them.
    DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{setting::datasync_feed_dir.key(), (dir / "feed").string()}});
    // The key must be missing from the trusted table, so that it is known as a development key
    // only and needs the extra permission.
    options.trusted_keys = helmdeck::KeyTable{};
    options.dev_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412};
    EXPECT_EQ(DataSyncService(scratch_paths(dir), options).check().errors, Codes{"ERR_DEV_KEY"});
    options.settings = helmdeck::settings_map_lookup(
        Json{{setting::datasync_feed_dir.key(), (dir / "feed").string()}, {setting::datasync_allow_dev_key.key(), true}});
    result = DataSyncService(scratch_paths(dir), options).check();
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(result.signature->dev_key);
    EXPECT_EQ(result.warnings, Codes{"DEV_KEY_ALLOWED"});
    // The built-in tables do not know the test key.
    options.trusted_keys.reset();
    // Resetting differs from assigning an empty table: an unset option selects the built-in keys.
    // Both are reset, so the code is now that of an unknown key, not of a refused development key.
    options.dev_keys.reset();
    EXPECT_EQ(DataSyncService(scratch_paths(dir), options).check().errors, Codes{"ERR_UNTRUSTED_KEY"});
}

TEST(DataSyncCheck, ReleaseRefusals) {
    ScratchDir dir;
    // A record that is well formed except for its pickup at 0,0, so that the coordinate rule is
    // the one thing that can refuse it.
    const Json bad_release = {
        {"kind", "WAYLOFT_DATASYNC_RELEASE"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
        {"records", Json::array({{{"qid", 5}, {"source", "S"}, {"confidence", "HIGH"}, {"conflict", "NONE"},
                                  {"revision", 1}, {"pickup", {{"mapID", 1412}, {"x", 0}, {"y", 0}}}}})}};
    const auto release_file = dir.write("bad.json", bad_release.dump());
    make_feed(dir / "feed", {"--test-key", "--release", release_file.string()});
    ServiceSetup setup;
    setup.settings = local_settings(dir / "feed");
    // The code carries the whole validation report as JSON, with record errors keyed by qid, here
    // 5. The comparison is on text, so the spacing and member order of that report count too.
    EXPECT_EQ(service_for(dir, setup).check().errors,
              Codes{R"(release:ERR_VALIDATION:{"release": [], "records": {"5": ["pickup:ERR_COORDS_ZERO"]}})"});

    // A release file of another version than the manifest names.
    Json other = bad_release;
    other["dbVersion"] = "2026.10.19-1";
    // Dropping x and y removes the zero pair the first feed was refused for. What remains wrong is
    // the version: the file says 2026.10.19-1 while the manifest is told to name 2026.10.18-1.
    other["records"][0]["pickup"] = {{"mapID", 1412}};
    dir.write("other.json", other.dump());
    make_feed(dir / "feed2", {"--test-key", "--release", (dir / "other.json").string(), "--version", "2026.10.18-1"});
    setup.settings = local_settings(dir / "feed2");
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"release:ERR_DBVERSION_MISMATCH"});

    // Manifest damage: not JSON, failing checks, a tampered release file.
    make_feed(dir / "feed3", {"--test-key"});
    setup.settings = local_settings(dir / "feed3");
    const Json manifest = read_manifest(dir / "feed3");
    helmdeck::write_file_atomic(manifest_file(dir / "feed3"), "{not json");
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"manifest:ERR_JSON"});
    Json bridge = manifest;
    bridge["minAddonBridgeVersion"] = 2;
    bridge["files"][0]["size"] = 0;
    write_manifest(dir / "feed3", bridge);
    // Both faults are listed, so the manifest checks collect errors and don't stop at the first.
    // They also run ahead of the signature check: the edits break the signature too, yet no
    // signature code appears.
    EXPECT_EQ(service_for(dir, setup).check().errors, (Codes{"manifest:ERR_BRIDGE_TOO_NEW", "files[0]:ERR_SIZE"}));
    // Puts the signed manifest back, so that the release file is the only damaged part in the next
    // check.
    write_manifest(dir / "feed3", manifest);
    const auto published = dir / "feed3/db/releases/2026.10.18-1/release.json";
    std::string bytes = helmdeck::read_file(published);
    // Swaps one byte in the middle. Choosing between a and b makes sure it really changes: an a
    // becomes b, anything else becomes a. The length stays the same, so a size comparison can't
    // catch it and the hash has to.
    bytes[bytes.size() / 2] = bytes[bytes.size() / 2] == 'a' ? 'b' : 'a';
    helmdeck::write_file_atomic(published, bytes);
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"release.json:ERR_SHA_MISMATCH"});
}

TEST(DataSyncCheck, GivenFetcherAndTheInstalledRelease) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key", "--records", "3"});
    // Serves the feed folder for the HTTPS addresses below, so the remote path through the service
    // is tested without a socket.
    const helmdeck::LocalFeedFetch local(dir / "feed");
    std::vector<std::string> asked;
    ServiceSetup setup;
    setup.settings = {{setting::datasync_manifest_url.key(), "https://feed.example.org/db/stable/manifest.json"},
                      {setting::datasync_trusted_hosts.key(), " cdn.example.net,,mirror.example.com "}};
    setup.fetch = [&](const std::string& address, const helmdeck::FetchOptions& options) {
        asked.push_back(address);
        // The host of the manifest address is added to the configured ones, while blanks and the
        // empty entry between the two commas are dropped.
        EXPECT_EQ(options.allowed_hosts,
                  (helmdeck::HostSet{"cdn.example.net", "feed.example.org", "mirror.example.com"}));
        return local(address, options);
    };
    // Starts from the published release and makes two differences: record 0 gets another
    // confidence and the record at index 1 is removed. The diff must then show one change and one
    // addition, qid 90002, and leave the untouched third record out.
    Json installed = Json::parse(helmdeck::read_file(dir / "feed/db/releases/2026.10.18-1/release.json"));
    installed["records"][0]["confidence"] = "LOW";
    installed["records"].erase(1);
    // Captures by reference, so the later change of dbVersion reaches the same service without
    // building a new one.
    setup.installed = [&]() -> std::optional<Json> { return installed; };
    auto service = service_for(dir, setup);
    EXPECT_EQ(service.update_source(), "https");
    const auto result = service.check();
    ASSERT_TRUE(result.ok) << result.to_json().dump();
    EXPECT_EQ(asked, (std::vector<std::string>{"https://feed.example.org/db/stable/manifest.json",
                                               "https://feed.example.org/db/releases/2026.10.18-1/release.json"}));
    // True although the records differ: the version decides whether a release counts as installed,
    // not its content.
    EXPECT_EQ(result.already_installed, true);
    EXPECT_EQ(result.downgrade, false);
    EXPECT_EQ(result.diff->added, std::vector<Json>{90002});
    ASSERT_EQ(result.diff->changed.size(), 1u);
    EXPECT_EQ(result.diff->changed[0].before_conf, "LOW");

    // The installed version is now from month 11 and the offered one from month 10. A downgrade is
    // flagged but the check still passes; refusing it is left to the caller.
    installed["dbVersion"] = "2026.11.1";
    const auto older = service.check();
    EXPECT_EQ(older.already_installed, false);
    EXPECT_EQ(older.downgrade, true);
    EXPECT_TRUE(older.ok);

    // An HTTP 404 for the manifest means no release has been published.
    setup.fetch = [](const std::string&, const helmdeck::FetchOptions&) -> std::string {
        throw helmdeck::UpdateError("ERR_FETCH:HTTP_404");
    };
    const auto none = service_for(dir, setup).check();
    EXPECT_EQ(none.errors, Codes{"ERR_NO_RELEASE"});
    EXPECT_TRUE(none.no_release);
    // An exception other than UpdateError carries no code of its own and ends up as the manifest
    // JSON error.
    setup.fetch = [](const std::string&, const helmdeck::FetchOptions&) -> std::string { throw std::runtime_error("boom"); };
    EXPECT_EQ(service_for(dir, setup).check().errors, Codes{"manifest:ERR_JSON"});
}

// Goes through the order of precedence step by step: first nothing, then the channel file of the
// package, then the manifest setting over it, then a feed folder. The folder changes the source at
// once but leaves a configured manifest address as it is.
TEST(DataSyncCheck, AddressAndSourceRules) {
    ScratchDir dir;
    ServiceSetup setup;
    EXPECT_EQ(service_for(dir, setup).update_source(), "not-configured");
    dir.write("pkg/assets/feed_channel.json", R"({"manifestUrl": "https://channel.example.org/db/stable/manifest.json"})");
    EXPECT_EQ(service_for(dir, setup).manifest_url(), "https://channel.example.org/db/stable/manifest.json");
    EXPECT_EQ(service_for(dir, setup).update_source(), "https-official");
    setup.settings = {{setting::datasync_manifest_url.key(), "https://mine.example.org/m.json"}};
    EXPECT_EQ(service_for(dir, setup).manifest_url(), "https://mine.example.org/m.json");
    EXPECT_EQ(service_for(dir, setup).update_source(), "https");
    setup.settings[setting::datasync_feed_dir.key()] = (dir / "feed").string();
    EXPECT_EQ(service_for(dir, setup).manifest_url(), "https://mine.example.org/m.json");
    EXPECT_EQ(service_for(dir, setup).update_source(), "local-feed");
    setup.settings[setting::datasync_manifest_url.key()] = "";
    // The channel file is still in place, yet with a feed folder set the made-up local address is
    // used and not the channel's.
    EXPECT_EQ(service_for(dir, setup).manifest_url(), "https://localfeed.invalid/db/stable/manifest.json");

    // A string is split at commas and at white space, including tabs and newlines, and empty
    // pieces are dropped.
    EXPECT_EQ(helmdeck::extra_hosts_setting(" a.example, b.example\tc.example\n,, "),
              (std::vector<std::string>{"a.example", "b.example", "c.example"}));
    // In an array each entry is trimmed, empty ones are dropped and the number 5 becomes the text
    // 5. A bare number or null, as below, gives no hosts.
    EXPECT_EQ(helmdeck::extra_hosts_setting(Json::array({" a.example ", "", 5})), (std::vector<std::string>{"a.example", "5"}));
    EXPECT_TRUE(helmdeck::extra_hosts_setting(Json(7)).empty());
    EXPECT_TRUE(helmdeck::extra_hosts_setting(Json()).empty());
}

TEST(DataSyncCheck, PublishedFeedOverLoopbackHttps) {
    ScratchDir dir;
    make_feed(dir / "feed", {"--test-key", "--records", "2"});
    LoopbackHttpsServer server(dir / "server", nlohmann::json::object(), dir / "feed");
    DataSyncOptions options;
    options.settings = helmdeck::settings_map_lookup(Json{{setting::datasync_manifest_url.key(), server.url("/db/stable/manifest.json")}});
    options.trusted_keys = helmdeck::KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    options.known_maps = helmdeck::KnownMaps{1412};
    // Fills the slot that service_for keeps blocked. The client is given the test server's own
    // trust anchor, without which the TLS handshake would have no reason to accept its
    // certificate.
    options.network_fetch =
        helmdeck::https_fetcher(std::make_shared<helmdeck::HttpsClient>(server.trust_anchor()), "Wayloft-Helmdeck/test");
    DataSyncService service(scratch_paths(dir), std::move(options));
    const auto result = service.check();
    ASSERT_TRUE(result.ok) << result.to_json().dump();
    EXPECT_EQ(server.request_paths(),
              (std::vector<std::string>{"/db/stable/manifest.json", "/db/releases/2026.10.18-1/release.json"}));

    // Overrides the one route and leaves the feed on disk alone, so the same service meets a real
    // HTTP 404 on its second check.
    server.set_script({{"routes", {{"/db/stable/manifest.json", {{"status", 404}}}}}});
    const auto none = service.check();
    EXPECT_EQ(none.errors, Codes{"ERR_NO_RELEASE"});
    EXPECT_TRUE(none.to_json()["noRelease"].get<bool>());
}
