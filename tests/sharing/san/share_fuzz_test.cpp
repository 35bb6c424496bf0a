/*
 * Feeds damaged share codes to decode_share and accepts two results: a normal return, or a
 * ShareError whose text is in the set of known codes. One test edits the encoded text. The other
 * edits the decompressed JSON and packs it again, so the damage lies beneath valid base85 and zlib
 * layers. Both random generators have fixed seeds, so a failing round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/support/codec/base85.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"

using namespace helmdeck;

namespace {

const std::set<std::string> CODES{"ERR_EMPTY",   "ERR_TOO_LARGE",  "ERR_B85",       "ERR_ZLIB",        "ERR_JSON",
                                  "ERR_FORMAT",  "ERR_SHAPE",      "ERR_CHECKSUM",  "ERR_PROFILE",     "ERR_RACE_CLASS",
                                  "ERR_FACTION", "ERR_PLAYSTYLE",  "ERR_NAME",      "ERR_NAME_CHARS",  "ERR_LEVELS",
                                  "ERR_QUESTS",  "ERR_QID",        "ERR_DUP_QID",   "ERR_AUTHOR",      "ERR_EXTRA_FIELDS"};

std::string valid_code() {
    RouteDraft route = make_route("P-1", "Fuzz", 1, 20);
    for (QuestId q = 100; q < 140; ++q) route.quests.push_back({q, ""});
    return encode_share(route, make_profile("p", "GNOME", "MAGE", 1, 20));
}

// Decoding either gives a payload or refuses with one of the known codes;
// nothing else escapes and nothing reads out of bounds.
void expect_clean(const std::string& input) {
    try {
        decode_share(input);
    } catch (const ShareError& e) {
        EXPECT_TRUE(CODES.contains(e.what())) << e.what();
    }
}

}  // namespace

TEST(ShareFuzz, MutatedCodesOnlyEverRefuseWithACode) {
    const std::string code = valid_code();
    std::mt19937 gen(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string text = code;
        const int edits = 1 + static_cast<int>(gen() % 4);
        for (int e = 0; e < edits; ++e) {
            // Skips the five characters of the "WLR1:" prefix, so edits start in the payload. Four
            // edits erase at most 12 characters, and the text must stay longer than 5 for the
            // modulus to be above zero.
            const std::size_t at = 5 + gen() % (text.size() - 5);
            switch (gen() % 3) {
                case 0: text[at] = base85::ALPHABET[gen() % 85]; break;
                case 1: text.erase(at, 1 + gen() % 3); break;
                default: text.insert(at, 1, static_cast<char>(gen() % 256)); break;
            }
        }
        expect_clean(text);
    }
}

TEST(ShareFuzz, MutatedInflatedBytesOnlyEverRefuseWithACode) {
    const auto raw = zlib_decompress_bounded(*base85::decode(valid_code().substr(5)), MAX_RAW);
    ASSERT_EQ(raw.status, InflateStatus::ok);
    std::mt19937 gen(99);
    for (int round = 0; round < 3000; ++round) {
        std::string json = raw.data;
        json[gen() % json.size()] = static_cast<char>(gen() % 256);
        expect_clean("WLR1:" + base85::encode(zlib_compress(json)));
        // The same damaged JSON also goes in bare, without prefix or packing.
        expect_clean(json);
    }
}
