/*
 * Runs the file helpers and hash functions against real files in a scratch directory and compares
 * exact bytes, names and error texts. The write tests swap the rename step for a callback that
 * returns an errno value, so a failure can be forced at a chosen point and the disk examined
 * afterwards. Failures surface as IoError from the plain calls, while the try_ and error_code
 * forms report them without throwing. The hash test ties text, JSON and file digests to one
 * another.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using helmdeck::Json;

TEST(FileIo, AtomicWriteReplacesWholeThroughTheTmpSibling) {
    ScratchDir dir;
    // The test creates neither "deep" nor "jobs", so the first write has to make the parent
    // folders itself.
    const fs::path file = dir / "deep/jobs/queue.json";
    // The extension is replaced, not appended, and the folder stays the same, which keeps the
    // later rename within one directory.
    EXPECT_EQ(helmdeck::temp_sibling(file), dir / "deep/jobs/queue.tmp");
    helmdeck::write_file_atomic(file, "first");
    // The explicit length 7 keeps the NUL byte in the content; built from the bare literal, the
    // string would end after "se".
    helmdeck::write_file_atomic(file, std::string("se\0cond", 7));
    EXPECT_EQ(helmdeck::read_file(file), std::string("se\0cond", 7));
    EXPECT_FALSE(fs::exists(dir / "deep/jobs/queue.tmp"));
    EXPECT_FALSE(helmdeck::try_read_file(dir / "missing").has_value());
    EXPECT_FALSE(helmdeck::try_read_file(dir / "deep").has_value()) << "a folder is no file";
    EXPECT_THROW(helmdeck::read_file(dir / "missing"), helmdeck::IoError);
    try {
        helmdeck::read_file(dir / "deep");
        ADD_FAILURE() << "a folder was read";
    } catch (const helmdeck::IoError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read " + (dir / "deep").string() + ": Is a directory");
    }

    // A refused rename leaves the old content in place.
    helmdeck::AtomicWriteOptions refuse;
    // The callback reports like a system call: 0 for success, otherwise an errno value. EXDEV is
    // what a rename across filesystems gives.
    refuse.rename = [](const fs::path&, const fs::path&) { return EXDEV; };
    EXPECT_THROW(helmdeck::write_file_atomic(file, "lost", refuse), helmdeck::IoError);
    EXPECT_EQ(helmdeck::read_file(file), std::string("se\0cond", 7));
}

TEST(FileIo, FilesWrittenTogetherAppearTogetherOrNotAtAll) {
    ScratchDir dir;
    const std::vector<helmdeck::StagedFile> files{{dir / "a.json", "A2"}, {dir / "sub/b.lua", "B2"}, {dir / "c.txt", "C2"}};
    helmdeck::write_files_together(files);
    EXPECT_EQ(helmdeck::read_file(dir / "sub/b.lua"), "B2");

    // A refused second rename: the first file is already replaced, the
    // others keep their bytes, and no temporary file stays.
    for (const auto& f : files) helmdeck::write_file_atomic(f.file, "old");
    // Renames follow the order of the list. With the counter at 2, a.json has really been moved,
    // sub/b.lua is refused and c.txt is not reached, which is why just the first file reads "A2"
    // below.
    helmdeck::StagedWriteOptions options;
    int renames = 0;
    options.rename = [&](const fs::path& from, const fs::path& to) {
        if (++renames == 2) return EACCES;
        fs::rename(from, to);
        return 0;
    };
    EXPECT_THROW(helmdeck::write_files_together(files, options), helmdeck::IoError);
    EXPECT_EQ(helmdeck::read_file(dir / "a.json"), "A2");
    EXPECT_EQ(helmdeck::read_file(dir / "sub/b.lua"), "old");
    EXPECT_EQ(helmdeck::read_file(dir / "c.txt"), "old");
    for (const char* tmp : {"a.tmp", "sub/b.tmp", "c.tmp"}) EXPECT_FALSE(fs::exists(dir / tmp)) << tmp;
}

TEST(FileIo, UniqueSiblingCountsBeforeTheExtension) {
    ScratchDir dir;
    const fs::path store = dir / "personal_routes.json";
    EXPECT_EQ(helmdeck::unique_sibling(store, ".corrupt.json"), dir / "personal_routes.json.corrupt.json");
    dir.write("personal_routes.json.corrupt.json", "x");
    // With the plain name taken, the number goes before the last extension of the suffix:
    // ".corrupt.json" becomes ".corrupt.1.json", so the file still ends in ".json".
    EXPECT_EQ(helmdeck::unique_sibling(store, ".corrupt.json"), dir / "personal_routes.json.corrupt.1.json");
}

// The stamp counts from the Unix epoch, to the nanosecond, whatever the
// filesystem clock's own epoch is; what cannot be examined is refused.
TEST(FileIo, FileStampGivesSizeAndUnixEpochNanoseconds) {
    ScratchDir dir;
    const fs::path file = dir.write("bundle.json", "12345");
    // Access and modification time differ in their nanoseconds, so a stamp taken from the wrong
    // field would end in zeros. Expected: 1700000000 * 10^9 + 123456789.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};  // access, modification
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const helmdeck::FileStamp stamp = helmdeck::file_stamp(file);
    EXPECT_EQ(stamp.size, 5u);
    EXPECT_EQ(stamp.mtime_ns, 1700000000123456789LL);

    for (const fs::path& bad : {dir / "missing.json", dir.path()}) {
        try {
            helmdeck::file_stamp(bad);
            ADD_FAILURE() << bad << " gave a stamp";
        } catch (const helmdeck::IoError& e) {
            // rfind from position 0 matches a prefix alone, which leaves the system's reason text
            // after the colon open.
            EXPECT_EQ(std::string(e.what()).rfind("cannot examine " + bad.string() + ": ", 0), 0u) << e.what();
        }
        std::error_code ec;
        // The non-throwing form gives a zeroed stamp on failure. Size 0 is also what an empty file
        // has, so callers must look at ec.
        const helmdeck::FileStamp none = helmdeck::file_stamp(bad, ec);
        EXPECT_TRUE(ec) << bad;
        EXPECT_EQ(none.size, 0u);
        EXPECT_EQ(none.mtime_ns, 0);
    }
}

TEST(Hashing, DigestsAndContentHashes) {
    EXPECT_EQ(helmdeck::sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(helmdeck::sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(helmdeck::sha512_hex("abc").substr(0, 32), "ddaf35a193617abacc417349ae204131");
    const Json a = Json::parse(R"({"b": 1, "a": [1.0, "é"]})");
    // The hash is over the canonical text {"a":[1.0,"é"],"b":1}.
    EXPECT_EQ(helmdeck::content_hash(a), helmdeck::sha256_hex("{\"a\":[1.0,\"\xC3\xA9\"],\"b\":1}"));
    // The fingerprint is the first 16 hex digits of the content hash, that is 8 of its 32 bytes.
    EXPECT_EQ(helmdeck::content_fingerprint(a), helmdeck::content_hash(a).substr(0, 16));
    // OrderedJson holds "b" before "a", yet the hash is equal because keys are sorted before
    // hashing.
    EXPECT_EQ(helmdeck::content_hash(helmdeck::OrderedJson::parse(R"({"b": 1, "a": [1.0, "é"]})")), helmdeck::content_hash(a));
    ScratchDir dir;
    EXPECT_EQ(helmdeck::sha256_file_hex(dir.write("f", "abc")), helmdeck::sha256_hex("abc"));
}
