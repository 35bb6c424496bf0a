// The evidence collector's record reader: which tables are records, how
// field values are read and converted, and where reading starts.
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/evidence/evidence_records.hpp"

using namespace helmdeck;

// Each value is put into a minimal text with one record and read back. The record needs its event,
// or it would not be returned at all.
TEST(EvidenceRecords, FieldValuesAndTheirConversion) {
    struct Case {
        const char* what;
        std::string field;  // the text after `["v"] = `
        Json expected;      // null: the field is not read
    };
    // Reading stops at the e of 1e5, which leaves 1. The real 3.0 becomes the integer 3, while
    // 45.5 stays real. Escapes are not resolved, so the backslashes remain in the text as
    // characters.
    const Case cases[] = {
        {"a string", R"("Gornek")", "Gornek"},
        {"escapes stay in the text", R"("say \"hi\"\n")", R"(say \"hi\"\n)"},
        {"a whole real is an integer", "3.0", 3},
        {"an integer", "-42", -42},
        {"a fraction", "45.5", 45.5},
        {"several points stay text", "1.2.3", "1.2.3"},
        {"a lone point stays text", ".", "."},
        {"no exponent is read", "1e5", 1},
        {"true", "true", true},
        {"false", "false", false},
        {"nil is not read", "nil", nullptr},
        {"a bare word is not read", "GIVER", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto records =
            parse_beta_text("x = { [\"records\"] = { { [\"event\"] = \"GIVER\", [\"v\"] = " + c.field + " } } }");
        ASSERT_EQ(records.size(), 1u);
        if (c.expected.is_null()) {
            EXPECT_FALSE(records[0].contains("v")) << records[0].dump();
        } else {
            ASSERT_TRUE(records[0].contains("v"));
            EXPECT_EQ(records[0]["v"], c.expected);
            // The type is compared too, since 3 and 3.0 are equal as JSON values.
            EXPECT_EQ(records[0]["v"].type(), c.expected.type());
        }
    }
}

TEST(EvidenceRecords, WhichTablesAreRecords) {
    // Just quests 11 and 14 may come out. The settings table stands before the records key, quest
    // 12 has no event, and the record of quest 13 is lost because another table is nested in it.
    const std::string text = R"(WayloftDB = {
  ["settings"] = { ["event"] = "NOT_A_RECORD" },
  ["betaEvidence"] = {
    ["records"] = {
      { ["event"] = "GIVER", ["questID"] = 10, ["questID"] = 11 },
      { ["questID"] = 12, ["mapID"] = 1415 },
      { ["event"] = "TURNIN", ["questID"] = 13, ["extra"] = { ["note"] = "nested" } },
      { ["event"]
          =
        "ACCEPT", [1] = "numeric keys are not fields", ["questID"] = 14 },
    },
  },
})";
    const auto records = parse_beta_text(text);
    ASSERT_EQ(records.size(), 2u) << "before records, without event and around a nested table nothing counts";
    EXPECT_EQ(records[0]["questID"], 11) << "the later value of a name wins";
    // Blanks and line breaks around the equals sign do not matter.
    EXPECT_EQ(records[1]["event"], "ACCEPT");
    // The entry under [1] is skipped, which leaves event and questID.
    EXPECT_EQ(records[1].size(), 2u);
    EXPECT_EQ(parse_beta_text(text, 1).size(), 1u);
    EXPECT_EQ(parse_beta_text(text, 0).size(), 2u) << "a limit of 0 is none";
    // Without the quoted key the bare word starts the reading; without either there are none.
    EXPECT_EQ(parse_beta_text("records = { { [\"event\"] = \"GIVER\" } }").size(), 1u);
    EXPECT_TRUE(parse_beta_text("{ { [\"event\"] = \"GIVER\" } }").empty());
}

TEST(EvidenceRecords, NumberHelpers) {
    const Json r = {{"a", 5}, {"b", 5.7}, {"c", "5"}, {"d", true}};
    EXPECT_EQ(record_int(r, "a"), std::optional<std::int64_t>(5));
    EXPECT_EQ(record_int(r, "b"), std::nullopt);
    // The third argument allows a real to be cut to its whole part; without it 5.7 gives nothing.
    EXPECT_EQ(record_int(r, "b", true), std::optional<std::int64_t>(5));
    // Neither text nor a boolean is converted to a number.
    EXPECT_EQ(record_int(r, "c"), std::nullopt);
    EXPECT_EQ(record_int(r, "d"), std::nullopt);
    EXPECT_EQ(record_number(r, "b"), std::optional<double>(5.7));
    EXPECT_EQ(record_text(r, "c"), "5");
    // A number is not turned into text; the result is empty.
    EXPECT_EQ(record_text(r, "a"), "");
}
