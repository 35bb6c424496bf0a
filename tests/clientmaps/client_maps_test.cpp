// The map extraction over the demo client that fixturegen writes, and over
// small storages of our own.

#include <gtest/gtest.h>

#include "casc/blp_writer.hpp"
#include "casc/casc_writer.hpp"
#include "casc/demo_tiles.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/clientmaps/zozezod_folders.hpp"
#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/casc_support.hpp"
#include "helpers/scratch_dir.hpp"

namespace fg = fixturegen::casc;
using helmdeck::CascError;
using helmdeck::ClientMaps;
using helmdeck::Json;
using helmdeck::RgbaImage;

namespace {


using DemoClient = DemoClientSuite;

// The zeros and the empty list stand for "no frame header found", so a picture that jpeg_frame
// cannot read fails the size and factor checks of the extraction test instead of slipping through
// them.
struct Sampling {
    int width = 0, height = 0;
    std::vector<int> factors;
};

// The frame header of a JPEG: size and each component's sampling factors.
Sampling jpeg_frame(const std::string& bytes) {
    Sampling out;
    // The walk starts at 2 to step over the two-byte start-of-image marker. The bound keeps the
    // marker, the length, the size and the component count, which is the byte at i + 9, inside the
    // string.
    for (std::size_t i = 2; i + 9 < bytes.size();) {
        // A segment begins with 0xFF. Any other byte means that the walk has lost its place, so
        // the result stays empty.
        if (static_cast<unsigned char>(bytes[i]) != 0xFF) return out;
        const unsigned marker = static_cast<unsigned char>(bytes[i + 1]);
        // Lengths are big-endian and count their own two bytes but not the marker, which is why
        // the step below adds 2: bytes 00 10 give 16, and the next marker lies 18 bytes on.
        const std::size_t length = (static_cast<unsigned char>(bytes[i + 2]) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        // These three markers open baseline, extended sequential and progressive frames, which
        // share the same header layout.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // One precision byte sits at i + 4, and the height comes before the width.
            out.height = (static_cast<unsigned char>(bytes[i + 5]) << 8) | static_cast<unsigned char>(bytes[i + 6]);
            out.width = (static_cast<unsigned char>(bytes[i + 7]) << 8) | static_cast<unsigned char>(bytes[i + 8]);
            const int components = static_cast<unsigned char>(bytes[i + 9]);
            // A component takes three bytes: id, sampling, quantisation table. The first id is at
            // i + 10, so the sampling bytes are at i + 11, i + 14 and i + 17. The high half of the
            // byte is the horizontal factor and the low half the vertical one.
            for (int c = 0; c < components; ++c) out.factors.push_back(static_cast<unsigned char>(bytes[i + 11 + 3 * c]));
            return out;
        }
        i += 2 + length;
    }
    return out;
}

// Tiles count from 1, row by row, in a grid four cells wide. Tile 6 gives 5 % 4 = 1 and 5 / 4 = 1,
// so its corner is (256, 256); tile 12 starts at (768, 512).
RgbaImage cell(const RgbaImage& picture, int tile) {
    return helmdeck::crop_rgba(picture, ((tile - 1) % 4) * 256, ((tile - 1) / 4) * 256, 256, 256);
}

// Alpha, the fourth byte of a pixel, is left out of both the sum and the divisor: a 256 by 256
// cell is averaged over 196608 values. The loop runs over the size of a, so b must hold at least
// as many bytes.
double mean_abs_diff(const RgbaImage& a, const RgbaImage& b) {
    double total = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (i % 4 != 3) total += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return total / (a.pixels.size() / 4 * 3);
}

// Channel sums are divided by the pixel count, so the image must not be empty. Alpha is skipped
// here too.
std::array<double, 3> mean_rgb(const RgbaImage& image) {
    std::array<double, 3> m{};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        for (int ch = 0; ch < 3; ++ch) m[ch] += image.pixels[i + ch];
    for (double& v : m) v /= image.pixels.size() / 4;
    return m;
}

}  // namespace

