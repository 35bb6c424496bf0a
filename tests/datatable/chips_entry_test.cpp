// The chip texts and heading glyphs of filtered tables, and the pop-up's
// field rules without widgets: reading numbers, showing bounds, refusing
// bad input, list heights.

#include <gtest/gtest.h>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/datatable/filter_chips.hpp"
#include "helmdeck/datatable/filter_entry.hpp"

namespace helmdeck {
namespace {

// Filters are filled in by hand or through the entry functions, then read back as chip text,
// heading glyphs or match results, with no widget involved. The chip tests go from a FilterState
// or a single ColumnFilter to display text; the entry tests go the other way, from typed text and
// ticks to a ColumnFilter. Texts are wrapped as std::string so that the value holds text.
FilterValue txt(const char* s) { return FilterValue(std::string(s)); }

TEST(FilterChips, OnePerActiveColumnInColumnOrder) {
    FilterState state(quest_columns());
    // Gives this column a caption of its own; the chips expected below say "Zone" here but "qid"
    // and "status" for columns left as they are.
    state.column("zone").label = "Zone";
    EXPECT_EQ(filter_chips_text(state), "");
    EXPECT_FALSE(filters_in_force(state));

    // Five values in mixed order: the chip sorts them, shows a, b, c and an ellipsis for the rest.
    // The blanks flag adds the "+␣". Zone is also set before qid, yet its chip comes third, after
    // qid and name.
    state.get("zone").values = FilterValueSet{txt("e"), txt("a"), txt("d"), txt("c"), txt("b")};
    state.get("zone").blanks = true;
    state.get("qid").num_op = "gt";
    state.get("qid").num_a = 10;
    state.get("questLevel").num_op = "between";
    state.get("questLevel").num_a = 5;
    state.get("questLevel").num_b = 20;
    state.get("name").text_query = "Kob";
    state.get("status").values = FilterValueSet{txt("REVIEW")};
    state.global_text = "  wolf ";
    EXPECT_EQ(filter_chips(state), (std::vector<std::string>{"qid>10.0", "name~“Kob”", "Zone=[a, b, c…]+␣",
                                                             "questLevel…5.0–20.0", "status=[REVIEW]", "🔍“wolf”"}));
    // Checks the two-space joint. find() gives the byte where the closing quote starts, and that
    // quote takes 3 bytes in UTF-8: the prefix is 24 bytes long, so the joint is expected at 21.
    EXPECT_EQ(filter_chips_text(state).find("”  Zone"), std::string("qid>10.0  name~“Kob”").size() - 3);
    EXPECT_TRUE(filters_in_force(state));
}

// A missing bound shows as a dash for "eq" and as an infinity sign for "between". With "gt" and no
// first number the second one is shown, hence "Level>7.0".
TEST(FilterChips, NumericChipsWithMissingBounds) {
    const ColumnInfo level{"level", ColumnKind::number, {}, "Level"};
    const struct {
        const char* op;
        std::optional<double> a, b;
        const char* chip;
    } cases[] = {
        {"eq", 3, {}, "Level=3.0"},
        {"lt", 2.5, {}, "Level<2.5"},
        {"eq", {}, {}, "Level=—"},
        {"gt", {}, 7, "Level>7.0"},
        {"between", {}, 20, "Level…−∞–20.0"},
        {"between", 5, {}, "Level…5.0–∞"},
    };
    for (const auto& c : cases) {
        // A fresh filter for each case keeps bounds from leaking into the next.
        ColumnFilter f;
        f.num_op = c.op;
        f.num_a = c.a;
        f.num_b = c.b;
        EXPECT_EQ(column_chip(level, f), c.chip);
    }
}

TEST(FilterChips, HeadingGlyphs) {
    EXPECT_EQ(heading_with_glyph("Zone", false), "Zone ⏷");
    EXPECT_EQ(heading_with_glyph("Zone ⏷", true), "Zone ▼");
    EXPECT_EQ(heading_with_glyph("Zone ▼", false), "Zone ⏷");
    // Old glyphs are stripped before the new one is added, even several with spaces between them,
    // so repeated calls never pile them up.
    EXPECT_EQ(heading_with_glyph(heading_with_glyph("Zone ▼  ▼ ", true), true), "Zone ▼");
    EXPECT_EQ(heading_with_glyph("Zone ▾", true), "Zone ▼");
    EXPECT_EQ(heading_with_glyph("", true), " ▼");
}

TEST(FilterEntry, ReadingNumbers) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1,5", 1.5}, {" 20 ", 20}, {"-3", -3}, {"+4", 4}, {"1e3", 1000}, {".5", 0.5},
        {"", {}}, {"  ", {}}, {"abc", {}}, {"12abc", {}}, {"inf", {}}, {"nan", {}}, {"0x10", {}}, {"1,5,5", {}},
    };
    // The whole trimmed text has to be one finite decimal number. A single comma counts as the
    // decimal point, so "1,5" is 1.5, while "1,5,5", "12abc" and "0x10" give no value.
    for (const auto& c : cases) EXPECT_EQ(read_filter_number(c.text), c.value) << c.text;
    // Whole numbers lose their ".0" in the entry box, unlike in the chips, where 5 reads "5.0".
    EXPECT_EQ(number_entry_text(5.0), "5");
    EXPECT_EQ(number_entry_text(1.5), "1.5");
    EXPECT_EQ(number_entry_text(-2.0), "-2");
    EXPECT_EQ(number_entry_text(std::nullopt), "");
}

