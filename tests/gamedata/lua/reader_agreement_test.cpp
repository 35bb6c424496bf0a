// The reader against the reference reader (the earlier reader, built on
// variant values, kept in this folder as the oracle): on a table of tricky
// inputs and on a generated corpus of varied documents, valid and broken,
// both must give the same values (kinds included, so the key 1 and the key
// "1" differ), the same value count, the same list and id-set views, or the
// same error with the same position.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "helpers/splitmix_rng.hpp"
#include "helmdeck/gamedata/lua_data.hpp"
#include "reference_reader.hpp"

namespace lua = helmdeck::lua;
namespace ref = helmdeck::lua_reference;

namespace {

// Hexadecimal floating-point output keeps the exact bits of a finite double, so two results that
// differ in the last bit give different texts: 0.1 prints as 0x1.999999999999ap-4, and a negative
// zero keeps its sign.
std::string real_text(double d) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", d);
    return buffer;
}

// The set iterates in ascending order, so {3, 1} gives S[1,3,] whatever order the ids were read
// in.
std::string ids_text(const std::set<std::int64_t>& ids) {
    std::string out = "S[";
    for (const auto id : ids) out += std::to_string(id) + ",";
    return out + "]";
}

// A value written out with its kind: n, b0/b1, i<int>, f<hex real>,
// s<bytes>:<text>, t{key=value;...} followed by the list and id-set views.
void describe(const lua::Value& v, std::string& out) {
    switch (v.kind()) {
    case lua::Kind::Nil: out += "n"; return;
    case lua::Kind::Bool: out += v.as_bool() ? "b1" : "b0"; return;
    case lua::Kind::Int: out += "i" + std::to_string(v.as_int()); return;
    case lua::Kind::Float: out += "f" + real_text(v.as_float()); return;
    case lua::Kind::String:
        // The byte count in front keeps a text from imitating the marks around it: the text "a;b"
        // is written s3:a;b and cannot pass for the end of an entry.
        out += "s" + std::to_string(v.as_string().size()) + ":";
        out += v.as_string();
        return;
    case lua::Kind::Table: {
        out += "t{";
        // Entries are written in table order, not sorted, so a difference in the order of keys
        // shows up as well as a difference in values.
        for (const auto& [key, value] : v.as_table().entries()) {
            describe(key, out);
            out += "=";
            describe(value, out);
            out += ";";
        }
        out += "}L[";
        // The list view can reorder and the id-set view can drop entries, so both are derived
        // again for each table, nested ones included, and compared besides the raw entries.
        for (const auto& item : lua::as_list(v)) {
            describe(item, out);
            out += ",";
        }
        out += "]" + ids_text(lua::as_int_set(v));
        return;
    }
    }
}

// Reference keys are a separate variant, while the other reader's keys are plain values that go
// through describe. The prefixes here must therefore match those of describe exactly, or equal
// keys would be reported as different.
void describe_key(const ref::Key& key, std::string& out) {
    if (const auto* s = std::get_if<std::string>(&key)) out += "s" + std::to_string(s->size()) + ":" + *s;
    else if (const auto* i = std::get_if<std::int64_t>(&key)) out += "i" + std::to_string(*i);
    else if (const auto* d = std::get_if<double>(&key)) out += "f" + real_text(*d);
    else out += std::get<bool>(key) ? "b1" : "b0";
}

// Must produce byte for byte the same notation as the overload for lua::Value, since the two texts
// are compared directly. A change to one has to be made in the other and in describe_key.
void describe(const ref::Value& v, std::string& out) {
    if (v.is_nil()) out += "n";
    else if (v.is_bool()) out += v.as_bool() ? "b1" : "b0";
    else if (v.is_int()) out += "i" + std::to_string(v.as_int());
    else if (v.is_float()) out += "f" + real_text(v.as_float());
    else if (v.is_string()) out += "s" + std::to_string(v.as_string().size()) + ":" + v.as_string();
    else {
        out += "t{";
        for (const auto& [key, value] : v.as_table().entries()) {
            describe_key(key, out);
            out += "=";
            describe(value, out);
            out += ";";
        }
        out += "}L[";
        for (const auto& item : ref::as_list(v)) {
            describe(item, out);
            out += ",";
        }
        out += "]" + ids_text(ref::as_int_set(v));
    }
}

