// The index files, the encoding file and the root manifest read from bytes.

#include <gtest/gtest.h>

#include "helpers/casc_support.hpp"

#include "casc/casc_writer.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/casc_index.hpp"
#include "helmdeck/archive/encoding_table.hpp"
#include "helmdeck/archive/root_manifest.hpp"
#include "helmdeck/archive/tvfs_listing.hpp"

namespace fg = fixturegen::casc;
using helmdeck::CascError;

namespace {

// Builds a 16-byte key: fifteen copies of fill, then last, which is zero unless given. Keys with
// the same fill therefore differ only in their final byte, so tests that need two distinct keys
// within 9 bytes must change the fill.
std::string key(char fill, char last = 0) {
    std::string k(16, fill);
    k[15] = last;
    return k;
}


}  // namespace

TEST(IndexFiles, StartOffsetIsTheFirstThatLeavesWholeEntries) {
    struct Case {
        std::size_t length, start;
    } cases[] = {
        {4 + 18 * 3, 4},   // length - 4 is a multiple of 18
        {18 * 5, 0},       // the length itself is
        {8 + 18 * 2, 8},
        {16 + 18, 16},
        {40 + 18 * 7, 4},  // the published layout's 40-byte header
        {7, 4},            // none fits
        {0, 0},
        {2, 4},
    };
    // The start is an offset that leaves a multiple of 18 bytes, or 4 when none does. With the
    // 40-byte header, 40 + 18 * 7 is 166, and 166 - 4 is 9 * 18, so the start is 4 and the
    // header's last 36 bytes pass as two entries. An empty file gives 0, since zero bytes are
    // already a whole number of entries.
    for (const Case& c : cases) EXPECT_EQ(helmdeck::index_entries_start(c.length), c.start) << c.length;
}

TEST(IndexFiles, EntriesGiveArchiveOffsetAndSize) {
    const std::string ekey = key('\x11', 1);
    // The offset nearly fills 30 bits, so a wrong split between archive number and offset would
    // alter one of the values checked below.
    const std::string bytes = fg::index_file({{ekey, 5, 0x3FFFFFF0, 77}, {key('\x22'), 0, 30, 0}});
    helmdeck::IndexMap map;
    // The header is read as two extra entries; the real ones stay aligned.
    EXPECT_EQ(map.add_index_bytes(bytes, "data"), 4u);
    const helmdeck::IndexEntry& e = map.lookup(ekey);
    EXPECT_EQ(e.folder, "data");
    EXPECT_EQ(e.archive, 5u);
    EXPECT_EQ(e.offset, 0x3FFFFFF0u);
    EXPECT_EQ(e.size, 77u);
    // Only the first 9 bytes of a key count.
    std::string other = ekey;
    // Byte 12 lies past the compared prefix, which covers bytes 0 to 8, so the altered key still
    // finds the same entry.
    other[12] = 'x';
    EXPECT_TRUE(map.contains(other));
    // The message spells out all 16 bytes of the key, including the trailing zero that key() adds,
    // although only 9 bytes take part in the search.
    EXPECT_EQ(casc_error_of([&] { map.lookup(key('\x33')); }),
              "ekey 33333333333333333333333333333300 not in any index");
}

TEST(IndexFiles, TheFirstEntryLoadedForAPrefixWins) {
    const std::string ekey = key('\x44');
    helmdeck::IndexMap map;
    map.add_index_bytes(fg::index_file({{ekey, 1, 100, 50}}), "data");
    // The same key comes again with another archive and offset. The load order of the folders
    // decides which copy is read, so a later add must not overwrite an earlier entry.
    map.add_index_bytes(fg::index_file({{ekey, 2, 200, 60}}), "wow_classic_beta");
    EXPECT_EQ(map.lookup(ekey).folder, "data");
    EXPECT_EQ(map.lookup(ekey).archive, 1u);
}

TEST(EncodingFile, ContentKeysMapToTheirEncodingKeysInOrder) {
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    // Enough entries to fill several 1 KiB pages.
    for (int i = 0; i < 60; ++i) entries.push_back({key('c', static_cast<char>(i)), {key('e', static_cast<char>(i)), key('f', static_cast<char>(i))}});
    // An entry here takes 1 + 5 + 16 + 2 * 16 = 54 bytes, so a 1024-byte page holds at most 18 and
    // 60 entries need at least four pages. All content keys share their first 15 bytes, which
    // makes the lookup depend on the whole key.
    const helmdeck::EncodingTable table(fg::encoding_file(entries, 1));
    EXPECT_EQ(table.size(), 60u);
    for (const auto& [ckey, ekeys] : entries) EXPECT_EQ(table.ekeys(ckey), ekeys);
    EXPECT_EQ(table.first_ekey(key('c', 7)), key('e', 7));
}

