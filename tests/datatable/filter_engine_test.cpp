// The column filter engine: one column filter against single values (blanks,
// empty value sets, the numeric operators with open bounds, text matching
// ignoring case and accents), the state over rows (columns AND'ed, the
// global text across neighbouring values, distinct values), and the
// serialised form.

#include <functional>

#include <gtest/gtest.h>

#include "helmdeck/coverage/quest_columns.hpp"
#include "helmdeck/phase2/review_columns.hpp"
#include "helmdeck/datatable/filter_state.hpp"
#include "helmdeck/datatable/text_fold.hpp"

namespace helmdeck {
namespace {

using V = FilterValue;
// Single values are tried against one ColumnFilter first; then FilterRows reads the column values
// out of whole rows and FilterState applies its filters to them. The state is edited in place
// between calls, so later expectations in a test depend on the earlier edits. Integers and doubles
// have separate helpers because a value keeps its own type, although the filters compare them as
// numbers.
V num(std::int64_t i) { return V(i); }
V real(double d) { return V(d); }
V txt(const char* s) { return V(std::string(s)); }

// An empty list still sets the values, to an empty set. That differs from a filter without a set:
// it is active and lets no value through.
ColumnFilter values_filter(std::initializer_list<V> values, bool blanks = false) {
    ColumnFilter f;
    f.values = FilterValueSet(values);
    f.blanks = blanks;
    return f;
}
// A bound given as nullopt is missing, not zero. The operator is plain text, so a case can also
// pass one the engine does not know.
ColumnFilter number_filter(const char* op, std::optional<double> a, std::optional<double> b = std::nullopt,
                           bool blanks = false) {
    ColumnFilter f;
    f.num_op = op;
    f.num_a = a;
    f.num_b = b;
    f.blanks = blanks;
    return f;
}
// The number fields and the value set stay unset, so the text condition is tested by itself.
ColumnFilter text_filter(const char* mode, const char* query, bool blanks = false) {
    ColumnFilter f;
    f.text_mode = mode;
    f.text_query = query;
    f.blanks = blanks;
    return f;
}

// The cases pin down the order of the decisions. A filter with no condition passes everything,
// even with its blanks flag on. Otherwise absent, empty and white-space values pass or fail by
// that flag alone. Under a number filter, text and true/false don't count as numbers: the dash
// fails "gt 10" with blanks off and passes with blanks on. "between" includes its bounds and reads
// a missing one as open, while "eq" and "gt" without a number pass none. An unknown operator lets
// numbers through.
TEST(ColumnFilter, MatchesSingleValues) {
    const struct {
        // Printed on failure, since the loop would otherwise not tell which row broke.
        const char* what;
        ColumnFilter filter;
        // V{} is an absent value, distinct from an empty text, though the blanks flag treats both
        // alike.
        V value;
        bool passes;
    } cases[] = {
        {"inactive passes absent", ColumnFilter{}, V{}, true},
        {"inactive passes text", ColumnFilter{}, txt("x"), true},
        {"blanks flag alone is not active", [] { ColumnFilter f; f.blanks = true; return f; }(), txt("x"), true},
        {"ticked zone passes", values_filter({txt("Elwynn")}), txt("Elwynn"), true},
        {"other zone fails", values_filter({txt("Elwynn")}), txt("Durotar"), false},
        {"values compare case-sensitively", values_filter({txt("Elwynn")}), txt("elwynn"), false},
        {"no zone fails with blanks off", values_filter({txt("Elwynn")}), V{}, false},
        {"white-space text is blank", values_filter({txt("Elwynn")}), txt(" \t"), false},
        {"no zone passes with blanks on", values_filter({txt("Elwynn")}, true), V{}, true},
        {"empty text passes with blanks on", values_filter({txt("Elwynn")}, true), txt(""), true},
        {"empty value set is active", values_filter({}), txt("Elwynn"), false},
        {"empty value set fails numbers", values_filter({}), num(0), false},
        {"5 and 5.0 are one value", values_filter({num(5)}), real(5.0), true},
        {"zero is not blank", values_filter({num(1)}, true), num(0), false},
        {"gt 10: 11 passes", number_filter("gt", 10), num(11), true},
        {"gt 10: 10 fails", number_filter("gt", 10), num(10), false},
        {"gt 10: a dash fails", number_filter("gt", 10), txt("—"), false},
        {"gt 10: a dash passes with blanks", number_filter("gt", 10, std::nullopt, true), txt("—"), true},
        {"gt 10: absent passes with blanks", number_filter("gt", 10, std::nullopt, true), V{}, true},
        {"true/false is not a number", number_filter("gt", 0), V(true), false},
        {"lt 10: 9.5 passes", number_filter("lt", 10), real(9.5), true},
        {"lt 10: 10 fails", number_filter("lt", 10), num(10), false},
        {"eq 3 passes 3.0", number_filter("eq", 3), real(3.0), true},
        {"eq without a value fails every number", number_filter("eq", std::nullopt), num(0), false},
        {"gt without a value fails", number_filter("gt", std::nullopt), num(99), false},
        {"between from 5: 5 passes", number_filter("between", 5), num(5), true},
        {"between from 5: 900 passes", number_filter("between", 5), num(900), true},
        {"between from 5: 4.5 fails", number_filter("between", 5), real(4.5), false},
        {"between up to 20: -3 passes", number_filter("between", std::nullopt, 20), num(-3), true},
        {"between up to 20: 20.5 fails", number_filter("between", std::nullopt, 20), real(20.5), false},
        {"between 1..2 includes 2", number_filter("between", 1, 2), num(2), true},
        {"between without bounds passes numbers", number_filter("between", std::nullopt), num(-1000), true},
        {"between without bounds fails blanks", number_filter("between", std::nullopt), V{}, false},
        {"between without bounds fails texts", number_filter("between", std::nullopt), txt("n/a"), false},
        {"between without bounds, blanks on, text", number_filter("between", std::nullopt, std::nullopt, true), txt("n/a"), true},
        {"unknown operator passes numbers", number_filter("near", 1), num(50), true},
        {"contains ignores accents", text_filter("contains", "cafe"), txt("Café au lait"), true},
        {"contains ignores case", text_filter("contains", "CAFÉ"), txt("un cafe"), true},
        {"exact ignores accents", text_filter("exact", "cafe"), txt("CAFÉ"), true},
        {"exact wants the whole value", text_filter("exact", "cafe"), txt("Café au lait"), false},
        {"exact trims the query", text_filter("exact", "  cafe "), txt("café"), true},
        {"exact does not trim the value", text_filter("exact", "cafe"), txt("café "), false},
        {"contains on a number's text", text_filter("contains", "12"), num(3120), true},
        {"query of blanks is not active", text_filter("exact", "   "), txt("x"), true},
        {"blank value with a query and blanks off", text_filter("contains", "x"), txt(""), false},
        {"ø without accents", text_filter("contains", "ostergaard"), txt("Østergaard"), true},
        {"ł and đ without strokes", text_filter("contains", "lodz dakovo"), txt("Łódź Đakovo"), true},
        {"æ spelled out", text_filter("exact", "aether"), txt("Æther"), true},
        {"ß folds to ss", text_filter("contains", "strasse"), txt("Hauptstraße"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.filter.matches(c.value), c.passes) << c.what;
}

TEST(ColumnFilter, ConditionsCombineAndActiveness) {
    // Every set condition must hold: values and a numeric range together.
    ColumnFilter f = values_filter({num(5), num(50)});
    f.num_op = "gt";
    f.num_a = 10;
    EXPECT_TRUE(f.matches(num(50)));
    EXPECT_FALSE(f.matches(num(5)));
    EXPECT_FALSE(f.matches(num(60)));

    // The mode says how a query would be compared, so without a query there is nothing to filter
    // by.
    ColumnFilter mode_only;
    mode_only.text_mode = "exact";
    EXPECT_FALSE(mode_only.active());
    // Fills the set, operator, query and blanks flag at once, so that clear() has something to
    // reset in each; the number bounds stay unset.
    ColumnFilter exact = text_filter("exact", "x", true);
    exact.num_op = "eq";
    exact.values = FilterValueSet{};
    ASSERT_TRUE(exact.active());
    exact.clear();
    EXPECT_FALSE(exact.active());
    EXPECT_EQ(exact.text_mode, "exact");  // clear keeps the mode
    EXPECT_FALSE(exact.blanks);
    EXPECT_EQ(exact.text_query, "");
}

TEST(ColumnFilter, SerialisedForm) {
    // Added as 9, 10 but written as 10, 9, which is the order of their texts and not of their
    // size. Comparing the whole dump also fixes the order of the keys and the nulls for unset
    // fields.
    const ColumnFilter nine_ten = values_filter({num(9), num(10)}, true);
    const OrderedJson d = nine_ten.to_dict();
    EXPECT_EQ(d.dump(), R"({"values":[10,9],"blanks":true,"num_op":null,"num_a":null,"num_b":null,)"
                        R"("text_mode":"contains","text_query":""})");
    // Reading the written form back must give an equal filter, blanks flag included.
    EXPECT_EQ(ColumnFilter::from_dict(d), nine_ten);

    // The open lower bound has to survive as missing; read back as 0 it would shut out negative
    // numbers.
    const ColumnFilter range = number_filter("between", std::nullopt, 20.5);
    EXPECT_EQ(ColumnFilter::from_dict(range.to_dict()), range);
    const ColumnFilter text = text_filter("exact", "Café");
    EXPECT_EQ(ColumnFilter::from_dict(text.to_dict()), text);

    // Absent keys fall back to the defaults instead of throwing.
    EXPECT_FALSE(ColumnFilter::from_dict(OrderedJson::object()).active());
    // Wrong or null entries are dropped one by one: the text "5" is not taken as a number, and an
    // empty mode becomes "contains".
    const ColumnFilter lenient = ColumnFilter::from_dict(OrderedJson::parse(
        R"({"values":null,"blanks":null,"num_op":null,"num_a":"5","text_mode":"","text_query":null})"));
    EXPECT_FALSE(lenient.active());
    EXPECT_EQ(lenient.text_mode, "contains");
    EXPECT_FALSE(lenient.num_a.has_value());
}

// A quest finder row with the fields the columns read.
RecommendationRow quest(QuestId qid, std::string name, std::string zone, std::optional<std::int64_t> level = {}) {
    // Fields not named here keep their defaults; tests that need more set them on the returned
    // row.
    RecommendationRow r;
    r.qid = qid;
    r.name = std::move(name);
    r.zone = std::move(zone);
    r.quest_level = level;
    return r;
}

// Keeps the rows, their prepared values and the filter state together. The order of the members
// matters: prepared is built from columns and rows, and state from columns, so those two must come
// first.
struct QuestTable {
    ColumnDefs<RecommendationRow> columns = quest_columns();
    std::vector<RecommendationRow> rows;
    FilterRows prepared;
    FilterState state{columns};

    // The rows are moved into the member first, and prepared then reads the member, as the
    // parameter has been emptied by the move.
    explicit QuestTable(std::vector<RecommendationRow> r) : rows(std::move(r)), prepared(columns, rows) {}
    std::vector<QuestId> passing() const {
        std::vector<QuestId> ids;
        // apply() gets the prepared values and the rows they came from; the two have to describe
        // the same list for a verdict to fall on the right row.
        for (const auto& row : state.apply(prepared, rows)) ids.push_back(row.qid);
        return ids;
    }
};

TEST(FilterState, ColumnsAndGlobalText) {
    QuestTable t({quest(10, "Forest Trouble", "Elwynn", 5), quest(11, "Kobold Camp", "Elwynn", 7),
                  quest(12, "Fools Gold", "", 12), quest(99, "Fortune Hunter", "Durotar", 9)});
    // With no filter set, all rows pass and keep their order.
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{10, 11, 12, 99}));

    t.state.get("zone").values = FilterValueSet{txt("Elwynn")};
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{10, 11}));
    // Quest 12 has an empty zone, so it comes back through the flag although the set names just
    // Elwynn.
    t.state.get("zone").blanks = true;
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{10, 11, 12}));
    t.state.get("questLevel").num_op = "gt";
    // Quest 10 has level 5 and drops out; 11 and 12, with levels 7 and 12, satisfy both columns.
    t.state.get("questLevel").num_a = 6;  // columns must all hold
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{11, 12}));
    EXPECT_EQ(t.state.active_columns(), (std::vector<std::string>{"zone", "questLevel"}));
    t.state.clear();
    EXPECT_EQ(t.state.active_count(), 0);

    // The id and the name are neighbours in the haystack.
    t.state.global_text = "10 fo";
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{10}));
    // The global text counts as one active filter besides the columns.
    EXPECT_EQ(t.state.active_count(), 1);
    // "fort" is found in "Fortune Hunter" but not in "Forest" or "Fools". Without the trim the
    // blank after it would prevent the match.
    t.state.global_text = " FORT ";  // trimmed, folded
    EXPECT_EQ(t.passing(), (std::vector<QuestId>{99}));
    // A query of blanks is the same as none, for the rows and for the count.
    t.state.global_text = "   ";
    EXPECT_EQ(t.passing().size(), 4u);
    EXPECT_EQ(t.state.active_count(), 0);
}