// What a reader made of a text: the description of the result or the error.
std::string outcome_of_new(const std::string& text, lua::Limits limits, bool document, std::size_t from) {
    try {
        std::string out;
        if (document) {
            const lua::Document doc = lua::parse_document(text, limits);
            // The count comes first, so readers that build equal values but count them differently
            // still disagree.
            out = "values " + std::to_string(doc.values) + " ";
            for (const auto& [name, value] : doc.globals.entries()) {
                describe(name, out);
                out += "=";
                describe(value, out);
                out += "\n";
            }
        } else {
            describe(lua::parse_value_at(text, from, limits), out);
        }
        return out;
    } catch (const lua::LuaDataError& e) {
        return "error " + e.reason() + " @" + std::to_string(e.offset()) + " line " + std::to_string(e.line());
    }
}

std::string outcome_of_reference(const std::string& text, lua::Limits limits, bool document, std::size_t from) {
    // The two limit types are unrelated, so the fields are copied in declaration order, nodes
    // first and then depth. Both readers must run under the same limits for their errors to be
    // comparable.
    const ref::Limits ref_limits{limits.max_nodes, limits.max_depth};
    try {
        std::string out;
        if (document) {
            const ref::Document doc = ref::parse_document(text, ref_limits);
            out = "values " + std::to_string(doc.values) + " ";
            for (const auto& [name, value] : doc.globals.entries()) {
                describe_key(name, out);
                out += "=";
                describe(value, out);
                out += "\n";
            }
        } else {
            describe(ref::parse_value_at(text, from, ref_limits), out);
        }
        return out;
    } catch (const ref::LuaDataError& e) {
        return "error " + e.reason() + " @" + std::to_string(e.offset()) + " line " + std::to_string(e.line());
    }
}

// A mismatch is recorded without ending the test, so the caller's remaining inputs still run
// unless it checks for failures itself.
void expect_agreement(const std::string& text, lua::Limits limits = {}, bool document = true, std::size_t from = 0) {
    EXPECT_EQ(outcome_of_new(text, limits, document, from), outcome_of_reference(text, limits, document, from))
        << "input: " << text;
}

TEST(LuaReaderAgreement, TrickyInputs) {
    // Many entries sit on a boundary. 9007199254740993 is 2^53 + 1, which a double cannot hold, so
    // it reads as 9007199254740992; 9223372036854775807 rounds up to 2^63 and stays a float, while
    // -9223372036854775808 fits and becomes an integer.
    const std::vector<std::string> values = {
        "9007199254740992", "9007199254740993", "9007199254740995", "123456789012345", "1234567890123456",
        "99999999999999999999", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "00012", "-0", "-0.0", "0.1", "0.30000000000000004", "123456789012345.6", "12345678901234.5",
        "1.5e0", "1e22", "1e23", "1e308", "1e309", "4.9e-324", "2e-324", "5.", ".5", "0.", "3.000000",
        "0.000000000000001", "0.0000000000000001", "1.0000000000000002", "0x7fffffffffffffff", "0x8000000000000000",
        "-0x1", "0x", "1e", "1e+", "12abc", "1.2.3", "- 1", "--[[c]] -2", "{1, 2, [2] = 3, [1] = 4}",
        "{a = 1, ['a'] = 2, [[a]] = 3}", "{[1] = 1, [1.0] = 2, [1.5] = 3, [true] = 4, ['1'] = 5}",
        "'\\0' .. 'x'", "\"\\300\\xff\xc3\"", "'a\\\r\nb'", "[[\r\nx]]", "[==[\n]]]=]]==]", "'\xed\xa0\x80'",
        "{[0] = 'zero', 'one', [-1] = 'minus', [3] = 'three'}", "{n = nil, nil, [2] = nil}",
        // Reals in full precision, past the digits a double holds exactly.
        "0.45236128568649292", "-0.90401336822725986", "12345678901234567.0", "1234567890123456.",
        "00000000000000001.5", "0.00000000000000000000001", "123456789012345678901234567890",
        "1" + std::string(400, '0'), "0." + std::string(400, '0') + "1", "9007199254740993.0",
        "1234567890123456.5e0", "1234567890123456e", "{0.12345678901234567, -0.12345678901234567e1}",
        // Texts: valid UTF-8 past eight ASCII bytes, and broken forms after them.
        "'Zo\xc3\xab \xc8\xa6nya \xf0\x9f\x98\x80 abcdefgh'", "'abcdefgh\xc3'", "'abcdefghij\xf4\x90\x80\x80'",
        "'abcdefgh\xef\xbf\xbd'", "'abcdefgh\xe0\x9f\x80'", "'abcdefgh\xc0\xaf'", "'abcdefg\xed\x9f\xbf\xed\xa0\x80'",
        "\"abcdefgh\\n\xc3\xa9\xc3\"",
    };
    for (const auto& v : values) {
        expect_agreement("x = " + v);
        // The bare form ends after one value and ignores the rest, so it can succeed where the
        // document form fails: "12abc" alone is 12, but in "x = 12abc" the abc starts another
        // assignment that lacks its '='.
        expect_agreement(v, {}, false, 0);
    }
}

