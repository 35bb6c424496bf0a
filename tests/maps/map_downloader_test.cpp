// The developer downloader against a loopback HTTPS server serving a folder
// laid out as the upstream repository is.

#include <gtest/gtest.h>

#include "helmdeck/maps/map_downloader.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/casc_support.hpp"
#include "helpers/https_server.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// An ARGB8888 texture of one flat colour.
std::string flat_blp(int edge, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::string data;
    // Blue comes first because an ARGB word is stored with its lowest byte in front; the last
    // byte, 0xFF, makes the pixel opaque. The result has edge * edge * 4 bytes, 16384 for an edge
    // of 64.
    for (int i = 0; i < edge * edge; ++i) data += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), '\xFF'};
    return blp_bytes(3, 8, 0, edge, edge, data);
}

// The served folder, its server, a client and the log of one test. Members are destroyed in
// reverse order, so client and server are gone before the directory they use. Downloaders made
// here keep references into this object, so it must outlive them and stay in place.
struct Upstream {
    ScratchDir dir;
    std::unique_ptr<LoopbackHttpsServer> server;
    std::unique_ptr<HttpsClient> client;
    MapFolders folders;
    std::vector<std::string> lines;

    Upstream() {
        // Durotar: all 12 tiles (tile 7 at 512 pixels); Thousand Needles
        // only under its second prefix; Mulgore's tile 3 is not a texture.
        for (int i = 1; i <= 12; ++i) {
            // Red is i * 20, which makes a tile in the wrong cell visible: 140 for tile 7, 240 for
            // tile 12, still within a byte.
            dir.write("www/Interface/Worldmap/Durotar/Durotar" + std::to_string(i) + ".blp",
                      flat_blp(i == 7 ? 512 : 256, static_cast<std::uint8_t>(i * 20), 100, 50));
            dir.write("www/Interface/Worldmap/Thousandneedles/ThousandNeedles" + std::to_string(i) + ".blp",
                      flat_blp(64, 200, 180, 120));
            // The request for tile 3 does find a file, so the failure has to come from its content
            // and not from a 404.
            dir.write("www/Interface/Worldmap/Mulgore/Mulgore" + std::to_string(i) + ".blp",
                      i == 3 ? std::string("<html>not here</html>") : flat_blp(64, 10, 10, 10));
        }
        server = std::make_unique<LoopbackHttpsServer>(dir / "server", nlohmann::json::object(), dir / "www");
        // The client trusts the certificate of this very server, so the server has to exist first.
        client = std::make_unique<HttpsClient>(server->trust_anchor());
        folders.writable_lores = dir / "assets/maps";
        folders.writable_hires = dir / "assets/maps_hires";
        folders.dev_fallback = dir / "dev";
    }
    MapDownloader downloader() {
        // Downloaders of one Upstream append to the same list, and nothing here clears it.
        return MapDownloader(folders, *client, [this](const std::string& line) { lines.push_back(line); },
                             server->url("/Interface/Worldmap/"));
    }
    // Compares whole lines, so byte counts and addresses inside a message have to be exact.
    bool said(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

TEST(MapDownloader, FetchAllWritesEachZoneItCanAndTheNote) {
    Upstream up;
    const auto written = up.downloader().fetch_all(std::nullopt, false);
    // A zone that fails is reported and passed over without ending the run; the two that are
    // complete come back in ascending id order.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], up.folders.writable_lores / "1411.jpg");
    EXPECT_EQ(written[1], up.folders.writable_lores / "1441.jpg");
    const auto durotar = load_rgba(written[0]);
    ASSERT_TRUE(durotar);
    EXPECT_EQ(durotar->width, 1024);
    EXPECT_EQ(durotar->height, 768);
    // Tile i lies at column (i - 1) mod 4, row (i - 1) div 4.
    EXPECT_NEAR(durotar->at(2 * 256 + 128, 1 * 256 + 128)[0], 7 * 20, 4);  // tile 7, scaled down
    // Tile 12 is at column 3, row 2, and the sample is the centre of its cell, (896, 640). The
    // tolerance of 4 leaves room for the loss of the JPEG.
    EXPECT_NEAR(durotar->at(3 * 256 + 128, 2 * 256 + 128)[0], 12 * 20, 4);
    EXPECT_NEAR(durotar->at(128, 128)[1], 100, 4);
    EXPECT_TRUE(up.said("Durotar: lo-res OK (" + std::to_string(std::filesystem::file_size(written[0])) + " B)"));
    EXPECT_TRUE(up.said("map 1412: FAILED Mulgore3: not a BLP2 file"));
    EXPECT_TRUE(up.said("map 1413: FAILED Barrens1: HTTP 404 for " + up.server->url("/Interface/Worldmap/Barrens/Barrens1.blp")));
    EXPECT_EQ(read_file(up.folders.writable_lores / "MAP_SOURCE.txt"), MAP_FETCH_NOTE);

    // Thousand Needles tried its first prefix before the second; every
    // request carried the downloader's User-Agent.
    const auto requests = up.server->requests();
    const auto first = std::find_if(requests.begin(), requests.end(), [](const LoggedRequest& r) {
        return r.path == "/Interface/Worldmap/Thousandneedles/Thousandneedles1.blp";
    });
    ASSERT_NE(first, requests.end());
    // The requests are logged in order, so the one right after the 404 has to be the same tile
    // under the second prefix.
    EXPECT_EQ((first + 1)->path, "/Interface/Worldmap/Thousandneedles/ThousandNeedles1.blp");
    for (const LoggedRequest& r : requests) {
        std::string agent;
        // HTTP header names do not depend on case, so both spellings are accepted; without the
        // header, agent stays empty and the comparison fails.
        for (const auto& [name, value] : r.headers.items())
            if (name == "user-agent" || name == "User-Agent") agent = value.get<std::string>();
        EXPECT_EQ(agent, "WayloftPrivateQA/1.0") << r.path;
    }
}

TEST(MapDownloader, ALargeEnoughPictureIsKeptAndOtherIdsHaveNoSource) {
    Upstream up;
    // One byte over the threshold. The content is no JPEG, so its being kept shows that the size
    // alone decides.
    const std::string existing(50001, 'j');
    up.dir.write("assets/maps/1411.jpg", existing);
    auto downloader = up.downloader();
    EXPECT_EQ(downloader.fetch_zone(1411, std::nullopt, false), up.folders.writable_lores / "1411.jpg");
    EXPECT_EQ(read_file(up.folders.writable_lores / "1411.jpg"), existing);
    EXPECT_TRUE(up.said("Durotar: cached (50001 B)"));
    EXPECT_TRUE(up.server->requests().empty());
    // Exactly the threshold is not enough: the zone is fetched again.
    up.dir.write("assets/maps/1411.jpg", std::string(50000, 'j'));
    EXPECT_TRUE(downloader.fetch_zone(1411, std::nullopt, false));
    EXPECT_NE(read_file(up.folders.writable_lores / "1411.jpg").size(), 50000u);

    EXPECT_EQ(downloader.fetch_zone(2521, std::nullopt, false), std::nullopt);
    EXPECT_TRUE(up.said("map 2521: no artwork source (Zozezod-only?)"));
}

TEST(MapDownloader, TheHiresLayerGoesIntoTheHiresFolderAtNativeSize) {
    Upstream up;
    // The hi-res flag overrides the folder argument, so nothing may appear under "elsewhere".
    const auto path = up.downloader().fetch_zone(1441, up.dir / "elsewhere", true);
    ASSERT_EQ(path, up.folders.writable_hires / "1441.jpg");
    const auto picture = load_rgba(*path);
    ASSERT_TRUE(picture);
    // Four columns by three rows at 1024 pixels a cell, although the served tiles are just 64
    // pixels wide.
    EXPECT_EQ(picture->width, 4096);
    EXPECT_EQ(picture->height, 3072);
    EXPECT_FALSE(std::filesystem::exists(up.dir / "elsewhere"));
}

TEST(MapDownloader, ATileFailsWithTheLastErrorOfItsPrefixes) {
    Upstream up;
    auto downloader = up.downloader();
    try {
        downloader.fetch_tile("Nowhere", 4, {"A", "B"}, false);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Prefix A fails with a 404 as well, but its message is replaced: the text names B4 alone,
        // after the folder and the tile number.
        EXPECT_EQ(std::string(e.what()), "Nowhere4: HTTP 404 for " + up.server->url("/Interface/Worldmap/Nowhere/B4.blp"));
    }
}

}  // namespace
}  // namespace helmdeck
