/*
 * Checks how a map id becomes an artwork file, a provenance label and an image size, using folders
 * below a scratch directory. The fixture sets five candidate folders but creates none of them;
 * tests write just the files they need and then ask the lookup functions. The provenance test
 * wipes the root before each case, while the lookup test lets its files pile up, since each later
 * file has to compete with the earlier ones. The zone table test at the end needs neither files
 * nor the fixture.
 */
#include <gtest/gtest.h>

#include <vips/vips8>

#include <filesystem>
#include <fstream>

#include "helmdeck/maps/map_artwork.hpp"
#include "helmdeck/maps/zone_tables.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class MapArtworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = scratch.path();
        folders.writable_hires = root / "ws/assets/maps_hires";
        folders.writable_lores = root / "ws/assets/maps";
        folders.packaged_hires = root / "pkg/assets/maps_hires";
        folders.packaged_lores = root / "pkg/assets/maps";
        folders.dev_fallback = root / "ws/dev";
    }

    // A file of exactly `size` bytes (the lookup looks at the size only).
    static fs::path blob(const fs::path& file, std::uintmax_t size) {
        // A test may have wiped root, so the parent folders are made anew on each call; existing
        // ones are no error.
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the full size is on disk
        // before the caller looks.
        std::ofstream(file, std::ios::binary) << std::string(size, 'x');
        return file;
    }
    // A real JPEG of the given size, noisy enough to pass the size rule.
    static fs::path picture(const fs::path& file, int width, int height) {
        fs::create_directories(file.parent_path());
        // libvips has to be up before the first image operation; the macro gives nonzero on
        // failure and may be called again by later tests.
        if (VIPS_INIT("test")) throw std::runtime_error("vips");
        // Noise compresses badly, which keeps the JPEG above the size limit where a flat picture
        // could fall below it. The cast turns the float pixels into the 8-bit ones a JPEG stores.
        vips::VImage::gaussnoise(width, height).cast(VIPS_FORMAT_UCHAR).jpegsave(file.c_str());
        EXPECT_GT(fs::file_size(file), MIN_ARTWORK_BYTES);
        return file;
    }
    static void sidecar(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    ScratchDir scratch;
    fs::path root;
    MapFolders folders;
    Translator en{"en"};
};

}  // namespace

TEST_F(MapArtworkTest, LookupOrderAndSizeRule) {
    const long long id = 1413;
    EXPECT_FALSE(map_image_path(folders, id));

    // Each step adds a better candidate; the answer moves to it.
    struct Step {
        fs::path file;
        std::uintmax_t size;
        std::optional<fs::path> expected;
    };
    const fs::path png = folders.writable_lores / "1413.png";
    const fs::path dev = folders.dev_fallback / "1413.jpg";
    // The packaged folders are optional, hence the dereference; SetUp has set both.
    const fs::path pk_lo = *folders.packaged_lores / "1413.jpg";
    const fs::path pk_hi = *folders.packaged_hires / "1413.jpg";
    const fs::path lo = folders.writable_lores / "1413.jpg";
    const fs::path hi = folders.writable_hires / "1413.jpg";
    // The files of earlier steps stay in place, so each expectation names the best candidate so
    // far. For example, lo with 40000 bytes leaves pk_hi as the answer, and the next step rewrites
    // the same file with one byte more, which moves the answer to lo. The hi file goes the same
    // way from 39999 to 40001.
    const Step steps[] = {
        {png, 40000, std::nullopt},  // exactly the limit is not enough
        {png, 40001, png},
        {dev, 40001, dev},
        {pk_lo, 40001, pk_lo},
        {pk_hi, 40001, pk_hi},
        {lo, 40000, pk_hi},
        {lo, 40001, lo},
        {hi, 39999, lo},
        {hi, 40001, hi},
    };
    for (const Step& s : steps) {
        blob(s.file, s.size);
        EXPECT_EQ(map_image_path(folders, id), s.expected) << s.file << " " << s.size;
    }
    // With the flag off the hi-res folders drop out: hi and pk_hi both hold 40001 bytes here, yet
    // the writable lo-res file is the answer.
    EXPECT_EQ(map_image_path(folders, id, false), lo);

    // A folder in place of a file is no candidate; a png elsewhere never counts.
    fs::remove_all(root);
    fs::create_directories(folders.writable_hires / "1413.jpg");
    blob(folders.writable_hires / "1413.png", 90000);
    blob(folders.dev_fallback / "1413.png", 90000);
    EXPECT_FALSE(map_image_path(folders, id));
}

TEST_F(MapArtworkTest, PackagedFoldersOnlyInInstalledBuilds) {
    Paths source;
    source.kind = BuildKind::SourceTree;
    source.workspace = "/w";
    source.pkg_dir = "/p";
    const MapFolders s = MapFolders::from_paths(source);
    EXPECT_EQ(s.writable_lores, fs::path("/p/assets/maps"));
    EXPECT_EQ(s.writable_hires, fs::path("/p/assets/maps_hires"));
    // In a source tree the package folder is itself the writable one, so a packaged layer would
    // only name the same folders again.
    EXPECT_FALSE(s.packaged_hires || s.packaged_lores);
    EXPECT_EQ(s.dev_fallback, fs::path("/w/tasks/08_CUSTOM_PROFILE_ROUTE_BUILDER/map_assets"));

    // The same paths with another kind: the writable lo-res folder moves from /p to /w, and /p
    // comes back as the packaged layer.
    Paths installed = source;
    installed.kind = BuildKind::Installed;
    const MapFolders i = MapFolders::from_paths(installed);
    EXPECT_EQ(i.writable_lores, fs::path("/w/assets/maps"));
    EXPECT_EQ(i.packaged_hires, fs::path("/p/assets/maps_hires"));
}

