// The in-memory side of the data table: sort order over mixed columns,
// identities, the case-only search haystack.

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "helmdeck/datatable/stepwise_sort.hpp"
#include "helmdeck/datatable/table_rows.hpp"

namespace helmdeck {
namespace {

// Fills order with 0..n-1, lets sort_rows rearrange those positions in place, then reads the
// labels through them. The rows themselves stay put, so a label tells which row landed where.
std::vector<std::string> sorted_labels(const std::vector<TableRow>& rows, bool reversed) {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    sort_rows(rows, order, "v", reversed);
    std::vector<std::string> labels;
    for (std::size_t i : order) labels.push_back(rows[i].values["label"].get<std::string>());
    return labels;
}

// A discarded v means the row gets no "v" key at all. That differs from row("null", nullptr),
// which stores the key with a null in it.
TableRow row(const char* label, OrderedJson v) {
    TableRow r(OrderedJson{{"label", label}});
    if (!v.is_discarded()) r.values["v"] = std::move(v);
    return r;
}

TEST(TableSort, MixedColumnOrder) {
    const std::vector<TableRow> rows = {row("3", 3), row("b", "b"), row("absent", OrderedJson(OrderedJson::value_t::discarded)),
                                        row("1.5", 1.5), row("A", "A")};
    EXPECT_EQ(sorted_labels(rows, false), (std::vector<std::string>{"1.5", "3", "A", "b", "absent"}));
    EXPECT_EQ(sorted_labels(rows, true), (std::vector<std::string>{"absent", "b", "A", "3", "1.5"}));
}

TEST(TableSort, EqualKeysKeepTheirOrderBothWays) {
    // The keys form three tied groups: zero and f (0), t1 and t2 (1), x1 and X2 ("x"). Reversing
    // swaps the groups but not their members, so t1 precedes t2 both ways and the reversed result
    // is not a mirror image.
    const std::vector<TableRow> rows = {row("t1", true), row("x1", "x"), row("zero", 0), row("null", nullptr),
                                        row("X2", "X"), row("t2", 1), row("f", false)};
    // true/false count as 1/0; "x" and "X" fold alike; null counts as absent.
    EXPECT_EQ(sorted_labels(rows, false), (std::vector<std::string>{"zero", "f", "t1", "t2", "x1", "X2", "null"}));
    EXPECT_EQ(sorted_labels(rows, true), (std::vector<std::string>{"null", "x1", "X2", "t1", "t2", "zero", "f"}));
}

// Many rows with many equal keys, sorted a slice at a time and in one go,
// against the order written out plainly: by value, ties in the order the
// positions came in (absent values last; reversed, the other way round).
TEST(TableSort, StepwiseMatchesThePlainOrderAtAnyBudget) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1023}, std::size_t{1025},
                                std::size_t{5000}}) {
        std::vector<TableRow> rows;
        for (std::size_t i = 0; i < n; ++i) {
            TableRow r(OrderedJson{{"label", std::to_string(i)}});
            // Every 13th row lacks the key; the others get a value from 0 to 96, such as 62 for
            // row 1. At 5000 rows each value is shared by dozens of rows, which makes the tie rule
            // matter.
            if (i % 13 != 0) r.values["v"] = static_cast<int>((i * 7919) % 97);
            rows.push_back(std::move(r));
        }
        std::vector<std::size_t> given(n);
        // This visits each position once because 4099 shares no factor with the sizes used; with n
        // = 1023 it goes 0, 7, 14. A size that did share one would repeat some positions and drop
        // others.
        for (std::size_t i = 0; i < n; ++i) given[i] = (i * 4099) % n;  // a shuffled start order
        for (const bool reversed : {false, true}) {
            std::vector<std::size_t> plain = given;
            // Tuples compare left to right: absence, value, then place in the given order.
            // Reversed, the first two are flipped but seen is not, so ties still keep their
            // incoming order. A value of 62 ranks as (false, 62, seen) forwards and (true, -62,
            // seen) reversed.
            const auto rank = [&](std::size_t p) {
                const std::size_t seen = static_cast<std::size_t>(std::find(given.begin(), given.end(), p) - given.begin());
                // Must use the same rule as the loop that fills the rows, or the lookup below
                // would read a value that is not there.
                const bool absent = p % 13 == 0;
                const int value = absent ? 0 : rows[p].values["v"].get<int>();
                return reversed ? std::make_tuple(!absent, -value, seen) : std::make_tuple(absent, value, seen);
            };
            // Ranks are worked out once per position because rank searches given from the start;
            // doing that inside the comparison would repeat the search many times over.
            std::vector<std::tuple<bool, int, std::size_t>> ranks(n);
            for (std::size_t p = 0; p < n; ++p) ranks[p] = rank(p);
            // seen differs for each position, so no two ranks are equal and the unstable std::sort
            // has just one possible result.
            std::sort(plain.begin(), plain.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
            // For n = 0 the last budget is 0 as well, so step must report an empty sort as done or
            // the loop below would not end.
            for (const std::size_t budget : {std::size_t{1}, std::size_t{700}, n}) {
                StepwiseSort sort(rows, given, "v", reversed);
                // Counts the calls that returned false; the finishing call is left out. More than
                // 1 therefore means at least three calls.
                int steps = 0;
                while (!sort.step(budget)) ++steps;
                EXPECT_EQ(sort.take(), plain) << "n " << n << " budget " << budget << " reversed " << reversed;
                if (budget == 1 && n > 1) EXPECT_GT(steps, 1);
            }
            std::vector<std::size_t> once = given;
            sort_rows(rows, once, "v", reversed);
            EXPECT_EQ(once, plain) << "n " << n;
        }
    }
}