TEST(EncodingFile, UnlistedContentKeyIsSearchedInTheRawBytes) {
    // An entry placed after the last page, where the page walk never looks.
    std::string bytes = fg::encoding_file({{key('a'), {key('b')}}}, 1);
    const std::string hidden = key('h', 9), target = key('t', 9);
    std::string entry;
    // The count byte stands six bytes before the content key, with five bytes between them. The
    // raw search relies on this distance to check an occurrence.
    entry.push_back(2);
    entry += std::string(5, '\0') + hidden + target + key('u');
    bytes += entry;
    const helmdeck::EncodingTable table(bytes);
    // The count says two keys, yet the raw search gives back just the one directly after the
    // content key. This differs from the page walk, which returns the full list.
    EXPECT_EQ(table.ekeys(hidden), std::vector<std::string>{target});
    EXPECT_EQ(table.first_ekey(hidden), target);
    EXPECT_EQ(casc_error_of([&] { table.ekeys(key('z', 1)); }), "ckey 7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a01 not resolvable");
}

TEST(EncodingFile, RawSearchSkipsPlacesWithoutAPlausibleKeyCount) {
    std::string bytes = fg::encoding_file({}, 1);
    const std::string ckey = key('k', 3), good = key('g', 3);
    std::string first;  // key count 0 before the first occurrence: skipped
    first.push_back(0);
    first += std::string(5, '\0') + ckey + key('w');
    std::string second;
    second.push_back(1);
    second += std::string(5, '\0') + ckey + good;
    // The place with count 0 comes first on purpose: if the search accepted it, the answer would
    // be key('w'). It has to reject that place and carry on to the next occurrence.
    const helmdeck::EncodingTable table(bytes + first + second);
    EXPECT_EQ(table.first_ekey(ckey), good);
}

TEST(EncodingFile, BrokenFilesAreRefusedOrReadAsFarAsTheyGo) {
    EXPECT_EQ(casc_error_of([] { helmdeck::EncodingTable("XX" + std::string(40, '\0')); }),
              "encoding file missing 'EN' magic");
    // The magic is right but the file ends after three bytes, so it is the length check that must
    // stop the read.
    EXPECT_EQ(casc_error_of([] { helmdeck::EncodingTable("EN\x01"); }), "encoding header runs past the end");
    // A page cut short keeps the entries that are whole.
    std::vector<std::pair<std::string, std::vector<std::string>>> entries{{key('1'), {key('2')}}, {key('3'), {key('4')}}};
    std::string bytes = fg::encoding_file(entries, 1);
    // The single page is the last 1024 bytes of the file, and an entry with one encoding key takes
    // 1 + 5 + 16 + 16 = 38 bytes. The cut below falls 10 bytes into the second entry, which must
    // be dropped without an error.
    const std::size_t first_entry_end = bytes.size() - 1024 + 38;
    const helmdeck::EncodingTable cut(bytes.substr(0, first_entry_end + 10));
    EXPECT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut.first_ekey(key('1')), key('2'));
}

TEST(RootManifest, IdsFollowTheDeltas) {
    // Each id is the previous id plus the delta plus one, and the first delta is the id itself. So
    // 100, 0, 4 give 100, then 100 + 0 + 1 = 101, then 101 + 4 + 1 = 106.
    const std::string bytes = fg::root_manifest_raw({{{100, 0, 4}, {key('a'), key('b'), key('c')}}});
    const auto ids = helmdeck::parse_root_manifest(bytes);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.at(100), key('a'));
    EXPECT_EQ(ids.at(101), key('b'));
    EXPECT_EQ(ids.at(106), key('c'));
}

