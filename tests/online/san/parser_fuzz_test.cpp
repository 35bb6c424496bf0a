// Every provider parser over mutated fixtures, built with AddressSanitizer
// and UndefinedBehaviorSanitizer: cut braces, open quotes, 30-digit numbers,
// bad UTF-8, cut files and deep nesting must give records or the parser's
// own refusal, never a crash, an overflow or a read past the text.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/online/parsers/provider_parsers.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

class Mutator {
public:
    explicit Mutator(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

    std::string mutate(std::string text) {
        const int edits = 1 + static_cast<int>(below(4));
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = below(text.size());
            switch (below(8)) {
                case 0: {  // drop a brace
                    const auto brace = text.find_first_of("{}", at);
                    if (brace != std::string::npos) text.erase(brace, 1);
                    break;
                }
                case 1: text.insert(at, 1, '"'); break;   // open a quote
                case 2: text.insert(at, 1, '\''); break;
                case 3: {  // a 30-digit number in place of a digit run
                    const auto digit = text.find_first_of("0123456789", at);
                    if (digit != std::string::npos) text.insert(digit, "987654321098765432109876543210");
                    break;
                }
                case 4: text.insert(at, "\xFF\xC3\x28\xE2\x82"); break;  // bad UTF-8
                case 5: text.resize(at); break;                          // cut the file
                case 6: text.insert(at, text.substr(below(text.size()), below(64))); break;
                case 7: text[at] = "[]{}=,\\\n-."[below(11)]; break;
            }
        }
        return text;
    }

private:
    std::uint64_t state_;
};

std::vector<std::string> fixture_texts() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(HELMDECK_FIXTURES_DIR) + "/online"))
        out.push_back(helmdeck::read_file(entry.path()));
    std::sort(out.begin(), out.end());
    return out;
}

// Every parser once over the text; the two refusing parsers may refuse.
void parse_all(const std::string& text) {
    try {
        helmdeck::parse_questiedb_quest(text);
    } catch (const helmdeck::ValueError&) {
    }
    try {
        helmdeck::parse_everythingquests({{"available", text}, {"turnin", text}});
    } catch (const helmdeck::ValueError&) {
    }
    const auto generic = helmdeck::parse_generic_records(text);
    for (const auto& [qid, record] : generic) {
        EXPECT_GE(qid, 0);
        EXPECT_FALSE(record.empty());
        EXPECT_NE(text.find("[" + std::to_string(qid) + "]"), std::string::npos) << qid;
    }
    for (const auto& [qid, record] : helmdeck::parse_marker_records(text)) {
        EXPECT_NE(text.find("[" + std::to_string(qid) + "]"), std::string::npos) << qid;
        EXPECT_GE(record.waypoint.x, 0);
    }
    for (const auto& [qid, record] : helmdeck::parse_wowforever_builds(text)) {
        EXPECT_NE(text.find("id = " + std::to_string(qid)), std::string::npos) << qid;
        EXPECT_FALSE(record.name.empty());
    }
}

}  // namespace

TEST(ProviderParserFuzz, MutatedFixturesNeverCrash) {
    const auto texts = fixture_texts();
    ASSERT_FALSE(texts.empty());
    Mutator mutator(20261226);
    for (const auto& text : texts) {
        for (int round = 0; round < 300; ++round) {
            std::string mutated = mutator.mutate(text);
            // Mutations pile up now and then, so damage compounds.
            if (round % 3 == 0) mutated = mutator.mutate(mutated);
            parse_all(mutated);
        }
        // Every prefix of the file: cut anywhere.
        for (std::size_t cut = 0; cut <= text.size(); cut += 7) parse_all(text.substr(0, cut));
    }
}

TEST(ProviderParserFuzz, HostileShapes) {
    const std::string deep_open(200000, '{');
    std::string nested;
    for (int i = 0; i < 20000; ++i) nested += "[" + std::to_string(i) + "]={a=" + std::to_string(i) + ",";
    for (int i = 0; i < 20000; ++i) nested += "}";
    const std::vector<std::string> shapes = {
        "",
        deep_open,
        std::string(100000, '}'),
        std::string(50000, '"'),
        std::string(50000, '['),
        nested,
        "[99999999999999999999999999999] = { a = 1 }",
        "[1] = { a = -99999999999999999999 }",
        "QuestieDB.questKeys = {" + std::string(100000, '{'),
        "QuestieDB.questKeys = { ['name'] = 99999999999999999999999 }\n[1] = {\"x\"}",
        "EQ.turnin = { [1] = { [2] = { [3] = {1} } } }",
        "[1] = {mapID=1,x=" + std::string(5000, '.') + ",y=1,}",
        "{ id = 1, title = \"" + std::string(10000, '\\'),
    };
    for (const auto& shape : shapes) parse_all(shape);
    // The deep nest reads every level as a record holding the fields below it.
    const auto records = helmdeck::parse_generic_records(nested);
    ASSERT_EQ(records.size(), 20000u);
    EXPECT_EQ(std::get<std::int64_t>(records.at(0).at("a")), 19999);  // the last occurrence wins
    EXPECT_EQ(std::get<std::int64_t>(records.at(19999).at("a")), 19999);
}