// Follows each stored file from its file id through the root to its content key, then to an
// encoding key and the bytes, and compares both ends with the summary the fixture provides.
TEST_F(DemoClient, ReadingEveryStoredFileGivesItsBytes) {
    helmdeck::CascArchive archive(client());
    // The index folders are loaded before any key is looked up, because a file may be held in just
    // one of them.
    for (const char* folder : helmdeck::EXTRACTION_INDEX_DIRS) archive.idx().load_dir(archive.pool() / folder);
    const auto root = archive.root_fdids();
    int read = 0;
    std::set<std::string> modes;
    for (const Json& file : summary()["files"]) {
        // A file outside the root has no content key to start from, and one that is not held has
        // no bytes to compare.
        if (!file["inRoot"].get<bool>() || !file["held"].get<bool>()) continue;
        const auto fdid = file["fdid"].get<std::int64_t>();
        ASSERT_TRUE(root.count(fdid)) << fdid;
        EXPECT_EQ(helmdeck::casc::to_hex(root.at(fdid)), file["ckey"].get<std::string>());
        // Dumping the whole list of forms lets one search tell whether a form of this file uses
        // mode E. Such a file must fail with the decoder's message; the others must match their
        // hash.
        const std::string forms = file["forms"].dump();
        for (const std::string& ekey : archive.ckey_ekeys(root.at(fdid))) {
            // Keys without local data are passed over. The break below ends the loop after the
            // first held key, so one stored form per file is read.
            if (!archive.has_ekey(ekey)) continue;
            if (forms.find(":E") != std::string::npos) {
                EXPECT_EQ(casc_error_of([&] { archive.read_ekey(ekey); }), "unsupported BLTE chunk mode b'E'");
            } else {
                const std::string bytes = archive.read_ekey(ekey);
                EXPECT_EQ(helmdeck::sha256_hex(bytes), file["sha256"].get<std::string>()) << fdid << " " << forms;
                ++read;
            }
            // The part from the colon on is kept as the mode. All forms of the file are recorded,
            // including those that were not read, and a form without a colon would make substr
            // throw.
            for (const auto& form : file["forms"]) modes.insert(form.get<std::string>().substr(form.get<std::string>().find(':')));
            break;
        }
    }
    // Without a lower bound the test would pass even if the filters above skipped every file.
    EXPECT_GE(read, 30);
    for (const char* mode : {":N", ":Z", ":chunked", ":F", ":E"}) EXPECT_TRUE(modes.count(mode)) << mode;
}

// A tile's status belongs to a folder, not to a zone: tile 5 is absent in elwynn_c60 but local in
// elwynn, and that is what lets zone 1429 take it from its second folder.
TEST_F(DemoClient, TileStatusTellsLocalAbsentAndUnresolved) {
    ClientMaps maps(client(), manifest());
    const auto status = maps.tile_status();
    for (int t = 1; t <= 12; ++t) EXPECT_EQ(status.at("durotar_c60").at(t), "local") << t;
    const auto& elwynn = status.at("elwynn_c60");
    EXPECT_EQ(elwynn.at(4), "local");   // its second stored form is held
    EXPECT_EQ(elwynn.at(5), "absent");
    EXPECT_EQ(elwynn.at(9), "local");   // held only in the extraction's "ecache" folder
    EXPECT_EQ(elwynn.at(10), "absent");
    // The status keeps unresolved apart from absent, whereas the sidecar of zone 1429 records
    // tiles 10, 11 and 12 alike as absent.
    EXPECT_EQ(elwynn.at(12), "unresolved");
    EXPECT_EQ(status.at("elwynn").at(5), "local");
    EXPECT_EQ(status.at("elwynn").at(6), "unresolved");
    EXPECT_EQ(status.at("zephrasisle").at(1), "unresolved");
}