TEST(RootManifest, LastBlockWinsAndWantedIdsFilter) {
    const std::string bytes = fg::root_manifest({{{{5, key('x')}, {9, key('y')}}, true},
                                                 {{{9, key('z')}, {12, key('w')}}, false}});
    const auto all = helmdeck::parse_root_manifest(bytes);
    // Four records give three ids because 9 stands in both blocks; the later block's key replaces
    // the earlier one.
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at(9), key('z'));
    // 77 is not in the manifest. A wanted id that is missing is left out of the result and raises
    // no error.
    const std::set<helmdeck::FileDataId> wanted{12, 77};
    const auto some = helmdeck::parse_root_manifest(bytes, &wanted);
    ASSERT_EQ(some.size(), 1u);
    EXPECT_EQ(some.at(12), key('w'));
}

TEST(RootManifest, Refusals) {
    const std::string good = fg::root_manifest_raw({{{1, 1}, {key('a'), key('b')}}});
    struct Case {
        const char* name;
        std::string bytes;
        // In a desync message the first number is where the parser would have to end and the
        // second is the real length. Three trailing bytes are taken as the start of another
        // 17-byte block header, which gives size + 17 against size + 3. Cutting 8 bytes off leaves
        // the block's end at the full size.
        std::string error;
    } cases[] = {
        {"version 1", fg::root_manifest_raw({{{1}, {key('a')}}}, 1), "unsupported root header size=24 v=1"},
        {"header size 28", fg::root_manifest_raw({{{1}, {key('a')}}}, 2, 28), "unsupported root header size=28 v=2"},
        {"magic", "MFST" + good.substr(4), "root manifest missing TSFM magic"},
        {"trailing bytes", good + "xyz", "root parse desync at " + std::to_string(good.size() + 17) + "/" +
                                             std::to_string(good.size() + 3)},
        {"block cut short", good.substr(0, good.size() - 8),
         "root parse desync at " + std::to_string(good.size()) + "/" + std::to_string(good.size() - 8)},
        {"header cut short", good.substr(0, 10), "root header runs past the end"},
    };
    for (const Case& c : cases) EXPECT_EQ(casc_error_of([&] { helmdeck::parse_root_manifest(c.bytes); }), c.error) << c.name;
    // A huge record count is refused without allocating for it.
    std::string huge = good;
    // Bytes 24 to 27 follow the 24-byte file header and hold the first block's record count.
    // Setting all four to 0xFF makes it 4294967295, so the length has to be checked before memory
    // is reserved for the records.
    huge[24] = huge[25] = huge[26] = huge[27] = '\xFF';
    EXPECT_NE(casc_error_of([&] { helmdeck::parse_root_manifest(huge); }).find("root parse desync at"), std::string::npos);
}

namespace {

std::uint32_t be32_at(const std::string& bytes, std::size_t at) {
    return helmdeck::casc::be32(bytes, at, "test");
}

}  // namespace

TEST(TvfsManifest, FoldersAndFilesGiveFullPaths) {
    const std::string manifest = fg::tvfs_manifest({{"a/b/one.blp", std::string(9, '\x01')},
                                                    {"a/two.blp", std::string(9, '\x02')},
                                                    {"three", std::string(9, '\x03')}});
    helmdeck::TvfsSource source;
    source.root_key = "root-key!";
    // Keys in this set are opened as further manifests. The three file keys are not in it, so they
    // are listed as plain files.
    source.manifest_keys = {source.root_key};
    source.read = [&](std::string_view) { return manifest; };
    const auto listing = helmdeck::list_tvfs(source);
    EXPECT_EQ(listing.paths, (std::map<std::string, std::string>{{"a/b/one.blp", std::string(9, '\x01')},
                                                                  {"a/two.blp", std::string(9, '\x02')},
                                                                  {"three", std::string(9, '\x03')}}));
}

TEST(TvfsManifest, EmptySpanListIsRefused) {
    std::string manifest = fg::tvfs_manifest({{"file", std::string(9, '\x01')}});
    // The header field at byte 20 holds the offset of the VFS table, whose first byte is changed
    // here.
    manifest[be32_at(manifest, 20)] = 0;  // the span count of the first VFS entry
    helmdeck::TvfsSource source;
    source.root_key = "root-key!";
    source.read = [&](std::string_view) { return manifest; };
    EXPECT_EQ(casc_error_of([&] { helmdeck::list_tvfs(source); }), "empty vfs span list");
}