TEST(TableRows, IdentityAndCells) {
    // qid is tried first and id second, with 0, an empty string and null all passed over. {"qid":
    // 0, "id": "x"} gives "x", and null with 0 leaves no identity.
    const struct {
        OrderedJson values;
        std::optional<std::string> identity;
    } cases[] = {
        {{{"qid", 42}, {"id", "x"}}, "42"},
        {{{"qid", 0}, {"id", "x"}}, "x"},
        {{{"qid", ""}, {"id", 7}}, "7"},
        {{{"qid", nullptr}, {"id", 0}}, std::nullopt},
        {{{"name", "no ids"}}, std::nullopt},
        {{{"qid", 2.5}}, "2.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(table_row_identity(TableRow(c.values)), c.identity) << c.values.dump();

    // The number type shows in the text: integer 10 has no point, while 2.0 keeps its decimal. A
    // null cell and a missing one both read as empty text.
    TableRow r(OrderedJson{{"n", 10}, {"r", 2.0}, {"s", "Ab"}, {"nested", {{"k", 1}}}, {"z", nullptr}});
    EXPECT_EQ(table_cell_text(r, "n"), "10");
    EXPECT_EQ(table_cell_text(r, "r"), "2.0");
    EXPECT_EQ(table_cell_text(r, "nested"), "{'k': 1}");
    EXPECT_EQ(table_cell_text(r, "z"), "");
    EXPECT_EQ(table_cell_text(r, "missing"), "");
}

TEST(TableSearch, CaseFoldedHaystackInFieldOrder) {
    std::vector<TableRow> rows = {TableRow(OrderedJson{{"qid", 10}, {"name", "Forest Trouble"}, {"own", "KEEP"}}),
                                  TableRow(OrderedJson{{"qid", 11}, {"name", "Café Noir"}})};
    EXPECT_EQ(table_haystack(rows[0]), "10 forest trouble keep");
    std::vector<std::string> hay;
    for (const auto& r : rows) hay.push_back(table_haystack(r));
    // The query runs across the end of qid into name, so it matches because the values are joined
    // by one blank in field order.
    EXPECT_EQ(search_rows(hay, "10 fo"), (std::vector<std::size_t>{0}));
    EXPECT_EQ(search_rows(hay, "keep"), (std::vector<std::size_t>{0}));  // page fields take part
    EXPECT_EQ(search_rows(hay, "café"), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(search_rows(hay, "cafe").empty());  // the table's search keeps accents
    EXPECT_EQ(search_rows(hay, "").size(), 2u);
}

}  // namespace
}  // namespace helmdeck