// Runs the whole extraction once and then checks what it leaves on disk: report, note, pictures
// and sidecars, and finally how the lookup and the status read them back.
TEST_F(DemoClient, ExtractionWritesPicturesSidecarsReportAndNote) {
    ScratchDir out;
    const auto dest = out / "assets/maps";
    std::vector<std::string> log;
    ClientMaps maps(client(), manifest());
    const helmdeck::OrderedJson report = maps.extract_all(dest, [&](const std::string& line) { log.push_back(line); });

    // One line per zone, in ascending id order; the failing zone did not stop the others.
    ASSERT_EQ(log.size(), 52u);
    // Log positions follow the zone order, so index 18 is 1411 + 18 = 1429. The ids do not run on
    // without gaps to the end: index 51 is 2521.
    EXPECT_EQ(log[0], "map 1411: 12/12 client tiles (complete)");
    EXPECT_EQ(log[1], "map 1412: FAILED unsupported BLP color enc 4");
    EXPECT_EQ(log[2], "map 1413: no client artwork");
    EXPECT_EQ(log[18], "map 1429: 9/12 client tiles (partial)");
    EXPECT_EQ(log[51], "map 2521: no client artwork");

    EXPECT_EQ(report["zones"]["1411"], "complete");
    // A zone whose tile cannot be decoded is reported as none, the same as one without artwork, so
    // the totals still add up: 1 + 1 + 50 = 52.
    EXPECT_EQ(report["zones"]["1412"], "none");
    EXPECT_EQ(report["zones"]["1429"], "partial");
    EXPECT_EQ(report["zones"].size(), 52u);
    EXPECT_EQ(report["complete"], 1);
    EXPECT_EQ(report["partial"], 1);
    EXPECT_EQ(report["none"], 50);
    // The returned report and the file must agree byte for byte, including the indent of 1.
    EXPECT_EQ(helmdeck::read_file(dest / "zozezod_map_report.json"), helmdeck::pretty_json(report, 1));
    EXPECT_EQ(helmdeck::read_file(dest / "MAP_SOURCE.txt"), helmdeck::LICENSE_NOTE);
    EXPECT_FALSE(std::filesystem::exists(dest / "1412.jpg"));

    for (const char* id : {"1411", "1429"}) {
        const std::string jpeg = helmdeck::read_file(dest / (std::string(id) + ".jpg"));
        const Sampling frame = jpeg_frame(jpeg);
        EXPECT_EQ(frame.width, 1024) << id;
        EXPECT_EQ(frame.height, 768) << id;
        // 0x11 is one sample across and one down. With the same factor in all three components the
        // colour channels keep full resolution.
        EXPECT_EQ(frame.factors, (std::vector<int>{0x11, 0x11, 0x11})) << id << ": 4:4:4";
        EXPECT_GT(jpeg.size(), helmdeck::MIN_ARTWORK_BYTES) << id;
    }
    // Nothing half-written is left beside them.
    for (const auto& item : std::filesystem::directory_iterator(dest))
        EXPECT_NE(item.path().extension(), ".tmp") << item.path();

    const std::string sidecar = helmdeck::read_file(dest / "1429.prov.json");
    const helmdeck::OrderedJson prov = helmdeck::OrderedJson::parse(sidecar);
    // Parsing and printing again gives the same text only if the file uses this exact layout. The
    // ordered type keeps the keys as written, which the list below relies on.
    EXPECT_EQ(sidecar, helmdeck::pretty_json(prov, 1));
    std::vector<std::string> keys;
    for (const auto& [key, _] : prov.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"mapID", "folders", "tiles", "clientTiles", "absentTiles", "complete",
                                              "build", "source"}));
    EXPECT_EQ(prov["mapID"], 1429);
    EXPECT_EQ(prov["folders"], (std::vector<std::string>{"elwynn_c60", "elwynn"}));
    EXPECT_EQ(prov["clientTiles"], 9);
    EXPECT_EQ(prov["absentTiles"], 3);
    EXPECT_EQ(prov["complete"], false);
    EXPECT_EQ(prov["build"], "1.15.0.60001");
    EXPECT_EQ(prov["source"], "zozezod-client");
    // Tile 5 comes from the second folder of the chain and tile 9 from the first, so src names the
    // folder that supplied the tile and not the zone's main folder.
    EXPECT_EQ(prov["tiles"]["5"], (helmdeck::OrderedJson{{"src", "elwynn"}, {"status", "client"}}));
    EXPECT_EQ(prov["tiles"]["9"], (helmdeck::OrderedJson{{"src", "elwynn_c60"}, {"status", "client"}}));
    for (const char* absent : {"10", "11", "12"})
        EXPECT_EQ(prov["tiles"][absent], (helmdeck::OrderedJson{{"src", nullptr}, {"status", "absent"}})) << absent;

    // The artwork lookup now finds the pictures as client artwork.
    helmdeck::MapFolders folders;
    // Only this folder has been filled. The other two paths lie in the same scratch directory and
    // hold nothing, so the answer must come from the extraction's output.
    folders.writable_lores = dest;
    folders.writable_hires = out / "assets/maps_hires";
    folders.dev_fallback = out / "dev";
    const helmdeck::MapProvenance found = helmdeck::map_provenance(folders, 1429);
    EXPECT_EQ(found.source, std::optional<std::string>("zozezod-client"));
    EXPECT_EQ(found.client_tiles, 9);

    const helmdeck::OrderedJson status = helmdeck::extraction_status(dest);
    // The extracted count is the sum of complete and partial zones, while zones stays at the full
    // 52.
    EXPECT_EQ(status, (helmdeck::OrderedJson{{"zones", 52}, {"extracted", 2}, {"complete", 1}, {"partial", 1}}));
    // A sidecar whose picture is gone is not counted.
    std::filesystem::remove(dest / "1429.jpg");
    // The status is worked out from the folder again at each call, so the removed picture lowers
    // both counts at once.
    EXPECT_EQ(helmdeck::extraction_status(dest)["extracted"], 1);
    EXPECT_EQ(helmdeck::extraction_status(dest)["partial"], 0);
}

