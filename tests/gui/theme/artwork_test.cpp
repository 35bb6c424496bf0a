// The committed theme artwork is exactly what the generator draws, and the
// window icon and header picture are readable by Qt.

#include <QImageReader>
#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "test_support.hpp"

namespace helmdeck {
namespace {

// Directory iteration has no fixed order, so the names are sorted. They are also taken relative to
// `root` with forward slashes, which lets the lists of two different folders be compared directly.
// Folders themselves are left out.
std::vector<std::string> files_below(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Artwork, CommittedFilesMatchTheGenerator) {
    testing_ui::TempDir dir;
    SystemProcessRunner runner;
    // The generator draws into a temporary folder, so the committed files stay untouched, and it
    // gets at most 120 seconds.
    const ProcessResult result =
        runner.run({std::filesystem::path(HELMDECK_BIN_DIR) / "artgen", {dir.path().string()}, {}, std::nullopt,
                    std::chrono::seconds(120)});
    ASSERT_TRUE(result.ok()) << result.err;
    const auto committed = testing_ui::shipped_assets();
    const auto names = files_below(committed);
    EXPECT_EQ(files_below(dir.path()), names);
    // The total is fixed at 22, so adding or removing an artwork file means changing this sum too.
    EXPECT_EQ(names.size(), 19u + 3u);  // textures, icon, picture, manifest
    // Comparing inside EXPECT_TRUE keeps raw file bytes out of the failure message, which names
    // the file instead.
    for (const auto& name : names)
        EXPECT_TRUE(read_file(committed / name) == read_file(dir.path() / name)) << name << " differs: rerun artgen";
}

TEST(Artwork, IconHoldsSeveralSizes) {
    testing_ui::app();
    QImageReader reader(QString::fromStdString((testing_ui::shipped_assets() / "Wayloft_Tarnvale.ico").string()));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    // This counts the images stored in the icon, while the read below decodes just the first one.
    EXPECT_EQ(reader.imageCount(), 4);
    const QImage first = reader.read();
    EXPECT_FALSE(first.isNull());
}

}  // namespace
}  // namespace helmdeck
