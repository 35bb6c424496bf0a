// Decoding single quest payloads: fields, objectives, the text-length block,
// the conditional-prefix scan and every failure reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cache_test_support.hpp"
#include "helmdeck/questcache/quest_cache_decoder.hpp"

using namespace helmdeck;
using cachetest::TestObjective;
using cachetest::TestQuest;
using cachetest::quest_bytes;

namespace {

// Turns the outcome into a string so that a table can compare it. Only QuestPayloadError is
// caught; another exception type escapes and fails the test. A payload that decodes gives
// "(decoded)", which matches no expected reason and so shows up as a mismatch.
std::string failure_of(const std::string& payload) {
    try {
        parse_quest_payload(payload);
    } catch (const QuestPayloadError& e) {
        return e.what();
    }
    return "(decoded)";
}

}  // namespace

TEST(QuestPayload, DecodesTheFixedFieldsTextsAndObjectives) {
    TestQuest q;
    q.quest_level = 12;
    q.required_level = 9;
    // A negative value checks that the field is read as signed.
    q.zone = -81;
    q.next = 12345;
    // Bits 2 and 33 are set. A decoder that kept only the low 32 bits would return 4.
    q.races = 0x200000004ULL;
    q.spells = 2;
    // The values are type, target, amount, visual count and text. Types 0 and 1 come out as NPC
    // and ITEM, while type 3 has no entity type but keeps its target. The first objective has two
    // visuals of four bytes each, so its text is found only if those 8 bytes are stepped over.
    q.objectives = {{0, 448, 8, 2, "Demo wolf slain"}, {3, 5001, 1, 0, "Scout the ridge"}, {1, 20001, 5, 0, "Demo \xFF item"}};
    // An empty text comes back as an absent value, not as an empty string.
    q.texts[1] = "";
    const CacheQuest row = parse_quest_payload(quest_bytes(q));
    EXPECT_EQ(row.name, "Demo Title");
    EXPECT_EQ(row.quest_level, 12);
    EXPECT_EQ(row.required_level, 9);
    EXPECT_EQ(row.zone_or_sort, -81);
    EXPECT_EQ(row.next_in_chain, 12345);
    EXPECT_EQ(row.allowable_races_raw, 0x200000004ULL);
    EXPECT_FALSE(row.objective_text.has_value());
    EXPECT_EQ(row.quest_description, "A demo description.");
    EXPECT_EQ(row.text_layout, "STANDARD");
    EXPECT_EQ(row.unparsed_conditional_bytes, 0);
    ASSERT_EQ(row.objectives.size(), 3u);
    // Objective indexes count from 1, as they do in the failure messages.
    EXPECT_EQ(row.objectives[0].index, 1);
    EXPECT_EQ(row.objectives[0].entity_type, "NPC");
    EXPECT_EQ(row.objectives[0].target_id, 448);
    EXPECT_EQ(row.objectives[0].amount, 8);
    EXPECT_EQ(row.objectives[0].text, "Demo wolf slain");
    EXPECT_FALSE(row.objectives[1].entity_type.has_value());
    EXPECT_EQ(row.objectives[1].target_id, 5001);
    EXPECT_EQ(row.objectives[2].entity_type, "ITEM");
    EXPECT_EQ(row.objectives[2].text, "Demo \xEF\xBF\xBD item");  // objective texts are repaired, not refused
}

// Zero in the payload means that no quest follows, so the decoder must not report a quest with id
// 0.
TEST(QuestPayload, NextInChainZeroIsAbsent) {
    TestQuest q;
    q.next = 0;
    EXPECT_FALSE(parse_quest_payload(quest_bytes(q)).next_in_chain.has_value());
}