// The composed picture: each tile in its cell (the 512-pixel tile scaled
// down), the absent cells filled with the parchment made of the lightest tile.
TEST_F(DemoClient, ComposedPictureHoldsTheTilesAndTheParchmentFill) {
    ClientMaps maps(client(), manifest());
    const auto durotar = maps.compose_zone(1411, {});
    ASSERT_TRUE(durotar);
    EXPECT_TRUE(durotar->complete);
    ASSERT_EQ(durotar->picture.width, 1024);
    ASSERT_EQ(durotar->picture.height, 768);
    // Tile 6 is stored at 512 pixels as ARGB8888 (lossless): its cell is the
    // Lanczos reduction of it.
    auto big = maps.read_tile("durotar_c60", 6);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, 512);
    auto reduced = helmdeck::resize_rgba(*big, 256, 256, helmdeck::Resample::lanczos);
    ASSERT_TRUE(reduced);
    // Both sides start from the same lossless pixels and use the same filter, so the allowance is
    // only a hundredth of a level on average.
    EXPECT_LT(mean_abs_diff(cell(durotar->picture, 6), *reduced), 0.01);
    // Every other cell is its decoded tile, taken as RGB.
    auto tile2 = maps.read_tile("durotar_c60", 2);
    ASSERT_TRUE(tile2);
    // A tile that already measures 256 pixels is placed without resampling, so the match must be
    // exact.
    EXPECT_EQ(mean_abs_diff(cell(durotar->picture, 2), *tile2), 0.0);
    // Index 3 and each fourth byte after it are alpha: the composed picture is opaque throughout.
    for (std::size_t i = 3; i < durotar->picture.pixels.size(); i += 4) ASSERT_EQ(durotar->picture.pixels[i], 255);

    const auto elwynn = maps.compose_zone(1429, {});
    ASSERT_TRUE(elwynn);
    EXPECT_FALSE(elwynn->complete);
    const RgbaImage fill = cell(elwynn->picture, 10);
    // One fill is made per picture and used for each missing cell, so the three cells must be
    // identical.
    EXPECT_EQ(mean_abs_diff(fill, cell(elwynn->picture, 11)), 0.0);
    EXPECT_EQ(mean_abs_diff(fill, cell(elwynn->picture, 12)), 0.0);
    // The fill lies 45 % of the way from the lightest tile's mean colour to
    // the parchment colour.
    double best = -1;
    // Only cells 1 to 9 hold real tiles, so the search stops there. Starting at -1 lets the first
    // tile win even if it is black, and on a tie the earlier tile stays.
    int lightest = 0;
    for (int t = 1; t <= 9; ++t) {
        const double luma = helmdeck::mean_luma(cell(elwynn->picture, t));
        if (luma > best) best = luma, lightest = t;
    }
    const auto source = mean_rgb(cell(elwynn->picture, lightest));
    const auto got = mean_rgb(fill);
    const double parchment[3] = {232, 214, 170};
    // With a source channel of 100 the red target would be 0.55 * 100 + 0.45 * 232 = 159.4. The
    // tolerance is 2 levels per channel.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], 0.55 * source[ch] + 0.45 * parchment[ch], 2.0) << ch;
    // And it is smooth: the blur removed the tile's grain.
    double grain = 0;
    // Grain is the mean step between horizontal neighbours in the green channel. Starting at x = 1
    // gives 255 pairs per row, which is the divisor used below.
    for (int y = 0; y < 256; ++y)
        for (int x = 1; x < 256; ++x) grain += std::abs(int(fill.at(x, y)[1]) - int(fill.at(x - 1, y)[1]));
    EXPECT_LT(grain / (256 * 255), 1.0);

    EXPECT_FALSE(maps.compose_zone(1413, {}));  // no tile in the client
    EXPECT_FALSE(maps.compose_zone(9999, {}));  // not an extraction zone
    // Composing a single zone lets the decoding error out. It is extract_all that turns the same
    // error into a FAILED line and carries on.
    EXPECT_EQ(casc_error_of([&] { maps.compose_zone(1412, {}); }), "unsupported BLP color enc 4");
}

