// Truncations and byte changes of every file of the demo client's storage,
// read with the sanitizers on: every outcome is a value or an exception,
// never a crash, an out-of-bounds read or a huge allocation.

#include <fstream>

#include <gtest/gtest.h>

#include "helmdeck/archive/casc_archive.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/archive/blp_decoder.hpp"
#include "helmdeck/clientmaps/client_maps.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Rewrites a file in place; no flush to disk, the test rewrites it hundreds of times.
void put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Everything a reader of the storage does, each failure caught.
int exercise(const fs::path& client) {
    int outcomes = 0;
    try {
        helmdeck::ClientMaps maps(client, client / "zozezod_tiles.json");
        helmdeck::CascArchive& archive = maps.archive();
        ++outcomes;
        try {
            for (const auto& [fdid, ckey] : archive.root_fdids()) {
                try {
                    for (const std::string& ekey : archive.ckey_ekeys(ckey)) {
                        if (!archive.has_ekey(ekey)) continue;
                        const std::string bytes = archive.read_ekey(ekey);
                        if (bytes.rfind("BLP2", 0) == 0) helmdeck::decode_blp(bytes);
                        break;
                    }
                    ++outcomes;
                } catch (const std::exception&) {
                    ++outcomes;
                }
            }
        } catch (const std::exception&) {
            ++outcomes;
        }
        try {
            std::vector<std::string> log;
            archive.list_vfs_paths(log);
        } catch (const std::exception&) {
        }
        try {
            maps.tile_status();
        } catch (const std::exception&) {
        }
    } catch (const std::exception&) {
        ++outcomes;
    }
    return outcomes;
}

class CascFuzz : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        scratch_ = new ScratchDir;
        const auto result = run_program("fixturegen", {"casc", (scratch_->path() / "client").string()});
        ASSERT_EQ(result.exit_code, 0) << result.err;
    }
    static void TearDownTestSuite() { delete scratch_; }
    static fs::path client() { return scratch_->path() / "client"; }
    static ScratchDir* scratch_;
};
ScratchDir* CascFuzz::scratch_ = nullptr;

// The places worth changing: the start of the file, every block's header
// and its first chunk, and a spread of places beyond.
std::vector<std::size_t> places(const std::string& bytes) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 24); ++i) out.push_back(i);
    // Blocks: the size in the block header, the BLTE header, the first
    // chunk's size and mode.
    for (std::size_t at = bytes.find("BLTE"), n = 0; at != std::string::npos && n < 6; at = bytes.find("BLTE", at + 1), ++n) {
        if (at >= 30) out.push_back(at - 30 + 17);
        for (std::size_t d : {7u, 8u, 11u, 15u, 36u})
            if (at + d < bytes.size()) out.push_back(at + d);
    }
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ bytes.size();
    for (int i = 0; i < 12 && !bytes.empty(); ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        out.push_back(static_cast<std::size_t>((state >> 33) % bytes.size()));
    }
    return out;
}

}  // namespace

TEST_P(CascFuzz, TruncationsAndByteChangesNeverCrash) {
    const fs::path file = client() / GetParam();
    const std::string original = helmdeck::read_file(file);
    int runs = 0;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{5}, original.size() / 3, original.size() / 2,
                            original.size() - 1}) {
        if (cut >= original.size()) continue;
        put(file, original.substr(0, cut));
        exercise(client());
        ++runs;
    }
    for (std::size_t at : places(original)) {
        // The top bit flipped, and the byte set to 0x00 and to 0xFF.
        for (int how = 0; how < 3; ++how) {
            std::string changed = original;
            const auto byte = static_cast<unsigned char>(changed[at]);
            changed[at] = static_cast<char>(how == 0 ? byte ^ 0x80 : how == 1 ? 0x00 : 0xFF);
            if (changed == original) continue;
            put(file, changed);
            exercise(client());
            ++runs;
        }
    }
    put(file, original);
    EXPECT_GT(exercise(client()), 30) << "the restored storage reads again";
    EXPECT_GT(runs, 6);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, CascFuzz,
                         ::testing::Values(".build.info", "zozezod_tiles.json", "Data/data/0000000001.idx",
                                           "Data/ecache/0000000001.idx", "Data/wow_classic_beta/0000000001.idx",
                                           "Data/data/data.000", "Data/data/data.001", "Data/data/data.002",
                                           "Data/ecache/data.000", "Data/wow_classic_beta/data.000"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The build configuration's name is the build key; it is found by listing.
TEST_F(CascFuzz, TheBuildConfigurationNeverCrashes) {
    fs::path config;
    for (const auto& item : fs::recursive_directory_iterator(client() / "Data/config"))
        if (item.is_regular_file()) config = item.path();
    ASSERT_FALSE(config.empty());
    const std::string original = helmdeck::read_file(config);
    for (std::size_t at = 0; at < original.size(); at += 7) {
        std::string changed = original;
        changed[at] = changed[at] == ' ' ? 'x' : ' ';
        put(config, changed);
        exercise(client());
        put(config, original.substr(0, at));
        exercise(client());
    }
    put(config, original);
    EXPECT_GT(exercise(client()), 30);
}

// Every tile's texture, cut and changed, through the decoder alone.
TEST_F(CascFuzz, TexturesNeverCrashTheDecoder) {
    helmdeck::CascArchive archive(client());
    int textures = 0;
    for (const auto& [fdid, ckey] : archive.root_fdids()) {
        std::string bytes;
        try {
            bytes = archive.read_ckey(ckey);
        } catch (const std::exception&) {
            continue;
        }
        if (bytes.rfind("BLP2", 0) != 0) continue;
        ++textures;
        for (std::size_t cut : {std::size_t{3}, std::size_t{100}, std::size_t{1171}, bytes.size() / 2, bytes.size() - 1}) {
            try {
                helmdeck::decode_blp(bytes.substr(0, std::min(cut, bytes.size())));
            } catch (const helmdeck::CascError&) {
            }
        }
        for (std::size_t at : {8u, 9u, 10u, 12u, 13u, 15u, 16u, 19u, 20u, 23u, 84u, 87u}) {
            for (unsigned char value : {0x00, 0x07, 0xFF}) {
                std::string changed = bytes;
                changed[at] = static_cast<char>(value);
                try {
                    helmdeck::decode_blp(changed);
                } catch (const helmdeck::CascError&) {
                }
            }
        }
    }
    EXPECT_GE(textures, 20);
}
