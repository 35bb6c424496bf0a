// A whole storage written in the client's layout and read back.

#include <gtest/gtest.h>

#include "casc/casc_writer.hpp"
#include "helmdeck/archive/casc_archive.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helpers/casc_support.hpp"
#include "helpers/scratch_dir.hpp"

namespace fg = fixturegen::casc;
using fg::Blte;
using fg::Form;
using helmdeck::CascArchive;
using helmdeck::CascError;

namespace {


// One file for the storage: its content, the form it is stored in, and the number under which the
// root lists it.
struct Sample {
    std::string content;
    Form form;
    std::int64_t fdid;
};

// One file per way of storing a block.
std::vector<Sample> samples() {
    std::vector<Sample> out;
    std::int64_t fdid = 500;
    for (Blte mode : {Blte::single_plain, Blte::single_zlib, Blte::chunked, Blte::nested}) {
        // The mode name makes each content different, so that each file gets a content key of its
        // own. The numbers run on from 500 without gaps.
        out.push_back({"content stored as " + std::string(fg::blte_name(mode)) + std::string(3000, '.'), {"data", mode}, fdid++});
    }
    Form in_header{"data", Blte::chunked};
    // The form leaves the size to the header in front of the block, so the reader cannot rely on
    // another source for it.
    in_header.size_in_header = true;
    out.push_back({"size only in the block header", in_header, fdid++});
    Form second_archive{"data", Blte::single_zlib};
    // Puts the block in data.003, so the archive number of the index entry has to be used.
    second_archive.archive = 3;
    out.push_back({"in data.003", second_archive, fdid++});
    Form product{"wow_classic_beta", Blte::single_plain};
    out.push_back({"indexed by the product folder", product, fdid++});
    Form fallback{"wow_classic_beta", Blte::single_zlib};
    fallback.archive = 7;
    // The index is in the product folder but the archive it names is in Data/data, so the reader
    // has to look beyond the folder of the index.
    fallback.archive_in_data = true;
    out.push_back({"archive found in Data/data", fallback, fdid++});
    return out;
}

}  // namespace

// add returns the content key, map_fdid ties the number to it, and write puts everything on disk.
// Only then can the archive be opened. Reading goes back the same way: number to content key,
// content key to encoding key, encoding key to block.
TEST(CascArchive, EveryStoredFileReadsBackAsStored) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "1.2.3.4");
    const auto files = samples();
    std::vector<std::string> ckeys;
    for (const Sample& s : files) {
        // Filled in the order of files, so index i means the same file in both lists.
        ckeys.push_back(storage.add(s.content, {s.form}));
        storage.map_fdid(s.fdid, ckeys.back());
    }
    storage.write(dir.path());

    CascArchive archive(dir.path());
    EXPECT_EQ(archive.build_info().at("Version"), "1.2.3.4");
    // The samples use both folders, and each must have been found to have indices.
    EXPECT_EQ(archive.idx().folders(), (std::vector<std::string>{"data", "wow_classic_beta"}));
    const auto root = archive.root_fdids();
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_EQ(root.at(files[i].fdid), ckeys[i]);
        EXPECT_EQ(archive.read_ckey(ckeys[i]), files[i].content) << files[i].content.substr(0, 30);
        EXPECT_TRUE(archive.has_ekey(archive.ckey_to_ekey(ckeys[i])));
    }
}

TEST(CascArchive, ContentKeyListsEveryEncodingKeyAndTheHeldOneIsFound) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "1.0");
    Form absent{"data", Blte::single_zlib};
    // The encoding table still lists this form, but no index holds it.
    absent.held = false;
    const std::string ckey = storage.add("two stored forms", {absent, {"data", Blte::chunked}});
    storage.write(dir.path());
    const auto& stored = storage.files().at(ckey);

    CascArchive archive(dir.path());
    EXPECT_EQ(archive.ckey_ekeys(ckey), stored.ekeys);
    // Gives the first key listed, whether or not the storage holds it; a caller that wants a held
    // one goes through ckey_ekeys and has_ekey.
    EXPECT_EQ(archive.ckey_to_ekey(ckey), stored.ekeys[0]);
    EXPECT_FALSE(archive.has_ekey(stored.ekeys[0]));
    EXPECT_TRUE(archive.has_ekey(stored.ekeys[1]));
    EXPECT_EQ(archive.read_ekey(stored.ekeys[1]), "two stored forms");
    // read_ckey goes through the first key, which the storage does not hold.
    EXPECT_EQ(casc_error_of([&] { archive.read_ckey(ckey); }),
              "ekey " + helmdeck::casc::to_hex(stored.ekeys[0]) + " not in any index");
    // fetch_ekey returns the block still encoded, whereas read_ekey above returns the decoded
    // content.
    EXPECT_EQ(archive.fetch_ekey(stored.ekeys[1]).substr(0, 4), "BLTE");
}