using Rng = SplitMixRng;

// Random documents over every token kind the reader knows, with repeated
// keys, comments and white space between the tokens.
class CorpusWriter {
public:
    // The seed fixes the sequence of documents, so a failing round can be run again.
    explicit CorpusWriter(std::uint64_t seed) : rng_{seed} {}

    std::string document() {
        std::string out;
        const std::size_t globals = 1 + rng_.below(4);
        for (std::size_t g = 0; g < globals; ++g) {
            // A name listed twice is drawn twice as often, which makes repeated assignments to one
            // global common and exercises replacing a value in place.
            out += pick({"Wayloft", "WayloftDB", "X", "_G2", "Wayloft"});
            out += gap() + "=" + gap();
            value(out, 0);
            out += rng_.chance(20) ? "\n--[[ between ]]\n" : "\n";
        }
        return out;
    }

private:
    Rng rng_;

    // The list must not be empty. Repeating an item raises its share.
    std::string pick(std::initializer_list<const char*> items) {
        return *(items.begin() + rng_.below(items.size()));
    }

    std::string gap() {
        switch (rng_.below(10)) {
        // The line comment carries its own line feed; without it the comment would swallow the
        // token written next.
        case 0: return " --c\n ";
        case 1: return "--[==[ c ]==]";
        case 2: return "\n\t";
        case 3: return "";
        default: return " ";
        }
    }

    std::string number() {
        switch (rng_.below(12)) {
        case 0: return std::to_string(rng_.below(100000));
        case 1: return "-" + std::to_string(rng_.below(1000));
        case 2: return "0." + std::to_string(rng_.below(100000));
        case 3: return std::to_string(rng_.below(1000)) + "." + std::to_string(rng_.below(100));
        case 4: return std::to_string(rng_.next());  // up to 20 digits
        // The long run of F digits exceeds 64 bits and wraps to all ones, which is -1 as a signed
        // integer.
        case 5: return "0x" + pick({"1F", "ff", "FFFFFFFFFFFFFFFFF", "0"});
        case 6: return pick({"1e3", "1E-2", ".5", "5.", "3.0", "1e999", "-1e999", "1e-999", "2.5e+1"});
        // White space and a comment may stand between the minus and its digits, so this reads as
        // one negative number.
        case 7: return "- --[[c]] " + std::to_string(rng_.below(50));
        case 8: return std::to_string(rng_.below(10)) + "." + std::to_string(rng_.next() % 100000000000000ull);
        default: return std::to_string(rng_.below(100));
        }
    }

    std::string quoted() {
        const char quote = rng_.chance(70) ? '"' : '\'';
        std::string out(1, quote);
        const std::size_t pieces = rng_.below(6);
        for (std::size_t p = 0; p < pieces; ++p) {
            switch (rng_.below(12)) {
            case 0: out += "\\n"; break;
            case 1: out += "\\\\"; break;
            case 2: out += quote == '"' ? "\\\"" : "\\'"; break;
            // Codes run from 0 to 299. Those above 255 wrap modulo 256, so \299 becomes code point
            // 43, a plus sign.
            case 3: out += "\\" + std::to_string(rng_.below(300)); break;
            case 4: out += "\\z"; break;
            case 5: out += "\\\n"; break;
            case 6: out += "\xc3\xa9"; break;
            // Stray, cut-off and surrogate byte sequences force the repair of invalid UTF-8.
            case 7: out += pick({"\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80"}); break;
            case 8: out += quote == '"' ? "'" : "\""; break;
            default: out += pick({"Demo quest", "the old mill", "x", "Zoë", " "}); break;
            }
        }
        return out + quote;
    }

    std::string long_string() {
        const std::string level(rng_.below(3), '=');
        // Some contents close the bracket early at the matching level: at level 0, "a]]b" ends
        // after the a and leaves "b]]" behind. The writer thus produces invalid documents even
        // before mutation.
        return "[" + level + "[" + (rng_.chance(50) ? "\n" : "") + pick({"text", "a]]b", "]=]", "\xff", ""}) + "]" +
               level + "]";
    }

