// The QuestieDB reader under the sanitizers on mutated rows: unclosed
// quotes and braces, huge numbers, cut and spliced text. It must never
// crash, read out of bounds or overflow; what it returns is not checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/splitmix_rng.hpp"
#include "helmdeck/verification/evidence/questie_reader.hpp"

namespace helmdeck {
namespace {

// Both declarations apply to the same rows, so one text exercises the quest and the entity reader.
// Row 43 puts integers beyond 64 bits into plain, list and zone id positions, and 1e999 is too
// large for a double.
const char* const kSeed =
    "QuestieDB.questKeys = { ['name'] = 1, ['startedBy'] = 2, ['finishedBy'] = 3, ['requiredLevel'] = 4,\n"
    " ['questLevel'] = 5, ['objectives'] = 6, ['triggerEnd'] = 7, ['preQuestSingle'] = 8, ['spawns'] = 9 }\n"
    "QuestieDB.npcKeys = { ['name'] = 1, ['spawns'] = 9 }\n"
    "[42] = {\"A \\\"q\\\" name\",{{100},{200},{300}},{{110}},5,7,{{{5000,2}},{{6000}},{{7000}}},{\"t\",{[12]={{50.5,60},{-1,-1}}}},{11},{[1]={{1,2}}}},\n"
    "[43] = {\"B\",nil,nil,99999999999999999999,-99999999999999999999,nil,nil,{99999999999999999999},{[99999999999999999999]={{1e999,2}}}},\n";

// Kinds are mismatched on purpose: name is asked for as a list of integers, and questLevel is not
// declared in npcKeys.
void read_all(const std::string& text) {
    (void)parse_questie_full(text);
    (void)parse_questie_spawns(text, "npcKeys",
                               {{"spawns", EntityFieldKind::spawns}, {"name", EntityFieldKind::ints},
                                {"questLevel", EntityFieldKind::integer}});
    // Each cell goes to every value reader whatever its form, so the readers also meet text that a
    // row parse would not hand them.
    for (const auto cell : questie::_split_top(text)) {
        (void)questie::_spawns(cell);
        (void)questie::_entity_group(cell);
        (void)questie::_objective_lists(cell);
        (void)questie::_lua_ints(cell);
        (void)questie::_lua_string(cell);
    }
}

TEST(QuestieReaderFuzz, MutatedRowsNeverCrash) {
    const std::string seed = kSeed;
    const std::string pieces[] = {"\"", "'", "{", "}", "[", "]", ",", "\\", "=", "-", ".", "\n",
                                  "99999999999999999999", "{[7]={{", "{{1..2,.}}", "nil"};
    // The fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
    SplitMixRng rng{39};
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng.next() % 8);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = text.empty() ? 0 : rng.next() % text.size();
            switch (rng.next() % 4) {
                case 0: text.insert(at, pieces[rng.next() % std::size(pieces)]); break;
                case 1: text.erase(at, 1 + rng.next() % 6); break;
                case 2: text = text.substr(0, at); break;
                default: text[at == text.size() ? 0 : at] = static_cast<char>(rng.next() % 256); break;
            }
            // Starting again from the seed keeps the text non-empty, which the modulo by its size
            // and the byte overwrite rely on.
            if (text.empty()) text = seed;
        }
        read_all(text);
    }
}

TEST(QuestieReaderFuzz, HostileShapesStayBounded) {
    std::string nested = "QuestieDB.npcKeys = { ['spawns'] = 1 }\n[1] = {{";
    // Every piece opens a brace and holds one quote, so the pieces fall alternately outside and
    // inside a string.
    for (int i = 0; i < 20000; ++i) nested += "[1]={\"";
    nested += "}},\n";
    read_all(nested);
    // With 100000 brackets that never close, a reader that recursed once per bracket would need a
    // very deep stack.
    std::string braces(100000, '{');
    read_all("QuestieDB.questKeys = " + braces);
    read_all(std::string(100000, '['));
}

}  // namespace
}  // namespace helmdeck
