// The lookup: language order, fallbacks, placeholder filling and the text
// form of each kind of value.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helmdeck/frame/translation.hpp"

namespace helmdeck {
namespace {

using catalogue::CatalogueEntry;

// Small tables for the fallback rules (sorted by key, as the real ones are).
constexpr CatalogueEntry kActive[] = {
    {"a.both", "active both"},
    {"a.twice", "{n} und {n}"},
};
// The wording tells which table answered: a.both stands in both tables, a.only_fallback just in
// this one.
constexpr CatalogueEntry kFallback[] = {
    {"a.both", "fallback both"},
    {"a.only_fallback", "fallback {x}"},
    {"a.twice", "{n} and {n}"},
};

// A key found in neither table comes back unchanged, with or without values. One value serves all
// places of its name: a.twice with n = 2 gives "2 und 2".
TEST(TranslationLookup, TablesFallBackToEnglishThenToTheKey) {
    struct Case {
        const char* key;
        TrArgs args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a.both", {}, "active both"},
        {"a.only_fallback", {}, "fallback {x}"},
        {"a.only_fallback", {{"x", 7}}, "fallback 7"},
        {"a.nowhere", {}, "a.nowhere"},
        {"a.nowhere", {{"x", 7}}, "a.nowhere"},
        {"a.twice", {{"n", 2}}, "2 und 2"},
        {"", {}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(translate(kActive, kFallback, c.key, c.args), c.expected) << c.key;
}

// Runs on the real catalogue, so rewording one of these texts there means changing its rows here.
TEST(TranslationLookup, CatalogueLookupFillsAndKeepsBraces) {
    struct Case {
        const char* lang;
        const char* key;
        TrArgs args;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Unknown keys come back as they are, in every language.
        {"en", "no.such.key", {}, "no.such.key"},
        {"de", "no.such.key", {{"count", 1}}, "no.such.key"},
        {"cs", "home.review.extra", {}, "home.review.extra"},
        // An unknown language looks up English.
        {"xx", "home.review", {{"count", 3}}, "Review 3 New Quests"},
        {"xx", "no.such.key", {}, "no.such.key"},
        // Without values the text is unfilled.
        {"en", "home.review", {}, "Review {count} New Quests"},
        {"de", "home.review", {{"count", 3}}, "3 neue Quests prüfen"},
        {"cs", "home.review", {{"count", 3}}, "Zkontrolovat 3 nových questů"},
        // A value for another name only: unfilled; extra values are ignored.
        {"en", "header.lastcheck", {{"when", "today"}}, "Last check: {stamp}"},
        {"en", "header.lastcheck", {{"stamp", "today"}, {"when", "x"}}, "Last check: today"},
        // One of two values missing: the whole text stays unfilled.
        {"en", "header.sources", {{"usable", 2}}, "Sources: {usable}/{total} usable"},
        {"en", "header.sources", {{"usable", 2}, {"total", 5}}, "Sources: 2/5 usable"},
        // Leading blank kept.
        {"en", "header.sources.unsupported", {{"n", 2}}, " (2 unsupported)"},
        {"cs", "header.sources.unsupported", {{"n", 2}}, " (2 nepodporováno)"},
        // A value that looks like a placeholder is inserted, not filled again.
        {"en", "header.lastcheck", {{"stamp", "{stamp}"}}, "Last check: {stamp}"},
        {"en", "header.lastcheck", {{"stamp", ""}}, "Last check: "},
    };
    for (const auto& c : cases) {
        // A new object per row keeps one row's language out of the next. The constructor accepts
        // an unknown code without an error.
        Translator translator(c.lang);
        EXPECT_EQ(translator.tr(c.key, c.args), c.expected) << c.lang << " " << c.key;
    }
}

// The carrier text ends in its only placeholder, so what follows "Last check: " is the value's
// form alone. Strings appear without quotes, null and booleans as capitalised words, and a
// floating value keeps its decimal part: 3.0 stays "3.0" while 42 has none.
TEST(TranslationLookup, ValuesOfEachKindTakeTheirPlainTextForm) {
    struct Case {
        Json value;
        std::string expected;
    };
    // The unsigned row is the largest 64-bit value. Passing it through a signed integer would turn
    // it into -1, and a double could not hold its last digits.
    const std::vector<Case> cases = {
        {"Elwynn Forest", "Elwynn Forest"},
        {"Čeština ü", "Čeština ü"},
        {42, "42"},
        {-7, "-7"},
        {1234567, "1234567"},
        {std::uint64_t{18446744073709551615ull}, "18446744073709551615"},
        {2.5, "2.5"},
        {3.0, "3.0"},
        {0.1, "0.1"},
        {1e-05, "1e-05"},
        {nullptr, "None"},
        {true, "True"},
        {false, "False"},
    };
    Translator translator;
    for (const auto& c : cases)
        EXPECT_EQ(translator.tr("header.lastcheck", {{"stamp", c.value}}), "Last check: " + c.expected) << c.value.dump();
}

// The return value tells whether the code was known, but an unknown code still changes the
// language: it switches to English and does not keep the one that was active.
TEST(TranslationLookup, LanguageChoice) {
    struct Case {
        const char* code;
        bool known;
        const char* active;
        const char* cancelled;
    };
    const Case cases[] = {
        {"de", true, "de", "Vom Benutzer abgebrochen"},
        {"cs", true, "cs", "Zrušeno uživatelem"},
        {"en", true, "en", "Cancelled by user"},
        {"xx", false, "en", "Cancelled by user"},
        {"", false, "en", "Cancelled by user"},
        {"DE", false, "en", "Cancelled by user"},
    };
    for (const auto& c : cases) {
        // Starts in Czech, because from English a call that did nothing would pass the rows with
        // unknown codes.
        Translator translator("cs");
        EXPECT_EQ(translator.set_language(c.code), c.known) << c.code;
        EXPECT_EQ(translator.language(), c.active) << c.code;
        EXPECT_EQ(translator.current(), c.active) << c.code;
        EXPECT_EQ(translator.tr("status.cancelled"), c.cancelled) << c.code;
    }
    // The constructor follows the same rule as set_language, and without a code it picks English.
    EXPECT_EQ(Translator("xx").language(), "en");
    EXPECT_EQ(Translator().language(), "en");
}

// A count takes its language's form: one rule per language, Czech with three
// forms (1, 2-4, the rest); a text with fewer forms than the rule gives its last.
TEST(TranslationLookup, CountsTakeTheirLanguagesForm) {
    struct Case {
        const char* lang;
        long long n;
        const char* routes;
        const char* records;
    };
    // The Czech rule looks at the whole number, not its last digit, so 22 takes the form of 5 and
    // not that of 2. Nor is the sign dropped: -1 is not treated as 1. In English, 0 takes the
    // plural.
    const Case cases[] = {
        {"en", 0, "0 routes", "0 records"},  {"en", 1, "1 route", "1 record"},
        {"en", 2, "2 routes", "2 records"},  {"de", 1, "1 Route", "1 Datensatz"},
        {"de", 5, "5 Routen", "5 Datensätze"}, {"cs", 1, "1 trasa", "1 záznam"},
        {"cs", 2, "2 trasy", "2 záznamy"},   {"cs", 4, "4 trasy", "4 záznamy"},
        {"cs", 5, "5 tras", "5 záznamů"},    {"cs", 0, "0 tras", "0 záznamů"},
        {"cs", 22, "22 tras", "22 záznamů"}, {"cs", -1, "-1 tras", "-1 záznamů"},
    };
    for (const Case& c : cases) {
        const Translator tr(c.lang);
        // No value is passed beside the count: tr_count chooses the form and fills in the number
        // itself.
        EXPECT_EQ(tr.tr_count("profile.routes", c.n), c.routes) << c.lang << " " << c.n;
        EXPECT_EQ(tr.tr_count("count.records", c.n), c.records) << c.lang << " " << c.n;
    }
    // Forms are numbered from 0 and separated by bars. An index past the end gives the last form,
    // so "a|b" with 2 shows "b". An empty form still holds its place: "a||c" with 1 shows nothing
    // and does not move on to "c".
    const struct {
        const char* text;
        int form;
        const char* shown;
    } forms[] = {
        {"a|b|c", 0, "a"}, {"a|b|c", 2, "c"}, {"a|b", 2, "b"}, {"only", 1, "only"}, {"a||c", 1, ""},
    };
    for (const auto& f : forms) EXPECT_EQ(plural_text(f.text, f.form), f.shown) << f.text << " " << f.form;
    EXPECT_EQ(Translator("en").tr_count("bc.d.sightings", 1), "1 client sighting");
}

// A repeated name is listed once, at its first place, so code that needs all occurrences has to
// search the text for the token itself. Braces that are empty, unclosed or hold a blank give no
// name and raise no error.
TEST(TranslationLookup, PlaceholderNamesInOrderOfAppearance) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"plain", {}},
        {"{a} then {b} then {a}", {"a", "b"}},
        {"{not closed", {}},
        {"{} and {x y}", {}},
        {"{snake_case1}", {"snake_case1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(placeholder_names(c.text), c.names) << c.text;
}

}  // namespace
}  // namespace helmdeck