TEST(TvfsManifest, AFailingNestedManifestIsLoggedAndTheWalkGoesOn) {
    const std::string nested_key(9, '\x07');
    const std::string root = fg::tvfs_manifest({{"sub", nested_key}, {"z-after", std::string(9, '\x08')}});
    helmdeck::TvfsSource source;
    source.root_key = "root-key!";
    // Listing nested_key here is what makes the walk try to read "sub"; otherwise the failing
    // branch of the callback would not be reached.
    source.manifest_keys = {source.root_key, nested_key};
    source.read = [&](std::string_view key) -> std::string {
        if (key == nested_key) throw CascError("ekey 07 not in any index");
        return root;
    };
    const auto listing = helmdeck::list_tvfs(source);
    EXPECT_EQ(listing.log, std::vector<std::string>{"vfs sub-manifest sub: ekey 07 not in any index"});
    // "sub" keeps its own path in the listing even though its contents could not be read, so both
    // entries of the root are counted.
    EXPECT_EQ(listing.paths.size(), 2u);
    EXPECT_EQ(listing.paths.at("z-after"), std::string(9, '\x08'));
}

TEST(TvfsManifest, AManifestThatNamesItselfIsWalkedOnce) {
    const std::string self_key(9, '\x05');
    const std::string manifest = fg::tvfs_manifest({{"loop", self_key}});
    helmdeck::TvfsSource source;
    source.root_key = self_key;
    source.manifest_keys = {self_key};
    int reads = 0;
    source.read = [&](std::string_view) {
        ++reads;
        return manifest;
    };
    const auto listing = helmdeck::list_tvfs(source);
    // The root counts as visited before its entries are followed. Without that, "loop" would open
    // the same manifest again without end.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(listing.paths.size(), 1u);
}

TEST(TvfsManifest, MalformedFolderNodesEnd) {
    // A folder node whose size cannot hold its own value.
    std::string table = std::string(1, 3) + "dir" + "\xFF" + std::string("\x80\x00\x00\x02", 4);
    // An empty manifest supplies a valid header, into which the hand-made path table is then
    // spliced.
    std::string manifest = fg::tvfs_manifest({});
    const std::uint32_t header = 38;
    // Bytes 12 to 15 receive the path table's offset, 0x26 or 38, and bytes 16 to 19 its size, 1 +
    // 3 + 1 + 4 = 9. Strings with zero bytes need their explicit lengths, or they would end at the
    // first zero.
    manifest = manifest.substr(0, 12) + std::string("\x00\x00\x00\x26", 4) + std::string(1, 0) + std::string(1, 0) +
               std::string(1, 0) + std::string(1, static_cast<char>(table.size())) + manifest.substr(20, header - 20) + table;
    helmdeck::TvfsSource source;
    source.root_key = "root-key!";
    source.read = [&](std::string_view) { return manifest; };
    // In the value 0x80000002 the top bit marks a folder and the rest is its size. That size
    // includes the 4-byte value itself, so anything below 4 is impossible.
    EXPECT_EQ(casc_error_of([&] { helmdeck::list_tvfs(source); }), "vfs folder node of size 2");
    // Folders nested past the bound are refused rather than recursed into.
    std::string deep = std::string(1, 1) + "f" + "\xFF" + std::string(4, '\0');
    for (int i = 0; i < 200; ++i) {
        // The size covers the node's value and all it encloses: the innermost folder holds the
        // 7-byte file node, so its size is 7 + 4 = 11.
        const std::uint32_t size = static_cast<std::uint32_t>(deep.size()) + 4;
        std::string node = std::string(1, 1) + "d" + "\xFF";
        node += {static_cast<char>(0x80 | (size >> 24)), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                 static_cast<char>(size)};
        deep = node + deep;
    }
    helmdeck::TvfsSource deep_source;
    deep_source.root_key = "root-key!";
    // Each of the 200 folders adds 7 bytes to the 7-byte file node, 1407 in all. That no longer
    // fits one byte, so the size field is written in full, high byte first.
    const std::string deep_manifest = manifest.substr(0, 16) + std::string{static_cast<char>(deep.size() >> 24), static_cast<char>(deep.size() >> 16),
                                                                           static_cast<char>(deep.size() >> 8), static_cast<char>(deep.size())} +
                                      manifest.substr(20, header - 20) + deep;
    deep_source.read = [&](std::string_view) { return deep_manifest; };
    EXPECT_EQ(casc_error_of([&] { helmdeck::list_tvfs(deep_source); }), "vfs folders nested too deeply");
}