TEST(FilterEntry, NumberChoiceRefusalsChangeNothing) {
    ColumnFilter f;
    f.values = FilterValueSet{FilterValue(std::int64_t(3))};
    f.text_query = "keep";
    // Compared after the three refusals, to show that input is checked before any field is
    // written.
    const ColumnFilter before = f;
    EXPECT_EQ(apply_number_choice(f, "gt", "x", "", false), "flt.bad_num");
    EXPECT_EQ(apply_number_choice(f, "between", "1", "y", false), "flt.bad_num");
    EXPECT_EQ(apply_number_choice(f, "between", "10", "5", false), "flt.bad_range");
    EXPECT_EQ(f, before);

    // Success is the empty optional. "gt" takes one number, so junk in the second box is not an
    // error.
    EXPECT_EQ(apply_number_choice(f, "gt", "1,5", "junk ignored", true), std::nullopt);
    EXPECT_EQ(f.num_op, "gt");
    EXPECT_EQ(f.num_a, 1.5);
    EXPECT_FALSE(f.num_b.has_value());
    EXPECT_TRUE(f.blanks);
    EXPECT_EQ(f.text_query, "keep");  // values and query stay
    EXPECT_TRUE(f.values.has_value());

    // An empty first box leaves the range open below: -50 passes and 21 fails against the bound of
    // 20.
    ColumnFilter upto;
    ASSERT_EQ(apply_number_choice(upto, "between", "", "20", false), std::nullopt);
    EXPECT_FALSE(upto.num_a.has_value());
    EXPECT_TRUE(upto.matches(FilterValue(std::int64_t(-50))));
    EXPECT_FALSE(upto.matches(FilterValue(21.0)));

    // Empty boxes are accepted for "eq" too, but the filter is then in force and no number equals
    // a missing one.
    ColumnFilter eq_empty;
    ASSERT_EQ(apply_number_choice(eq_empty, "eq", "", "", false), std::nullopt);
    EXPECT_TRUE(eq_empty.active());
    EXPECT_FALSE(eq_empty.matches(FilterValue(std::int64_t(0))));
}

TEST(FilterEntry, ValueChoiceAndListHeight) {
    ColumnFilter f;
    const std::vector<FilterValue> offered = {txt("a"), txt("b"), txt("c")};
    // Ticks pair with the offered values by position, so both lists need the same length.
    apply_value_choice(f, offered, {true, true, true}, true);
    EXPECT_TRUE(f.active());  // active even with every value ticked
    EXPECT_EQ(f.values->size(), 3u);
    // The new choice replaces the old set; were it added, "a" would still pass.
    apply_value_choice(f, offered, {false, true, false}, false);
    EXPECT_EQ(f.values->size(), 1u);
    EXPECT_FALSE(f.matches(txt("a")));
    EXPECT_TRUE(f.matches(txt("b")));

    // Lists of 0 and 2 values share the lower limit of 84, and four values already go past it to
    // 112.
    EXPECT_EQ(value_list_height(20, true), 300);
    EXPECT_EQ(value_list_height(2, false), 84);
    EXPECT_EQ(value_list_height(4, false), 112);
    EXPECT_EQ(value_list_height(0, false), 84);
}

}  // namespace
}  // namespace helmdeck