TEST(FilterState, QuestColumnsReadDerivedValues) {
    // Both completed and active, to show that completion wins when the two flags are set together.
    RecommendationRow done = quest(1, "A", "Z");
    done.wow_completed = true;
    done.wow_active = true;
    done.in_official = true;
    done.pickup = MapPoint{1, 0.5, 0.5};
    done.turnin = MapPoint{1, 0.4, 0.4};
    // The second reason carries an extra text, "1-10", which does not appear in the column's
    // value; just the codes are joined there.
    done.reasons.add(why::IN_ZONE);
    done.reasons.add(why::IN_OFFICIAL, "1-10");
    RecommendationRow active = quest(2, "B", "Z");
    active.wow_active = true;
    // Has a pickup but no turn-in, so this row must not count as verified.
    active.pickup = MapPoint{1, 0.5, 0.5};
    active.faction = "Horde";
    QuestTable t({done, active, quest(3, "C", "Z")});
    // Finds the column by key, so the checks don't depend on column positions. std::get throws if
    // the value is of another type, so each read also checks that the column gives text.
    const auto value = [&](std::size_t row, const char* key) { return t.prepared.value(row, t.prepared.column_of(key)); };
    EXPECT_EQ(std::get<std::string>(value(0, "completion")), "COMPLETED");
    EXPECT_EQ(std::get<std::string>(value(1, "completion")), "ACTIVE_QUEST");
    EXPECT_EQ(std::get<std::string>(value(2, "completion")), "UNSTARTED");
    EXPECT_EQ(std::get<std::string>(value(0, "verified")), "YES");
    EXPECT_EQ(std::get<std::string>(value(1, "verified")), "NO");  // turn-in missing
    EXPECT_EQ(std::get<std::string>(value(0, "official")), "YES");
    EXPECT_EQ(std::get<std::string>(value(0, "why")), "why.IN_ZONE why.IN_OFFICIAL");
    EXPECT_TRUE(is_blank(value(0, "faction")));
    // A level that was never set has to be absent, not 0, or a number filter would take it for a
    // real level.
    EXPECT_TRUE(is_absent(value(0, "minLevel")));
    EXPECT_EQ(t.state.column("official").caption(txt("YES")), "YES");
    // Adding or removing a quest column changes this number on purpose, so the change gets noticed
    // here.
    EXPECT_EQ(t.columns.size(), 14u);
}