TEST(CascArchive, VirtualFileSystemPathsIncludeNestedManifests) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "1.0");
    const std::string a = storage.add("top-level file", {{"data", Blte::single_zlib}});
    const std::string b = storage.add("deep file", {{"data", Blte::chunked}});
    const std::string c = storage.add("nested file", {{"data", Blte::single_plain}});
    storage.map_path("interface/worldmap/a.blp", a);
    storage.map_path("interface/b.blp", b);
    // This file goes into a second manifest, which write places under the name mounted. Its full
    // path is therefore mounted/docs/c.txt.
    storage.map_nested_path("docs/c.txt", c);
    storage.write(dir.path(), "mounted");

    CascArchive archive(dir.path());
    std::vector<std::string> log;
    const auto paths = archive.list_vfs_paths(log);
    EXPECT_TRUE(log.empty());
    // The listing holds only the first 9 bytes of an encoding key, so the full key is cut before
    // comparing.
    auto ekey9 = [&](const std::string& ckey) { return storage.files().at(ckey).ekeys.front().substr(0, 9); };
    EXPECT_EQ(paths.at("interface/worldmap/a.blp"), ekey9(a));
    EXPECT_EQ(paths.at("interface/b.blp"), ekey9(b));
    EXPECT_EQ(paths.at("mounted/docs/c.txt"), ekey9(c));
    // The nested manifest stays listed as a file itself, beside the paths found in it.
    EXPECT_EQ(paths.count("mounted"), 1u);
    // A 9-byte key taken from the listing is enough to read the file.
    EXPECT_EQ(archive.read_ekey(paths.at("mounted/docs/c.txt")), "nested file");
}

TEST(CascArchive, OpeningRefusals) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "1.0");
    storage.add("x", {{"data", Blte::single_plain}});
    // The returned build key is needed below to find the configuration file.
    const std::string build_key = storage.write(dir / "client");
    const auto client = dir / "client";
    const auto data = (client / "Data").string();

    EXPECT_EQ(casc_error_of([&] { CascArchive(dir / "nothing"); }), "no CASC indices under " + (dir / "nothing/Data").string());
    EXPECT_EQ(casc_error_of([&] { CascArchive(client, "wow_other"); }), "product wow_other not in .build.info");
    // The row of another product names a build configuration that is not there.
    EXPECT_EQ(casc_error_of([&] { CascArchive(client, "wow"); }), "build config " + std::string(32, '0') + " missing");

    // A configuration lies under two folders named after the first two and the next two characters
    // of its key: abcd is at ab/cd/abcd.
    std::filesystem::remove(client / "Data/config" / build_key.substr(0, 2) / build_key.substr(2, 2) / build_key);
    // The braces matter: CascArchive(client); as a statement would declare a new variable named
    // client and open nothing.
    EXPECT_EQ(casc_error_of([&] { CascArchive{client}; }), "build config " + build_key + " missing");
    // The configuration is already gone as well, so this message shows that .build.info is looked
    // at first.
    std::filesystem::remove(client / ".build.info");
    EXPECT_EQ(casc_error_of([&] { CascArchive{client}; }), (client / ".build.info").string() + " missing");
}

TEST(CascArchive, ABuildKeyThatIsNotHexNeverBecomesAPath) {
    ScratchDir dir;
    // A valid index is needed, or opening would stop earlier with the message about missing
    // indices.
    dir.write("Data/data/0000000001.idx", fg::index_file({{std::string(16, 'k'), 0, 0, 40}}));
    dir.write(".build.info", "Build Key!HEX:16|Product!STRING:0\n../../../etc|wow_classic_beta\n");
    dir.write("etc", "root = 00\n");
    // The key is refused with the same message as a configuration that does not exist.
    EXPECT_EQ(casc_error_of([&] { CascArchive{dir.path()}; }), "build config ../../../etc missing");
}

