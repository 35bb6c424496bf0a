// Mutated and hostile inputs for the Lua data reader, run against the
// sanitized core: any crash, sanitizer report or exception other than
// LuaDataError fails.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helmdeck/gamedata/lua_data.hpp"

using namespace helmdeck::lua;

namespace {

// Starting points for mutation, covering nested tables, the key forms, number notations, long
// brackets, comments, escapes and bytes that are not UTF-8. A seed may itself be refused by the
// reader, since a LuaDataError counts as a pass.
const std::vector<std::string> SEEDS = {
    "WayloftDB = {\n  [\"chars\"] = {\n    [\"Ayla-Realm\"] = { level = 12, race = \"NightElf\", done = {[176] = true, [860] = true} },\n  },\n  version = 3,\n}\n",
    "X = { 1, 2.5, -0x1F, 1e3, .5, 'a\\65\\n', [[long\n]], [==[x]]y]==], true, false, nil, ... ; {a={b={c={}}}} }\n",
    "-- header comment\n--[[ block\n comment ]] T = {[1] = \"a\", [-2] = 'b', [true] = 3, [2.5] = {}, nilCount = 1, endTime = 2}\n",
    "S = \"\\195\\169 \\xZZ \\\\ \\\" \\' \\\n end\" U = '\xc3\xa9\xff\xfe'",
};

// Fragments spliced into inputs: the reader's special characters and the
// starts of every token kind.
const std::vector<std::string> FRAGMENTS = {
    "{", "}", "[", "]", "[[", "]]", "[=[", "]=]", "=", ",", ";", "\"", "'", "\\", "--", "--[[", "-", ".", "...",
    "0x", "0xFFFFFFFFFFFFFFFFFFFF", "1e99999", "1e-99999", "99999999999999999999999", "nil", "true", "false",
    "nilValue", "end", "\n", "\xff", "\xc3", "\x00", "{{{{{{{{", "}}}}", "a = ", "[\"k\"] = ", "\\300",
};

// Runs one input through both entry points. Each has its own try block, so a refusal by
// parse_document does not skip parse_value. ADD_FAILURE does not end the test, so the remaining
// inputs still run.
void expect_only_lua_errors(const std::string& text, std::size_t max_nodes = DEFAULT_MAX_NODES) {
    try {
        const auto doc = parse_document(text, Limits{max_nodes, DEFAULT_MAX_DEPTH});
        (void)to_json(doc.globals).dump();  // every read text must be valid UTF-8 for the JSON form
    } catch (const LuaDataError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception " << e.what() << " for input of " << text.size() << " bytes";
    }
    try {
        (void)parse_value(text, Limits{max_nodes, DEFAULT_MAX_DEPTH});
    } catch (const LuaDataError&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception from parse_value: " << e.what();
    }
}

// Applies one to four random edits in sequence, each working on the result of the one before.
std::string mutate(std::string text, std::mt19937& rng) {
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int s = 0; s < steps; ++s) {
        // The position may equal the text's length, which is valid for inserting, cutting and
        // erasing. The edits that index a byte wrap it instead: at position 10 of a 10-byte text
        // they change byte 0.
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        switch (rng() % 6) {
        case 0:  // flip a byte
            if (!text.empty()) text[at % text.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:  // splice a fragment
            text.insert(at, FRAGMENTS[rng() % FRAGMENTS.size()]);
            break;
        case 2:  // cut the tail
            text.resize(at);
            break;
        case 3:  // drop a span
            // Removes up to 15 bytes; erase stops at the end of the text, and a count of zero
            // changes nothing.
            text.erase(at, rng() % 16);
            break;
        case 4:  // repeat a span
            // Repeats 1 to 32 bytes, fewer near the end. substr makes a copy first, so the text is
            // not inserted into itself while it is being read.
            if (at < text.size()) text.insert(at, text.substr(at, 1 + rng() % 32));
            break;
        default:  // swap a byte for an ASCII character
            // Gives the codes 32 to 126, the printable ASCII range.
            if (!text.empty()) text[at % text.size()] = static_cast<char>(32 + rng() % 95);
            break;
        }
    }
    return text;
}

TEST(LuaFuzz, MutatedDocumentsRaiseOnlyLuaDataError) {
    // The fixed seed makes a failing round repeatable, as long as the number and order of rng
    // calls stay the same.
    std::mt19937 rng(20261221);
    for (const auto& seed : SEEDS) expect_only_lua_errors(seed);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = mutate(SEEDS[static_cast<std::size_t>(round) % SEEDS.size()], rng);
        // A limit of 1 to 64 nodes makes the reader give up at varying points inside the text; the
        // second call reads the same text with the default limit.
        expect_only_lua_errors(text, 1 + rng() % 64);
        expect_only_lua_errors(text);
    }
}

TEST(LuaFuzz, RandomBytes) {
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        std::string text(rng() % 64, '\0');
        // The prefix below puts these 0 to 63 random bytes where a value is expected.
        for (auto& c : text) c = static_cast<char>(rng() % 256);
        expect_only_lua_errors("x = " + text);
    }
}

TEST(LuaFuzz, HostileShapes) {
    // Long runs of one character, aimed at recursion per nesting level, at scans for a closing
    // bracket or quote that never comes, and at number conversion with huge digit strings.
    const std::vector<std::string> inputs = {
        "x = " + std::string(200000, '{'),
        "x = " + std::string(200000, '-'),
        "x = {" + std::string(100000, '[') ,
        "x = \"" + std::string(100000, '\\'),
        "x = [" + std::string(100000, '=') + "[",
        "--[" + std::string(100000, '=') + "[ unclosed",
        "x = " + std::string(100000, '9') + "." + std::string(100000, '9') + "e" + std::string(1000, '9'),
        "x = -" + std::string(50000, ' ') + "--\n",
    };
    for (const auto& text : inputs) expect_only_lua_errors(text);
}

TEST(LuaFuzz, NodeLimitStopsAHugeTable) {
    std::string text = "x = {";
    text.reserve(DEFAULT_MAX_NODES * 2 + 16);
    for (std::size_t i = 0; i < DEFAULT_MAX_NODES; ++i) text += "1,";
    text += "}";
    try {
        parse(text);
        FAIL() << "the table plus its values exceed the node limit";
    } catch (const LuaDataError& e) {
        EXPECT_EQ(e.reason(), "lua data exceeds node limit");
        // The table is one node, so the last of its values is the one that exceeds the limit. The
        // text ends in "1,}", which puts that value three bytes from the end: with three values
        // the text is 12 bytes long and the last 1 is at offset 9.
        EXPECT_EQ(e.offset(), text.size() - 3);
    }
}

}  // namespace
