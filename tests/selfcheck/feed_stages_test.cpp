// Stages datasync_feed and feed_channel: the update pipeline over a test
// feed (the packaged one with the program's own key tables, and feeds that
// fixturegen signs with the published test key through the key-table seam),
// and the channel marker's checks over marker files.

#include <gtest/gtest.h>

#include "datasync/service/feed_fixture.hpp"
#include "helmdeck/support/file_io.hpp"
#include "stage_support.hpp"

namespace helmdeck {
namespace {

namespace fs = std::filesystem;
using selftest_support::empty_folder;
using selftest_support::line_of;

// The place where the stage looks for its feed. A test has to put a feed here before it runs the
// stage, or the stage skips.
fs::path test_feed(const SelftestContext& context) { return context.paths.pkg_dir / "assets" / "testfeed"; }

// A context whose update services trust only the published test key.
SelftestContext test_key_context(const ScratchDir& dir) {
    SelftestContext context = selftest_support::scratch_context(dir);
    context.trusted_keys = KeyTable{{TEST_KEY_ID, TEST_PUBLIC_KEY}};
    // Emptying the second table as well means that a pass can only come from the test key, not
    // from a key that the scratch context brought along.
    context.dev_keys = KeyTable{};
    return context;
}

TEST(FeedStage, ThePackagedFeedVerifiesWithTheProgramsOwnKeys) {
    ScratchDir dir;
    SelftestContext context = selftest_support::scratch_context(dir);
    // A recursive copy creates the target folder itself but not its missing parents, so assets has
    // to exist first.
    fs::create_directories(context.paths.pkg_dir / "assets");
    fs::copy(source_assets() / "testfeed", test_feed(context), fs::copy_options::recursive);
    // The version is read from the manifest instead of being written here, so replacing the
    // packaged feed with a newer one does not break the expected line.
    const std::string version = read_manifest(test_feed(context))["dbVersion"];
    EXPECT_EQ(line_of("datasync_feed", [&] { return stage_datasync_feed(context); }),
              "datasync_feed: OK verified install+rollback v" + version +
                  "; tamper=ERR_BAD_SIGNATURE; unsigned=ERR_UNSIGNED");
    // The stage does its install and rollback in a temporary folder under temp_parent, and nothing
    // of it may remain afterwards.
    EXPECT_TRUE(empty_folder(context.temp_parent));
    // The package's feed is read, never changed.
    EXPECT_EQ(read_file(manifest_file(test_feed(context))), read_file(manifest_file(source_assets() / "testfeed")));
}

TEST(FeedStage, AFeedSignedWithTheTestKeyPassesThroughTheKeySeam) {
    ScratchDir dir;
    const SelftestContext context = test_key_context(dir);
    // The version given here must reappear in the stage's line, which ties the result to this
    // feed.
    make_feed(test_feed(context), {"--test-key", "--version", "2026.11.02-3", "--records", "2"});
    EXPECT_EQ(line_of("datasync_feed", [&] { return stage_datasync_feed(context); }),
              "datasync_feed: OK verified install+rollback v2026.11.02-3; tamper=ERR_BAD_SIGNATURE; "
              "unsigned=ERR_UNSIGNED");
    EXPECT_TRUE(empty_folder(context.temp_parent));
    // The workspace's own journal and staging area stay untouched.
    EXPECT_FALSE(fs::exists(context.paths.workspace));
}

TEST(FeedStage, FailuresAreNamedAndTheTemporaryFolderGoes) {
    const struct {
        std::vector<std::string> feed;  // fixturegen options
        bool test_key_trusted;
        const char* line;
    } cases[] = {
        // Signed with a key the default tables do not pin.
        {{"--test-key"}, false, R"(datasync_feed: FAIL SelfCheckFailed: check failed: ["ERR_UNTRUSTED_KEY"])"},
        // No signature at all.
        {{"--unsigned"}, true, R"(datasync_feed: FAIL SelfCheckFailed: check failed: ["ERR_UNSIGNED"])"},
    };
    // Each case gets its own folder, so no feed or leftover from one can affect the next. The
    // first runs with the default tables and fails on the key; the second trusts the test key, so
    // the missing signature is the only thing left to fail on.
    for (const auto& c : cases) {
        ScratchDir dir;
        SelftestContext context =
            c.test_key_trusted ? test_key_context(dir) : selftest_support::scratch_context(dir);
        make_feed(test_feed(context), c.feed);
        const std::string line = line_of("datasync_feed", [&] { return stage_datasync_feed(context); });
        EXPECT_EQ(line, c.line);
        // Cleaning up has to happen on the failure path too, where the check leaves the stage
        // early.
        EXPECT_TRUE(empty_folder(context.temp_parent)) << line;
    }
}

TEST(FeedStage, APackageWithoutTestFeedSkips) {
    ScratchDir dir;
    // No feed is put into the package, and the stage reports that as OK with a skip note, not as a
    // failure.
    const SelftestContext context = selftest_support::scratch_context(dir);
    EXPECT_EQ(line_of("datasync_feed", [&] { return stage_datasync_feed(context); }),
              "datasync_feed: OK SKIP (no bundled test feed)");
}

TEST(ChannelStage, MarkerChecks) {
    const struct {
        const char* marker;  // the file's text; none: no marker
        bool keys_pinned;
        const char* line;
    } cases[] = {
        {nullptr, true, "feed_channel: OK SKIP (no bundled channel marker — dev build)"},
        {R"({"manifestUrl": "  "})", true, "feed_channel: OK SKIP (no bundled channel marker — dev build)"},
        {R"({"manifestUrl": " https://feed.wayloft.net/db/stable/manifest.json "})", true,
         "feed_channel: OK channel=https://feed.wayloft.net/db/stable/manifest.json prodKeys=1"},
        {R"({"manifestUrl": "http://feed.wayloft.net/db/stable/manifest.json"})", true,
         "feed_channel: FAIL SelfCheckFailed: channel URL must be https"},
        {R"({"manifestUrl": "feed.wayloft.net/manifest.json"})", true,
         "feed_channel: FAIL SelfCheckFailed: channel URL must be https"},
        {R"({"manifestUrl": "https://feed.example.com/stable/manifest.json"})", true,
         "feed_channel: FAIL SelfCheckFailed: channel URL must be a real host: "
         "https://feed.example.com/stable/manifest.json"},
        {R"({"manifestUrl": "https://localfeed.invalid/db/stable/manifest.json"})", true,
         "feed_channel: FAIL SelfCheckFailed: channel URL must be a real host: "
         "https://localfeed.invalid/db/stable/manifest.json"},
        {R"({"manifestUrl": "https://feed.wayloft.net/db/stable/manifest.json"})", false,
         "feed_channel: FAIL SelfCheckFailed: no production keys pinned"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        SelftestContext context = selftest_support::scratch_context(dir);
        // A null marker writes no file at all, which is a different route to the skip line than a
        // file with a blank URL.
        if (c.marker) dir.write("pkg/assets/feed_channel.json", c.marker);
        if (!c.keys_pinned) context.production_keys = KeyTable{};
        // The null check in the message is needed because streaming a null char pointer is
        // undefined behaviour.
        EXPECT_EQ(line_of("feed_channel", [&] { return stage_feed_channel(context); }), c.line)
            << (c.marker ? c.marker : "(none)");
        EXPECT_TRUE(empty_folder(context.temp_parent));
    }
}

}  // namespace
}  // namespace helmdeck
