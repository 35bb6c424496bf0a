/*
 * Maps files and compares their text with the bytes written, then checks the exact IoError message
 * for paths that cannot be read as a file. The view is tested while both the scratch directory and
 * the MappedFile are alive.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/mapped_file.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

TEST(MappedFile, GivesTheBytesOfTheFile) {
    ScratchDir dir;
    // The NUL and 0xFF bytes show that the text is neither cut nor decoded; the filler and "end"
    // make a lost tail visible.
    const std::string bytes = std::string("a\0b\xff", 4) + std::string(70000, 'x') + "end";
    const MappedFile file(dir.write("data.bin", bytes));
    EXPECT_EQ(file.text(), bytes);
    // An empty file gives empty text, not an error.
    const MappedFile empty(dir.write("empty.txt", ""));
    EXPECT_TRUE(empty.text().empty());
}

TEST(MappedFile, RefusesWhatIsNoReadableFile) {
    ScratchDir dir;
    const struct {
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {dir / "missing.lua", "cannot read " + (dir / "missing.lua").string() + ": No such file or directory"},
        {dir.path(), "cannot read " + dir.path().string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            const MappedFile file(c.path);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const IoError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}
