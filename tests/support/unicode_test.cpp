/*
 * Pins the Unicode helpers and the byte-wise ASCII helpers to fixed UTF-8 examples. The Unicode
 * tests cover case folding, mark stripping, normal forms, character classes and splitting on white
 * space. The ASCII tests show the opposite contract, where bytes outside ASCII pass through
 * unchanged.
 */
#include <gtest/gtest.h>

#include "helmdeck/support/text/unicode.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace u = helmdeck::unicode;

TEST(Unicode, FoldingAndNormalisation) {
    // Every input goes through three functions, and match shows folding and mark stripping
    // together. "ﬁnal Ⅻ" folds to "final ⅻ", strips to "final XII" and matches as "final xii".
    // Stripping alone keeps the ß, since that is a letter without a mark.
    struct Case {
        const char* in;
        const char* folded;
        const char* no_marks;
        const char* match;
    } cases[] = {
        {"Straße", "strasse", "Straße", "strasse"},
        {"Žluťoučký KŮŇ", "žluťoučký kůň", "Zlutoucky KUN", "zlutoucky kun"},
        {"ﬁnal Ⅻ", "final ⅻ", "final XII", "final xii"},
        {"Ελληνικά", "ελληνικά", "Ελληνικα", "ελληνικα"},
        {"plain", "plain", "plain", "plain"},
        {"bad\xff", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD", "bad\xEF\xBF\xBD"},
    };
    // A byte that is not valid UTF-8 comes out of all three as U+FFFD instead of raising an error.
    for (const auto& c : cases) {
        EXPECT_EQ(u::casefold(c.in), c.folded) << c.in;
        EXPECT_EQ(u::strip_marks(c.in), c.no_marks) << c.in;
        EXPECT_EQ(u::fold_for_match(c.in), c.match) << c.in;
    }
    // The escaped form is a plain e followed by the combining acute U+0301; nfc joins the two and
    // nfd splits them.
    EXPECT_EQ(u::nfc("e\xCC\x81"), "é");
    EXPECT_EQ(u::nfd("é"), "e\xCC\x81");
    EXPECT_EQ(u::nfkc("ﬁ²"), "fi2");
    EXPECT_EQ(u::lower("ÄBC"), "äbc");
    EXPECT_EQ(u::upper("äbc"), "ÄBC");
}

TEST(Unicode, CategoriesAndWhiteSpace) {
    // U+0378 is unassigned, which has a category of its own, Cn, rather than being an error.
    const std::pair<char32_t, const char*> categories[] = {
        {U'A', "Lu"}, {U'ž', "Ll"}, {U'7', "Nd"}, {0x0301, "Mn"}, {U' ', "Zs"}, {0x00A0, "Zs"}, {U'—', "Pd"}, {0x0378, "Cn"},
    };
    for (const auto& [cp, cat] : categories) EXPECT_EQ(u::category(cp), cat) << static_cast<int>(cp);
    for (char32_t cp : {U' ', U'\t', U'\n', U'\r', char32_t{0x0B}, char32_t{0x0C}, char32_t{0x1C}, char32_t{0x1F},
                        char32_t{0x85}, char32_t{0xA0}, char32_t{0x2003}, char32_t{0x2028}, char32_t{0x3000}})
        EXPECT_TRUE(u::is_space(cp)) << static_cast<int>(cp);
    // The zero-width space and the byte order mark are not white space, so splitting on white
    // space does not cut there.
    for (char32_t cp : {U'a', char32_t{0x200B}, char32_t{0xFEFF}, U'_'}) EXPECT_FALSE(u::is_space(cp)) << static_cast<int>(cp);
    EXPECT_TRUE(u::is_alpha(U'ř'));
    EXPECT_FALSE(u::is_alpha(U'5'));
    EXPECT_TRUE(u::is_decimal(0x0663));  // Arabic-Indic three
    // A superscript two is no letter, yet it counts as alphanumeric.
    EXPECT_TRUE(u::is_alnum(U'²'));
    EXPECT_TRUE(u::is_mark(0x030C));
    EXPECT_EQ(u::combining_class(0x0301), 230);

    EXPECT_EQ(u::trim("\u3000 \t Elwynn Forest\u00a0\n"), "Elwynn Forest");
    EXPECT_EQ(u::trim(" \n "), "");
    EXPECT_EQ(u::split_white("  a\u2003bb\t\nc  "), (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_TRUE(u::split_white(" \t").empty());
}

// ASCII case mapping touches the 52 ASCII letters only: accented letters and
// the bytes of multi-byte sequences stay as they are.
TEST(Utf8, AsciiCaseLeavesEverythingElseAlone) {
    namespace utf8 = helmdeck::utf8;
    // The signs @ [ ` { sit directly beside the letter ranges in ASCII, so a range check that is
    // off by one would change them.
    EXPECT_EQ(utf8::ascii_lower("WowClassic.EXE @[`{ Žluť"), "wowclassic.exe @[`{ Žluť");
    EXPECT_EQ(utf8::ascii_upper("npc: straße, é"), "NPC: STRAßE, é");
    // The explicit length keeps the zero byte and the Z after it; without it the string would end
    // at the zero.
    const std::string bytes("\xC3\xA9\xC3\x89\x00Z", 6);
    EXPECT_EQ(utf8::ascii_lower(bytes), std::string("\xC3\xA9\xC3\x89\x00z", 6));
}

// Trimming drops the six ASCII blanks at both ends only; other white space
// (no-break space) and inner blanks stay.
TEST(Utf8, AsciiTrimDropsTheSixAsciiBlanksAtTheEnds) {
    namespace utf8 = helmdeck::utf8;
    EXPECT_EQ(utf8::ascii_trim(" \t\n\v\f\r a  b \r\n"), "a  b");
    EXPECT_EQ(utf8::ascii_trim("\xC2\xA0" "x "), "\xC2\xA0" "x");
    EXPECT_EQ(utf8::ascii_trim(" \t "), "");
    EXPECT_EQ(utf8::ascii_trim(""), "");
    EXPECT_EQ(utf8::ascii_trim("1.4.2"), "1.4.2");
}
