// Random damage to valid quest caches and catalogues, under AddressSanitizer
// and UndefinedBehaviorSanitizer: truncations, byte flips and overwritten
// sizes. The decoder must refuse with its own error kinds, never crash, read
// out of bounds or allocate from a size it has not checked.

#include <gtest/gtest.h>

#include <random>

#include "helpers/probe_runner.hpp"
#include "helmdeck/gamedata/baseline_catalog.hpp"
#include "helmdeck/questcache/quest_cache_comparison.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"
#include "helmdeck/questcache/quest_cache_reports.hpp"
#include "helmdeck/support/file_io.hpp"

#include <unistd.h>

using namespace helmdeck;
namespace fs = std::filesystem;

namespace {

// Holds the inputs in memory so each round can damage a copy without touching the disk. The files
// stand in the order of WDB_MAGICS, and the payload test relies on index 0 being the quest cache.
struct Fixture {
    std::array<WdbFileBytes, 3> files;
    std::string catalog;
};

// A small valid cache and catalogue from fixturegen, read into memory.
const Fixture& fixture() {
    // A function-level static runs the generator once per process, at the first call. All tests
    // share the result, so they must copy it before changing it.
    static const Fixture f = [] {
        // mkdtemp writes the final name over the X characters, so it needs a modifiable string.
        std::string pattern = (fs::temp_directory_path() / "hk_cache_fuzz_XXXXXX").string();
        const fs::path dir = ::mkdtemp(pattern.data());
        const ProcessResult result =
            run_program("fixturegen",
                        {"cache", (dir / "cache").string(), "--case", "bad-quests", "--catalog", "120", "--new", "6",
                         "--lua", (dir / "quest.lua").string()},
                        std::nullopt, std::chrono::milliseconds(60000));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        Fixture out;
        for (std::size_t i = 0; i < WDB_MAGICS.size(); ++i) {
            const fs::path file = dir / "cache" / WDB_MAGICS[i].file_name;
            out.files[i] = {file.string(), read_file(file)};
        }
        out.catalog = read_file(dir / "quest.lua");
        // With an error code, a failed clean-up does not throw and so does not stop the tests.
        std::error_code ec;
        fs::remove_all(dir, ec);
        return out;
    }();
    return f;
}

// Applies one randomly chosen kind of damage in place. The text may grow, shrink or become empty,
// and a truncation may keep the full length and change nothing.
void damage(std::string& bytes, std::mt19937_64& rng) {
    // An empty string would make pick divide by zero in the cases that choose an existing byte.
    if (bytes.empty()) return;
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    switch (rng() % 5) {
        case 0:  // truncate
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 1:  // flip a few bytes
            // The mask is between 1 and 255, so each XOR changes its byte. Two hits on the same
            // byte can still cancel out.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) bytes[pick(bytes.size())] ^= static_cast<char>(1 + rng() % 255);
            break;
        case 2: {  // overwrite four bytes with an extreme value (sizes, counts, lengths)
            // 100 and 101 lie around the count limit, and the large values lie at the edges of
            // signed and unsigned 32-bit numbers, where size arithmetic would overflow.
            static const std::uint32_t extremes[] = {0, 1, 100, 101, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0};
            const std::uint32_t v = extremes[rng() % 8];
            const std::size_t at = pick(bytes.size());
            // Writes the lowest byte first, so 0x80000000 becomes 00 00 00 80. Near the end only
            // the bytes that fit are written.
            for (std::size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
            break;
        }
        case 3:  // insert junk
            bytes.insert(pick(bytes.size() + 1), std::string(1 + rng() % 16, static_cast<char>(rng())));
            break;
        default:  // cut a piece out of the middle
            if (bytes.size() > 2) {
                // The start is at most the second last byte, so at least two bytes remain. With 10
                // bytes and a start of 8, the cut takes one or two and stays inside the string.
                const std::size_t at = pick(bytes.size() - 1);
                bytes.erase(at, 1 + pick(std::min<std::size_t>(64, bytes.size() - at)));
            }
    }
}

}  // namespace

TEST(CacheFuzz, DamagedCachesAreRefusedOrDecodedNeverCrash) {
    const Fixture& f = fixture();
    // The undamaged files must decode first; otherwise the refusals below would say nothing about
    // the damage.
    ASSERT_NO_THROW(decode_cache_files(f.files));
    const Baseline baseline = parse_wayloft_quest_db(f.catalog);
    // A fixed seed repeats the same sequence from run to run, so a reported round number can be
    // found again.
    std::mt19937_64 rng(20261221);
    int decoded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        std::array<WdbFileBytes, 3> files = f.files;
        const int hits = 1 + static_cast<int>(rng() % 3);
        // Each hit picks its file anew, so several can land on the same one.
        for (int h = 0; h < hits; ++h) damage(files[rng() % 3].bytes, rng);
        try {
            const CacheEvidence ev = decode_cache_files(files);
            // Counted before the reports are built. A GateError from the comparison or the reports
            // is an accepted outcome and does not turn the round into a refusal.
            ++decoded;
            (void)to_json(ev).dump();
            try {
                const CacheComparison c = compare_evidence(ev, baseline, "T");
                (void)build_cache_reports(ev, c);
            } catch (const GateError&) {
            }
        } catch (const WdbFormatError&) {
            ++refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "round " << round << ": unexpected " << e.what();
        }
    }
    // Both counts must be above zero, which shows that the damage was neither always fatal nor
    // always harmless.
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

TEST(CacheFuzz, DamagedQuestPayloadsFailAsParseFailures) {
    const Fixture& f = fixture();
    // Calling the payload parser directly gets past the checks on the file around it, so the
    // damage reaches the quest fields more often.
    const std::vector<WdbRecord> records = iter_records(f.files[0]);
    ASSERT_FALSE(records.empty());
    std::mt19937_64 rng(7);
    for (int round = 0; round < 6000; ++round) {
        // Makes a copy of its own, so the damage does not carry over into later rounds.
        std::string payload(records[rng() % records.size()].payload);
        damage(payload, rng);
        try {
            (void)parse_quest_payload(payload);
        } catch (const QuestPayloadError&) {
        } catch (const std::exception& e) {
            // A payload may still decode or fail with QuestPayloadError. Another exception type,
            // even WdbFormatError, is a failure here.
            ADD_FAILURE() << "round " << round << ": unexpected " << e.what();
        }
    }
}

// There is no try block, so an exception from the loader fails the test: damaged text has to be
// taken without throwing. The result itself is not checked.
TEST(CacheFuzz, DamagedCataloguesNeverCrashTheLoader) {
    const Fixture& f = fixture();
    std::mt19937_64 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string text = f.catalog;
        // Four rounds of damage on one copy let different kinds combine, such as a cut followed by
        // inserted junk.
        for (int h = 0; h < 4; ++h) damage(text, rng);
        (void)parse_wayloft_quest_db(text);
    }
}