// The storage is valid but holds none of the tiles that the manifest names, so each zone ends as
// none and the run still completes normally.
TEST(ClientMaps, AStorageWithoutTilesStillWritesTheNoteAndAnAllNoneReport) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "2.0");
    storage.map_fdid(1, storage.add("not a tile", {{"data", fg::Blte::single_plain}}));
    storage.write(dir / "client");
    dir.write("tiles.json", fg::demo_manifest_json());
    std::vector<std::string> log;
    ClientMaps maps(dir / "client", dir / "tiles.json");
    const auto report = maps.extract_all(dir / "out", [&](const std::string& line) { log.push_back(line); });
    EXPECT_EQ(report["none"], 52);
    EXPECT_EQ(report["complete"], 0);
    EXPECT_EQ(report["partial"], 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/MAP_SOURCE.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "out/zozezod_map_report.json"));
    EXPECT_EQ(log.size(), 52u);
    EXPECT_EQ(helmdeck::extraction_status(dir / "out")["extracted"], 0);
}

TEST(ClientMaps, ChainOrderPicksTheFirstFolderThatHoldsTheTile) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "2.0");
    const auto& manifest = fg::demo_manifest();
    // Stormwind: tile 1 in all three folders, tile 2 only in the last one.
    for (const char* folder : {"stormwindcity_c60", "stormwindcity", "stormwind"}) {
        // The length of the folder name, 17, 13 or 9, varies the picture from folder to folder.
        // The checks below tell the folders apart by src.
        const std::string blp = fg::encode_blp(fg::demo_tile(1453, std::string(folder).size(), 256), fg::BlpKind::dxt1);
        storage.map_fdid(manifest.fdid(folder, 1), storage.add(blp, {{"data", fg::Blte::single_zlib}}));
    }
    // Tile 2 is missing from the first two folders, so the search has to go on to the third. It
    // also uses another texture format and storage form than tile 1.
    storage.map_fdid(manifest.fdid("stormwind", 2), storage.add(fg::encode_blp(fg::demo_tile(1453, 2, 256), fg::BlpKind::dxt5),
                                                                {{"data", fg::Blte::chunked}}));
    storage.write(dir / "client");
    dir.write("tiles.json", fg::demo_manifest_json());
    ClientMaps maps(dir / "client", dir / "tiles.json");
    const auto zone = maps.compose_zone(1453, {});
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->provenance["tiles"]["1"]["src"], "stormwindcity_c60");
    EXPECT_EQ(zone->provenance["tiles"]["2"]["src"], "stormwind");
    // The choice is made tile by tile: one zone mixes two folders, and a tile held in several of
    // them counts once.
    EXPECT_EQ(zone->provenance["clientTiles"], 2);
}