TEST(QuestPayload, ReadsTheLengthsMostSignificantBitFirst) {
    std::array<std::string, 9> texts;
    // Values with all bits set, such as 511 and 4095, stand beside values with a single bit, such
    // as 1, 2, 128 and 256. A wrong field width or bit order moves a bit into a neighbour and
    // changes at least one length.
    const std::size_t sizes[9] = {511, 4095, 1, 256, 1023, 255, 2, 128, 2047};
    for (int i = 0; i < 9; ++i) texts[i] = std::string(sizes[i], 'a');
    const std::string block = cachetest::length_block(texts);
    const auto lengths = read_msb_bits(block, 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(lengths[i], sizes[i]) << "text " << i;
}

struct FailureCase {
    const char* what;
    // A function, so each payload is built only when the loop reaches its case.
    std::function<std::string()> payload;
    std::string reason;
};

TEST(QuestPayload, BrokenPayloadsFailWithTheirReason) {
    // A failure at the text block makes the decoder try later offsets, and its reason then ends
    // with the number of offsets that passed. Failures in the spell or objective part stop earlier
    // and carry no such ending.
    const std::string none = "; conditional-prefix candidates=0";
    // The cut positions follow the layout: 488 fixed bytes, then per objective a 41-byte header,
    // four bytes per visual, a two-byte text header and the text. So 488 + 40 ends one byte short
    // of the header, 488 + 41 + 12 + 1 cuts the text header after three visuals, and 488 + 43 + 3
    // leaves three of the six characters. In the mismatch case the lengths add up to 47, but the
    // extra "xyz" leaves 50 bytes.
    const std::vector<FailureCase> cases = {
        {"487 bytes", [] { return std::string(487, 'x'); }, "quest payload too short: 487"},
        {"spell count 101", [] { TestQuest q; q.spells = 101; return quest_bytes(q); }, "unreasonable display-spell count 101"},
        {"spell count -1", [] { TestQuest q; q.spells = -1; return quest_bytes(q); }, "unreasonable display-spell count -1"},
        {"objective count 101", [] { TestQuest q; q.objective_count = 101; return quest_bytes(q); },
         "unreasonable objective count 101"},
        {"visual count -1", [] { TestQuest q; q.objectives = {{0, 1, 1, -1, "x"}}; return quest_bytes(q); },
         "objective 1 has unreasonable visual count -1"},
        {"visual count 101", [] { TestQuest q; q.objectives = {{0, 1, 1, 0, "x"}, {0, 1, 1, 101, "x"}}; return quest_bytes(q); },
         "objective 2 has unreasonable visual count 101"},
        {"objective header cut", [] { TestQuest q; q.objective_count = 1; return quest_bytes(q).substr(0, 488 + 40); },
         "objective 1 header exceeds payload"},
        {"objective text header cut", [] { TestQuest q; q.objectives = {{0, 1, 1, 3, "x"}}; return quest_bytes(q).substr(0, 488 + 41 + 12 + 1); },
         "objective 1 text header exceeds payload"},
        {"objective text cut", [] { TestQuest q; q.objectives = {{0, 1, 1, 0, "abcdef"}}; return quest_bytes(q).substr(0, 488 + 43 + 3); },
         "objective 1 text exceeds payload"},
        {"no text block", [] { return std::string(488, '\0') + std::string(5, '\0'); },
         "text-length bit block exceeds payload" + none},
        {"lengths sum short", [] { return quest_bytes(TestQuest{}) + "xyz"; }, "text block mismatch 47 != 50" + none},
        {"empty title", [] { TestQuest q; q.texts[0] = ""; return quest_bytes(q); }, "invalid title" + none},
        {"trailing blank", [] { TestQuest q; q.texts[0] = "Demo "; return quest_bytes(q); }, "invalid title" + none},
        {"leading tab", [] { TestQuest q; q.texts[0] = "\tDemo"; return quest_bytes(q); }, "invalid title" + none},
        {"no-break space", [] { TestQuest q; q.texts[0] = "Demo\xC2\xA0Title"; return quest_bytes(q); }, "non-printable title" + none},
        {"control character", [] { TestQuest q; q.texts[0] = "Demo\x01Title"; return quest_bytes(q); }, "non-printable title" + none},
        {"private use", [] { TestQuest q; q.texts[0] = "Demo\xEE\x80\x80"; return quest_bytes(q); }, "non-printable title" + none},
        {"invalid start byte", [] { TestQuest q; q.texts[0] = "Demo \xFF"; return quest_bytes(q); },
         "'utf-8' codec can't decode byte 0xff in position 5: invalid start byte" + none},
        {"cut sequence in a later text", [] { TestQuest q; q.texts[2] = "ab\xE2\x82"; return quest_bytes(q); },
         "'utf-8' codec can't decode bytes in position 2-3: unexpected end of data" + none},
        {"surrogate", [] { TestQuest q; q.texts[1] = "\xED\xA0\x80"; return quest_bytes(q); },
         "'utf-8' codec can't decode byte 0xed in position 0: invalid continuation byte" + none},
    };
    // The whole message is compared, so a change in wording, position or candidate count fails the
    // case.
    for (const FailureCase& c : cases) EXPECT_EQ(failure_of(c.payload()), c.reason) << c.what;
}

TEST(QuestPayload, AcceptsPrintableNonAsciiTitles) {
    TestQuest q;
    // Accented letters and a dash count as printable, unlike the no-break space and private-use
    // character refused above. The title must come back byte for byte.
    q.texts[0] = "\xC3\x86rinwood Caf\xC3\xA9 \xE2\x80\x94 Demo";
    EXPECT_EQ(parse_quest_payload(quest_bytes(q)).name, q.texts[0]);
}

TEST(QuestPayload, OneLaterOffsetIsTakenAsConditionalPrefix) {
    TestQuest q;
    q.objectives = {{2, 180001, 1, 0, "Demo brazier lit"}};
    // These five bytes stand before the text block. Read as lengths, their set bits give sums that
    // do not fit the rest of the payload, so the usual offset fails and the scan moves on. The
    // block passes five bytes later, and that distance is reported as unparsed.
    q.prefix = std::string(5, '\xFF');
    const CacheQuest row = parse_quest_payload(quest_bytes(q));
    EXPECT_EQ(row.text_layout, "CONDITIONAL_PREFIX_SCAN");
    EXPECT_EQ(row.unparsed_conditional_bytes, 5);
    EXPECT_EQ(row.name, "Demo Title");
    EXPECT_EQ(row.objectives.at(0).entity_type, "OBJECT");
}

TEST(QuestPayload, TwoPassingOffsetsAreAFailure) {
    // The outer block's last text holds a complete second block and title,
    // so the scan finds two offsets that pass every check.
    TestQuest inner;
    // Clearing the default texts leaves the title as the only one with a length. The inner lengths
    // then add up to 22, exactly the bytes that follow the inner block.
    inner.texts = {};
    inner.texts[0] = "Echo of the Demo Roads";
    const std::string inner_block = cachetest::length_block(inner.texts) + inner.texts[0];
    TestQuest outer;
    outer.texts = {};
    outer.texts[0] = "Demo Twin Offsets";
    // The last slot matters: the inner title then ends where the payload ends, so the inner block
    // passes the length check as well as the outer one.
    outer.texts[8] = inner_block;
    // The prefix makes the usual offset fail and so starts the scan. Without it the outer block
    // would pass at once and the second offset would not be looked for.
    outer.prefix = "\xFF\xFF\xFF";
    // Only the ending is checked, because the text before it describes the failure at the usual
    // offset. Two candidates must be refused, not settled by taking the first.
    EXPECT_THAT(failure_of(quest_bytes(outer)),
                ::testing::EndsWith("; conditional-prefix candidates=2"));
}

TEST(QuestPayload, CreatureAndGameObjectNames) {
    EXPECT_EQ(parse_creature_name(cachetest::creature_bytes("Demo Gnasher")), "Demo Gnasher");
    // An empty name is valid although a stored length of 0 is refused below, so the stored length
    // cannot be just the number of characters.
    EXPECT_EQ(parse_creature_name(cachetest::creature_bytes("")), "");
    std::string zero = cachetest::creature_bytes("Demo");
    // Offset 4 holds the name length. Overwriting it leaves the rest of the record intact, so only
    // the length check can refuse the payload.
    cachetest::put32(zero, 4, 0);
    std::string long_name = cachetest::creature_bytes("Demo");
    // 4000 is far more than the bytes present, so the length must be checked before the name is
    // read.
    cachetest::put32(long_name, 4, 4000);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {std::string(14, 'x'), "creature payload too short"},
        {zero, "invalid creature name length 0"},
        {long_name, "invalid creature name length 4000"},
    };
    for (const auto& [payload, message] : refused) {
        try {
            parse_creature_name(payload);
            // Reached only when the payload was accepted, which would otherwise pass unnoticed.
            ADD_FAILURE() << message;
        } catch (const WdbFormatError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(parse_gameobject_name(cachetest::gameobject_bytes("Demo Chest")), "Demo Chest");
    EXPECT_THROW(parse_gameobject_name(std::string(8, 'x')), WdbFormatError);
    EXPECT_THROW(parse_gameobject_name(std::string(12, 'x')), WdbFormatError);
}
