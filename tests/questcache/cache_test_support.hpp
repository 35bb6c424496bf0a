/*
 * Starts helper programs as child processes and assembles raw cache records in memory. TestQuest
 * and TestObjective hold the values a test cares about; quest_bytes lays them out as a payload,
 * and wdb_file puts id and length before each payload and joins them into a file image. Integers
 * pass through put32, low byte first. Counts can be set apart from the data that follows them,
 * which allows a test to build broken records.
 */
#pragma once
// Helpers of the quest cache tests: the fixturegen and scan_cache programs,
// and quest payloads built byte by byte from the cache layout (independently
// of the fixture generator).

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace cachetest {

inline helmdeck::ProcessResult run_bin(const std::string& program, const std::vector<std::string>& args,
                                       const std::map<std::string, std::string>& env = {}) {
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = bin_program(program);
    request.args = args;
    request.env_set = env;
    request.timeout = std::chrono::milliseconds(120000);
    return runner.run(request);
}

// Runs fixturegen and fails the test when it does not succeed.
inline std::string fixturegen(const std::vector<std::string>& args) {
    const auto result = run_bin("fixturegen", args);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void; the output is
    // returned even after a failure.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
}

// ---- payload bytes ------------------------------------------------------------

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    // Grows the string with zeros when the field lies beyond its end, which is what lets append32
    // write at size().
    if (s.size() < at + 4) s.resize(at + 4, '\0');
    // Low byte first: build 70450, or 0x11332, becomes 32 13 01 00.
    for (int i = 0; i < 4; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void append32(std::string& s, std::uint32_t v) { put32(s, s.size(), v); }

struct TestObjective {
    std::int32_t type = 0;
    std::int32_t target = 0;
    std::int32_t amount = 1;
    std::int32_t visuals = 0;
    std::string text;
};

struct TestQuest {
    std::int32_t quest_level = 10;
    std::int32_t required_level = 8;
    std::int32_t zone = 40;
    std::int32_t next = 0;
    std::uint64_t races = 0;
    std::int32_t spells = 0;
    std::int32_t objective_count = -1;  // -1: objectives.size()
    std::vector<TestObjective> objectives;
    std::string prefix;  // conditional bytes before the text lengths
    std::array<std::string, 9> texts = {"Demo Title", "Do the demo thing.", "A demo description."};
};

inline std::string length_block(const std::array<std::string, 9>& texts) {
    static const int widths[9] = {9, 12, 12, 9, 10, 8, 10, 8, 11};
    std::string block(12, '\0');
    // The nine lengths are packed back to back, highest bit first, with no alignment: 89 bits in
    // all, leaving the last 7 of the 96 at zero. The 10 characters of Demo Title in 9 bits are
    // 000001010, so the first byte is 0x05 and the ninth bit opens the second byte. A length too
    // large for its width loses its upper bits.
    int bit = 0;
    for (int t = 0; t < 9; ++t)
        for (int b = widths[t] - 1; b >= 0; --b, ++bit)
            if ((texts[static_cast<std::size_t>(t)].size() >> b) & 1)
                block[static_cast<std::size_t>(bit / 8)] |= static_cast<char>(1 << (7 - bit % 8));
    return block;
}

inline std::string quest_bytes(const TestQuest& q) {
    std::string p(488, '\x5A');
    put32(p, 8, static_cast<std::uint32_t>(q.quest_level));
    put32(p, 16, static_cast<std::uint32_t>(q.required_level));
    put32(p, 24, static_cast<std::uint32_t>(q.zone));
    put32(p, 36, static_cast<std::uint32_t>(q.next));
    put32(p, 64, static_cast<std::uint32_t>(q.spells));
    put32(p, 436, static_cast<std::uint32_t>(q.objective_count >= 0 ? q.objective_count
                                                                      : static_cast<std::int32_t>(q.objectives.size())));
    put32(p, 440, static_cast<std::uint32_t>(q.races));
    put32(p, 444, static_cast<std::uint32_t>(q.races >> 32));
    // Entries of 12 bytes follow a count of 1 to 100; a count outside that range is written
    // without them, so a test can ask for an absurd number cheaply.
    if (q.spells > 0 && q.spells <= 100) p.append(12 * static_cast<std::size_t>(q.spells), '\x33');
    for (const TestObjective& o : q.objectives) {
        std::string obj(41, '\x44');
        put32(obj, 4, static_cast<std::uint32_t>(o.type));
        put32(obj, 9, static_cast<std::uint32_t>(o.target));
        put32(obj, 13, static_cast<std::uint32_t>(o.amount));
        put32(obj, 33, static_cast<std::uint32_t>(o.visuals));
        if (o.visuals > 0) obj.append(4 * static_cast<std::size_t>(o.visuals), '\x55');
        // One length byte, so a text may have at most 255 characters; 256 would be stored as 0. A
        // filler byte stands between it and the text.
        obj.push_back(static_cast<char>(o.text.size()));
        obj.push_back('\x66');
        p += obj + o.text;
    }
    p += q.prefix + length_block(q.texts);
    for (const std::string& t : q.texts) p += t;
    return p;
}

// A whole WDB file: header (magic, build, 16 filler bytes) and records.
inline std::string wdb_file(const std::string& magic, std::uint32_t build,
                            const std::vector<std::pair<std::uint32_t, std::string>>& records) {
    std::string f = magic;
    append32(f, build);
    f.append(16, '\x01');
    for (const auto& [id, payload] : records) {
        append32(f, id);
        append32(f, static_cast<std::uint32_t>(payload.size()));
        f += payload;
    }
    return f;
}

inline std::string creature_bytes(const std::string& name) {
    std::string p(15, '\x07');
    put32(p, 4, static_cast<std::uint32_t>(name.size() + 1));
    return p + name + std::string(1, '\0');
}

// No length is stored for a game object; the name ends at its zero byte.
inline std::string gameobject_bytes(const std::string& name) { return std::string(8, '\x07') + name + std::string(1, '\0'); }

}  // namespace cachetest
