/*
 * Checks the base85 codec in both directions: fixed vectors, refused texts, and random bytes of 0
 * to 39 bytes in length. Decoding reports a refusal as nullopt, which differs from the empty
 * string that valid input may give.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "helmdeck/support/codec/base85.hpp"

namespace b85 = helmdeck::base85;

// Vectors produced by an independent RFC 1924 encoder.
TEST(Base85, KnownVectorsEncodeAndDecode) {
    // Bytes that contain NUL are built with an explicit length, since a plain literal would end at
    // the first one.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {std::string(1, '\0'), "00"},
        {std::string(4, '\0'), "00000"},
        {"\xff", "{{"},
        {"\xff\xff\xff\xff", "|NsC0"},
        {"hello", "Xk~0{Zv"},
        {"Man is", "O<`^zX>$"},
        {std::string("\x00\x01\x02\x03\x04\x05\x06", 7), "009C61O)~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(b85::encode(c.bytes), c.text) << c.text;
        EXPECT_EQ(b85::decode(c.text), std::optional<std::string>(c.bytes)) << c.text;
    }
}

TEST(Base85, RefusesForeignCharactersAndGroupsAbove32Bits) {
    for (const std::string bad : {"|NsC1", "~~~~~", "~", "ab\"cd", "00 00", "abc\\d", "Xk~0{Z\x80"})
        EXPECT_EQ(b85::decode(bad), std::nullopt) << bad;
    // A lone final character carries no byte.
    EXPECT_EQ(b85::decode("a"), std::optional<std::string>(""));
    // The full group gives four zero bytes and the lone "a" after it adds nothing.
    EXPECT_EQ(b85::decode("00000a"), std::optional<std::string>(std::string(4, '\0')));
}

TEST(Base85, RandomBytesRoundTripAtEveryTailLength) {
    std::mt19937 gen(7);
    for (std::size_t size = 0; size < 40; ++size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(gen() & 0xFF);
        const std::string text = b85::encode(bytes);
        // Seven bytes, for example, give 7 / 4 * 5 = 5 characters for the full group and 3 + 1 = 4
        // for the tail, 9 in all.
        EXPECT_EQ(text.size(), size / 4 * 5 + (size % 4 ? size % 4 + 1 : 0));
        EXPECT_EQ(b85::decode(text), std::optional<std::string>(bytes));
    }
}