TEST(FilterState, DistinctValues) {
    ColumnDefs<OrderedJson> columns = review_columns();
    // The level is taken as JSON because the rows below mix integers, fractions, texts and null in
    // one column.
    const auto row = [](OrderedJson level, const char* decision) {
        return OrderedJson{{"qid", 1}, {"name", "x"}, {"decision", decision}, {"level", std::move(level)}};
    };
    // Eight rows shrink to four values: 3 and 3.0 are one, null and the empty text count as
    // blanks, and 99 falls to the filter on the decision column. That leaves 1.5, 3, A and b,
    // numbers before texts.
    std::vector<OrderedJson> rows = {row(3, "ACCEPT"),  row("b", "ACCEPT"), row(1.5, "ACCEPT"), row("A", "ACCEPT"),
                                     row(nullptr, "ACCEPT"), row("", "ACCEPT"), row(3.0, "ACCEPT"), row(99, "BLOCK")};
    FilterRows prepared(columns, rows);
    FilterState state(columns);
    state.get("decision").values = FilterValueSet{txt("ACCEPT")};  // another column's filter applies
    state.get("level").values = FilterValueSet{num(3)};            // the column's own filter does not
    state.global_text = "zzz";                                     // nor does the global text
    const DistinctValues d = state.distinct("level", prepared);
    ASSERT_EQ(d.values.size(), 4u);
    // Compared by value, since either the integer 3 or the double 3.0 may stand for the merged
    // pair.
    EXPECT_TRUE(filter_values_equal(d.values[0], real(1.5)));
    EXPECT_TRUE(filter_values_equal(d.values[1], num(3)));
    EXPECT_EQ(std::get<std::string>(d.values[2]), "A");
    EXPECT_EQ(std::get<std::string>(d.values[3]), "b");
    EXPECT_TRUE(d.has_blanks);

    // Case fold alone orders the texts: "É" sorts by its own letter, after "z".
    std::vector<OrderedJson> names = {row(1, "Zeta"), row(1, "éclair"), row(1, "alpha"), row(1, "Beta")};
    FilterRows by_name(columns, names);
    // A new state with no filters, so all four rows contribute.
    const DistinctValues n = FilterState(columns).distinct("decision", by_name);
    std::vector<std::string> order;
    for (const auto& v : n.values) order.push_back(std::get<std::string>(v));
    EXPECT_EQ(order, (std::vector<std::string>{"alpha", "Beta", "Zeta", "éclair"}));
    EXPECT_FALSE(n.has_blanks);
}

