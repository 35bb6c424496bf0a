// What the export packs of a staging folder: regular files only, links
// never followed, "/" names, no archive inside the archive and one manifest.

#include <gtest/gtest.h>

#include "helmdeck/phase2/phase2_export.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/codec/zip_writer.hpp"
#include "phase2_test_world.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

// The archive path lies inside the folder being packed, so an older archive and its temporary file
// sit among the candidates. The file list and the export run over the same tree and must agree
// with each other.
TEST(Phase2Export, PacksRegularFilesOnly) {
    const ScratchDir dir;
    const fs::path staging = dir / "staging";
    const fs::path zip = staging / "candidate_addon.zip";
    dir.write("staging/b.json", "{}");
    dir.write("staging/a/deep/c.txt", "deep");
    dir.write("staging/manifest.json", "{\"stale\": true}");             // the archive has its own
    dir.write("staging/candidate_addon.zip", "an older archive");
    // The name is the archive's own name plus a suffix. It is left out of the list, yet the last
    // check finds it still on disk.
    dir.write("staging/candidate_addon.zip.123-456.tmp", "an interrupted write");
    dir.write("staging/a/manifest.json", "kept: not at the root");
    dir.write("staging/a/candidate_addon.zip", "kept: not the archive itself");
    dir.write("outside/secret.txt", "never packed");
    // If links were followed, the outside text would turn up as link.txt or below linked_folder/.
    fs::create_symlink(dir / "outside" / "secret.txt", staging / "link.txt");
    fs::create_directory_symlink(dir / "outside", staging / "linked_folder");

    // The names are sorted and relative to the staging folder. Only the root copies of
    // manifest.json and the archive are missing, while their namesakes under a/ stay.
    EXPECT_EQ(staged_files(staging, zip), (std::vector<std::string>{"a/candidate_addon.zip", "a/deep/c.txt",
                                                                    "a/manifest.json", "b.json"}));

    const OrderedJson shas = OrderedJson::parse(R"({"questiedb": "ab", "markers": "cd"})");
    const std::string sha = export_staged_zip(staging, zip, shas, phase2test::fixed_time());
    EXPECT_EQ(sha, sha256_file_hex(zip));
    const auto entries = read_zip(zip);
    // Four staged files plus the generated manifest, which comes last. The assertion is fatal
    // because the lines below index into the entries.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[1].name, "a/deep/c.txt");
    EXPECT_EQ(entries[1].data, "deep");
    EXPECT_EQ(entries.back().name, "manifest.json");
    const Json manifest = Json::parse(entries.back().data);
    EXPECT_EQ(manifest["generatedAt"], stamps::iso_utc_micro(phase2test::fixed_time()));
    EXPECT_EQ(manifest["sourceShas"], Json::parse(R"({"markers": "cd", "questiedb": "ab"})"));
    EXPECT_EQ(manifest["files"]["b.json"], sha256_hex("{}"));
    // The manifest does not list itself, hence four and not five.
    EXPECT_EQ(manifest["files"].size(), 4u);
    // Nothing left beside the archive.
    std::vector<std::string> root;
    for (const auto& e : fs::directory_iterator(staging)) root.push_back(e.path().filename().string());
    // A directory iterator has no fixed order, so the names are sorted before they are compared.
    std::sort(root.begin(), root.end());
    EXPECT_EQ(root, (std::vector<std::string>{"a", "b.json", "candidate_addon.zip", "candidate_addon.zip.123-456.tmp",
                                              "link.txt", "linked_folder", "manifest.json"}));
}