    void value(std::string& out, int depth) {
        // Kinds 6 to 8 are tables. From depth 5 on only kinds 0 to 5 can be drawn, so the
        // recursion through table ends.
        const std::size_t kind = depth > 4 ? rng_.below(6) : rng_.below(9);
        switch (kind) {
        case 0: case 1: out += number(); break;
        case 2: out += quoted(); break;
        case 3: out += rng_.chance(80) ? quoted() : long_string(); break;
        case 4: out += pick({"true", "false", "nil", "..."}); break;
        case 5: out += number(); break;
        default: table(out, depth); break;
        }
    }

    void key(std::string& out) {
        switch (rng_.below(8)) {
        case 0: out += "[" + std::to_string(rng_.below(12)) + "]"; break;
        case 1: out += "[" + pick({"-1", "0", "1.5", "true", "false", "1e3", "0x2"}) + "]"; break;
        case 2: out += "[" + gap() + quoted() + gap() + "]"; break;
        case 3: out += "[" + long_string() + "]"; break;
        // Names such as nilCount and endTime start with a reserved word but are valid, since only
        // the whole word is refused as an entry name.
        default: out += pick({"a", "b", "name", "nilCount", "endTime", "truename", "_x1", "a"}); break;
        }
        out += gap() + "=" + gap();
    }

    void table(std::string& out, int depth) {
        out += "{" + gap();
        const bool large = rng_.chance(10);
        // Normally 0 to 6 entries, but 20 to 59 in a large table, so lookup of repeated keys is
        // tried at both sizes.
        const std::size_t entries = large ? 20 + rng_.below(40) : rng_.below(7);
        const bool ascending = rng_.chance(30);
        for (std::size_t e = 0; e < entries; ++e) {
            if (ascending) {
                // Gives keys 1, 4, 7 and so on: integers in ascending order with gaps, which the
                // list view must gather after the keys within 1..n.
                out += "[" + std::to_string(e * 3 + 1) + "] = ";
            } else if (rng_.chance(55)) {
                // At most 30 different names over as many as 59 entries makes duplicates in large
                // tables likely. When no key is written at all, the value becomes a positional
                // entry.
                if (large && rng_.chance(50)) out += "[\"k" + std::to_string(rng_.below(30)) + "\"] = ";
                else key(out);
            }
            value(out, depth + 1);
            out += gap();
            // A separator is required between entries and optional after the last, so both closing
            // forms occur.
            if (e + 1 < entries || rng_.chance(50)) out += rng_.chance(80) ? "," : ";";
            out += gap();
        }
        out += "}";
    }
};

std::string mutated(std::string text, Rng& rng) {
    static const std::vector<std::string> fragments = {
        "{", "}", "[", "]", "=", ",", "\"", "'", "\\", "--", "-", ".", "...", "0x", "nil", "end", "\n", "\xff", "[[",
    };
    const std::size_t at = rng.below(text.size() + 1);
    switch (rng.below(4)) {
    // The position may equal the size, which is valid for inserting, resizing and erasing but not
    // for indexing; the modulo brings it back in range, and the empty check avoids dividing by
    // zero.
    case 0: if (!text.empty()) text[at % text.size()] = static_cast<char>(rng.below(256)); break;
    case 1: text.insert(at, fragments[rng.below(fragments.size())]); break;
    case 2: text.resize(at); break;
    default: text.erase(at, rng.below(12)); break;
    }
    return text;
}

TEST(LuaReaderAgreement, GeneratedCorpus) {
    CorpusWriter writer(20261226);
    // Mutations draw from their own generator, so changing how texts are broken does not change
    // which documents are written.
    Rng rng{99};
    for (int round = 0; round < 3000; ++round) {
        const std::string text = writer.document();
        expect_agreement(text);
        const std::string broken = mutated(text, rng);
        expect_agreement(broken);
        // Between 1 and 40 nodes and a depth of 0 to 4 are small enough to be hit often, which
        // compares where each reader reports the limit.
        expect_agreement(broken, lua::Limits{1 + rng.below(40), static_cast<int>(rng.below(5))});
        // Starting at a random byte lands inside names, strings and comments; an offset equal to
        // the size tests the empty remainder.
        expect_agreement(text, {}, false, rng.below(text.size() + 1));
        if (HasFailure()) break;  // one input shown is enough
    }
}

}  // namespace