TEST(FilterState, SerialisedStateAndErrors) {
    const auto columns = review_columns();
    FilterState state(columns);
    state.get("routed").values = FilterValueSet{txt("YES")};
    state.get("name").text_mode = "exact";  // a mode alone is not written
    state.get("level").num_op = "lt";
    state.get("level").num_a = 30;
    // Just the active columns are written: routed and level, though three were touched. Level
    // comes first although it was set last.
    const OrderedJson d = state.to_dict();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.begin().key(), "level");  // column order
    EXPECT_EQ(d["routed"]["values"], OrderedJson::array({"YES"}));

    FilterState other(columns);
    // Set beforehand to see what loading does to a column that the loaded form does not mention.
    other.get("qid").num_op = "eq";
    other.get("qid").num_a = 7;
    // Loading merges: the columns named are replaced, the others stay, and an unknown key is
    // skipped. Saved filters thus still load when a column no longer exists.
    other.load_dict(OrderedJson{{"level", d["level"]}, {"nosuch", {{"values", {1}}}}});
    EXPECT_EQ(other.active_columns(), (std::vector<std::string>{"qid", "level"}));  // qid kept
    // Null loads nothing and clears nothing.
    other.load_dict(OrderedJson(nullptr));
    EXPECT_EQ(other.active_columns().size(), 2u);

    // Asking for an unknown column directly is an error, unlike the unknown key in a loaded form.
    EXPECT_THROW(state.get("nosuch"), std::out_of_range);
    // Has the first two columns and no rows, so the exception comes from comparing the columns and
    // not from reading a row.
    FilterRows narrower(ColumnDefs<OrderedJson>(columns.begin(), columns.begin() + 2), std::vector<OrderedJson>{});
    EXPECT_THROW(state.apply(narrower), std::invalid_argument);  // lacks the active "level" column
    // Columns are looked up by key, so two with the same key are refused at construction.
    ColumnDefs<OrderedJson> twice = {columns[0], columns[0]};
    EXPECT_THROW(FilterState{twice}, std::invalid_argument);
}

TEST(TextFold, ThreeRulesStayApart) {
    // For matching, accents and case both go, so the two spellings meet.
    EXPECT_EQ(textfold::fold_match("Café"), textfold::fold_match("CAFE"));
    EXPECT_EQ(textfold::fold_match("ﬁle"), "file");  // compatibility decomposition
    EXPECT_EQ(textfold::fold_match("Žluťoučký kůň"), "zlutoucky kun");
    EXPECT_EQ(textfold::fold_case("Café"), "café");  // case only keeps the accent
    // Folding case is more than lowering letters: "ß" becomes "ss", which makes the two spellings
    // equal.
    EXPECT_EQ(textfold::fold_case("STRASSE"), textfold::fold_case("straße"));
    // The case rule keeps the stroke, whereas a text filter finds "ostergaard" in "Østergaard".
    // Using one rule for both would change either the sorting or the matching.
    EXPECT_EQ(textfold::fold_case("Øre"), "øre");
}

}  // namespace
}  // namespace helmdeck