// The refusals have an order. The manifest is still missing in the first and the last case, yet
// the errors there are about the client, so the storage is checked before the manifest.
TEST(ClientMaps, OpeningRefusals) {
    ScratchDir dir;
    EXPECT_EQ(casc_error_of([&] { ClientMaps(std::nullopt, dir / "tiles.json"); }), "no local Zozezod client found");
    fg::Storage storage("wow_classic_beta", "2.0");
    storage.add("x", {{"data", fg::Blte::single_plain}});
    storage.write(dir / "client");
    EXPECT_EQ(casc_error_of([&] { ClientMaps(dir / "client", dir / "tiles.json"); }),
              "tile manifest " + (dir / "tiles.json").string() + " missing");
    // This is valid JSON but an array, so it gets past the parser and is refused for its shape.
    dir.write("bad.json", "[1, 2]");
    EXPECT_EQ(casc_error_of([&] { ClientMaps(dir / "client", dir / "bad.json"); }),
              "tile manifest is not a JSON object with 'tiles'");
    EXPECT_EQ(casc_error_of([&] { ClientMaps(dir / "elsewhere", dir / "tiles.json"); }),
              "no CASC indices under " + (dir / "elsewhere/Data").string());
}

// The build file alone is not enough. Once Data exists, the answer is the client folder itself and
// not the Data folder inside it.
TEST(ClientMaps, ClientAvailableNeedsADataFolder) {
    ScratchDir dir;
    dir.write("game/.build.info", "x");
    EXPECT_EQ(helmdeck::client_available(dir / "game"), std::nullopt);
    std::filesystem::create_directories(dir / "game/Data");
    EXPECT_EQ(helmdeck::client_available(dir / "game"), dir / "game");
}

TEST(TileManifest, ReadsFoldersTilesAndIds) {
    // Tile numbers must lie in 1 to 12, which drops 13, 0 and x. Ids may be integers or digit
    // strings, which keeps "20" but drops -1 and 1.5. Bad entries are skipped without failing the
    // rest, and c goes because its value is not an object.
    const auto manifest = helmdeck::parse_tile_manifest(
        R"({"tiles": {"a": {"1": 10, "2": "20", "13": 5, "0": 5, "x": 5, "3": -1, "4": 1.5}, "b": {"12": 7}, "c": 3}})");
    EXPECT_EQ(manifest.at("a"), (std::map<int, helmdeck::FileDataId>{{1, 10}, {2, 20}}));
    EXPECT_EQ(manifest.at("b"), (std::map<int, helmdeck::FileDataId>{{12, 7}}));
    EXPECT_FALSE(manifest.count("c"));
    // The ids of all folders are merged into one sorted set, so 7 from folder b comes before 10
    // and 20 from a.
    EXPECT_EQ(helmdeck::manifest_ids(manifest), (std::set<helmdeck::FileDataId>{7, 10, 20}));
}

// The packaged manifest names the demo client's tiles, so that a newcomer's
// demo world extracts maps.
TEST(TileManifest, ThePackagedManifestIsTheDemoClients) {
    // The comparison is on the exact text, so a change of layout alone also fails. Going up two
    // levels from the fixtures folder leads to the directory that holds assets.
    EXPECT_EQ(helmdeck::read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR).parent_path().parent_path() / "assets" /
                                  "zozezod_tiles.json"),
              fg::demo_manifest_json());
}

TEST(ZozezodFolders, TheTableCoversFiftyTwoZonesInOrder) {
    const auto& zones = helmdeck::zozezod_folders();
    ASSERT_EQ(zones.size(), 52u);
    // The extraction log relies on this order, since its lines are expected in ascending id.
    EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end(), [](const auto& a, const auto& b) { return a.map_id < b.map_id; }));
    // The order inside a chain matters as well: the first folder that holds a tile supplies it, so
    // the _c60 folder takes precedence over the plain one.
    EXPECT_EQ(helmdeck::client_zone(1411)->folders, (std::vector<std::string>{"durotar_c60", "durotar"}));
    EXPECT_EQ(helmdeck::client_zone(1415)->folders,
              (std::vector<std::string>{"easternkingdoms_c60", "easternkingdoms", "azeroth"}));
    EXPECT_EQ(helmdeck::client_zone(1447)->folders, (std::vector<std::string>{"azshara_c60"}));
    EXPECT_EQ(helmdeck::client_zone(2521)->folders, (std::vector<std::string>{"zephrasisle"}));
    // An id outside the table gives a null pointer, so callers must test the result before they
    // use it.
    EXPECT_EQ(helmdeck::client_zone(1462), nullptr);
}
