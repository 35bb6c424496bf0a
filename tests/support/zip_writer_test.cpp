// The ZIP writer: entries from memory and from files, and a failed write
// that leaves the target as it was.

#include <gtest/gtest.h>

#include "helmdeck/support/codec/zip_writer.hpp"
#include "helmdeck/support/errors.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

TEST(ZipWriter, EntriesFromMemoryAndFromFiles) {
    const ScratchDir dir;
    // The long run of one letter compresses well, and the different tail shows that the last bytes
    // of the file arrive too.
    const fs::path big = dir.write("big.bin", std::string(300000, 'x') + "end");
    ZipEntry from_file;
    from_file.name = "folder/big.bin";
    // A named file wins over data, so this text must not turn up in the archive.
    from_file.data = "ignored when a file is named";
    from_file.file = big;
    // The test does not create the folder "out" itself; write_zip has to cope with that.
    const fs::path zip = dir / "out" / "a.zip";
    write_zip(zip, {ZipEntry{"first.txt", "memory"}, from_file});
    const auto entries = read_zip(zip);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "first.txt");
    EXPECT_EQ(entries[0].data, "memory");
    EXPECT_EQ(entries[1].name, "folder/big.bin");
    EXPECT_EQ(entries[1].data, std::string(300000, 'x') + "end");
    // The content is 300003 bytes, so an archive this small proves compression.
    EXPECT_LT(fs::file_size(zip), 10000u) << "deflated";
}

TEST(ZipWriter, MissingSourceFileLeavesTheTargetAlone) {
    const ScratchDir dir;
    const fs::path zip = dir / "a.zip";
    write_zip(zip, {ZipEntry{"old.txt", "old"}});
    ZipEntry missing;
    missing.name = "gone.txt";
    missing.file = dir / "no-such-file";
    // The valid entry stands first, so the call fails although part of its input was usable.
    EXPECT_THROW(write_zip(zip, {ZipEntry{"new.txt", "new"}, missing}), IoError);
    const auto entries = read_zip(zip);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "old.txt");
    // Only a.zip may remain; a leftover temporary file would raise the count to two.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no temporary archive left behind";
}