TEST_F(MapArtworkTest, ProvenanceAndLabels) {
    struct Case {
        const char* what;
        const char* lores_sidecar;   // in the writable lo-res folder, or null
        const char* beside_sidecar;  // beside the hi-res artwork, or null
        const char* label;
    };
    // Counts that a client sidecar leaves out read as 0 of 12 tiles, and "complete" given as the
    // number 0 means not complete. So clientTiles 9 with absentTiles 3 gives the partial label,
    // 9/12 tiles and 3 uncharted cells.
    const Case cases[] = {
        {"no sidecar", nullptr, nullptr, "Artwork: adapted Classic (QA source — not Zozezod client)."},
        {"client, complete, from the lo-res folder",
         R"({"source":"zozezod-client","clientTiles":12,"absentTiles":0,"complete":true,"build":"1.2"})", nullptr,
         "Artwork: Zozezod client (12/12 tiles)."},
        {"client, partial, no counts", R"({"source":"zozezod-client","complete":false})", nullptr,
         "Artwork: Zozezod client — 0/12 tiles; 0 cells uncharted (fill)."},
        {"unparseable lo-res sidecar is passed over", "{nope",
         R"({"source":"zozezod-client","clientTiles":9,"absentTiles":3,"complete":0})",
         "Artwork: Zozezod client — 9/12 tiles; 3 cells uncharted (fill)."},
        {"another source", R"({"source":"classic"})", nullptr,
         "Artwork: adapted Classic (QA source — not Zozezod client)."},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        // The artwork lies in the hi-res folder only, so the cases with a lo-res sidecar show that
        // it describes a picture stored elsewhere.
        const fs::path art = blob(folders.writable_hires / "1411.jpg", 50000);
        if (c.lores_sidecar) sidecar(folders.writable_lores / "1411.prov.json", c.lores_sidecar);
        if (c.beside_sidecar) sidecar(folders.writable_hires / "1411.prov.json", c.beside_sidecar);
        const MapProvenance p = map_provenance(folders, 1411);
        EXPECT_EQ(p.path, art) << c.what;
        EXPECT_EQ(map_source_label(p, en), c.label) << c.what;
    }
    const MapProvenance client = [&] {
        fs::remove_all(root);
        blob(folders.writable_hires / "1411.jpg", 50000);
        sidecar(folders.writable_lores / "1411.prov.json",
                R"({"source":"zozezod-client","clientTiles":11,"absentTiles":1,"complete":true,"build":"1.15"})");
        return map_provenance(folders, 1411);
    }();
    EXPECT_EQ(client.source, "zozezod-client");
    EXPECT_EQ(client.client_tiles, 11);
    EXPECT_EQ(client.absent_tiles, 1);
    EXPECT_EQ(client.build, "1.15");

    // A client sidecar without artwork is no provenance at all.
    fs::remove_all(root);
    sidecar(folders.writable_lores / "1411.prov.json", R"({"source":"zozezod-client","complete":true})");
    const MapProvenance none = map_provenance(folders, 1411);
    EXPECT_FALSE(none.source || none.path);
    EXPECT_EQ(map_source_label(folders, 1411, en), "No artwork.");
}

TEST_F(MapArtworkTest, ImageInfoReadsTheHeader) {
    picture(folders.writable_lores / "1429.jpg", 640, 480);
    const MapImageInfo info = map_image_info(folders, 1429);
    EXPECT_EQ(info.res, "640x480");
    // 50000 bytes of 'x' pass the size rule but are no image, so a path is found and only the
    // resolution is unknown.
    blob(folders.writable_lores / "1430.jpg", 50000);
    EXPECT_EQ(map_image_info(folders, 1430).res, "?");
    const MapImageInfo nothing = map_image_info(folders, 1431);
    // Without a file both fields stay empty, which sets this case apart from the "?" of an
    // unreadable picture.
    EXPECT_FALSE(nothing.path || nothing.res);
}

TEST(ZoneTables, RowsAndLookups) {
    EXPECT_EQ(ZONE_FOLDERS.front().map_id, 1411);
    // The ids run without gaps, so row i holds 1411 + i; the cast keeps the sum signed like
    // map_id.
    for (std::size_t i = 0; i < ZONE_FOLDERS.size(); ++i) EXPECT_EQ(ZONE_FOLDERS[i].map_id, 1411 + (long long)i);
    EXPECT_EQ(zone_folder(1413)->name, "The Barrens");
    EXPECT_EQ(zone_folder(1454)->folder, "Ogrimmar");
    // The two spellings differ only in the case of one letter, and their order is the order in
    // which they are tried. A prefix is part of the tile's file name, so even an odd spelling has
    // to stay as it is.
    EXPECT_EQ(tile_prefixes(*zone_folder(1441)), (std::vector<std::string_view>{"Thousandneedles", "ThousandNeedles"}));
    EXPECT_EQ(tile_prefixes(*zone_folder(1457)), (std::vector<std::string_view>{"Darnassis"}));
    EXPECT_EQ(tile_prefixes(*zone_folder(1424)), (std::vector<std::string_view>{"Hilsbrad"}));
    // Id 2521 has a name but no folder row, so a null pointer is a normal answer that callers must
    // expect.
    EXPECT_EQ(zone_folder(2521), nullptr);
    EXPECT_EQ(zozezod_only_name(2521), "Zephras Isle");
    EXPECT_EQ(instance_map_name(300), "Zul'Farrak (interior)");
    EXPECT_FALSE(instance_map_name(1413));
}