TEST(CascArchive, MissingConfigKeysAreNamed) {
    ScratchDir dir;
    dir.write("Data/data/0000000001.idx", fg::index_file({{std::string(16, 'k'), 0, 0, 40}}));
    // The comment and the blank line before the header row are skipped, and columns are found by
    // name: Version stands between the two others here and is absent in the test above.
    dir.write(".build.info", "# comment\n\nBuild Key!HEX:16|Version!STRING:0|Product!STRING:0\nabcd|7.7|wow_classic_beta\n");
    dir.write("Data/config/ab/cd/abcd", "# Build Configuration\nbuild-name = demo\n");
    // Opening succeeds without these keys; each one is missed only when a call needs it.
    CascArchive archive(dir.path());
    EXPECT_EQ(archive.build_info().at("Version"), "7.7");
    EXPECT_EQ(casc_error_of([&] { archive.ckey_to_ekey(std::string(16, 'a')); }), "no encoding key in build config");
    EXPECT_EQ(casc_error_of([&] { archive.root_fdids(); }), "no root key in build config");
    std::vector<std::string> log;
    EXPECT_EQ(casc_error_of([&] { archive.list_vfs_paths(log); }), "no vfs-root key in build config");
}

TEST(CascArchive, BlocksThatDoNotFitTheArchiveAreRefused) {
    ScratchDir dir;
    fg::Storage storage("wow_classic_beta", "1.0");
    const std::string ckey = storage.add("short block", {{"data", Blte::single_plain}});
    storage.write(dir.path());
    CascArchive archive(dir.path());
    const std::string ekey = archive.ckey_to_ekey(ckey);
    // Cut the archive so the block no longer fits.
    const auto file = dir / "Data/data/data.000";
    // The full content is kept, since the second half of the test starts from it again.
    const std::string bytes = helmdeck::read_file(file);
    const auto& entry = archive.idx().lookup(ekey);
    // Leaves the block one byte short. The archive object is already open with its index read, so
    // the entry still gives the old offset and size.
    helmdeck::write_file_atomic(file, bytes.substr(0, entry.offset + entry.size - 1));
    EXPECT_EQ(casc_error_of([&] { archive.fetch_ekey(ekey); }),
              "block of ekey " + helmdeck::casc::to_hex(ekey) + " runs past the end of data.000");
    // A block without "BLTE" in its first 64 bytes.
    std::string blank = bytes;
    // Starts from the uncut bytes and overwrites just this block, so the length fits again and
    // only the missing mark can be the cause.
    for (std::size_t i = entry.offset; i < entry.offset + entry.size; ++i) blank[i] = 'x';
    helmdeck::write_file_atomic(file, blank);
    EXPECT_EQ(casc_error_of([&] { archive.fetch_ekey(ekey); }), "no BLTE at ekey " + helmdeck::casc::to_hex(ekey));
}

TEST(FindClient, TheConfiguredFolderComesFirstAndNeedsABuildInfo) {
    ScratchDir dir;
    dir.write("one/.build.info", "x");
    dir.write("two/.build.info", "x");
    std::filesystem::create_directories(dir / "empty");
    // The order of the list decides: empty is passed over for want of a .build.info, and two wins
    // because it stands before one.
    EXPECT_EQ(helmdeck::find_client_among({dir / "empty", dir / "two", dir / "one"}), dir / "two");
    EXPECT_EQ(helmdeck::find_client_among({dir / "empty"}), std::nullopt);
    const auto candidates = helmdeck::default_client_candidates(dir / "one");
    // The configured folder and three fixed ones. They are listed whether or not they exist;
    // find_client_among does the checking.
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], dir / "one");
    EXPECT_EQ(candidates[1], std::filesystem::path("H:/World of Warcraft"));
    EXPECT_EQ(candidates[3], std::filesystem::path("D:/World of Warcraft"));
    // Holds on any machine, even one with a client in a fixed place, because the configured folder
    // is tried first.
    EXPECT_EQ(helmdeck::find_client(dir / "one"), dir / "one");
    EXPECT_EQ(helmdeck::default_client_candidates(std::nullopt).size(), 3u);
}
