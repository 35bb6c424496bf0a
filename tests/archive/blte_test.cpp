/*
 * Checks the decoder of BLTE blocks, in which stored bytes are kept as plain, zlib or nested
 * chunks. Blocks come from the fixture writer or are put together by hand where a test needs an
 * exact or broken header. Round trips cover the chunk modes, and the other tests pin the error
 * texts, the cap on decoded output and the bound on nesting. A last test covers the hex and byte
 * notation, which the error messages also use.
 */
#include <gtest/gtest.h>

#include "casc/casc_writer.hpp"
#include "helmdeck/archive/blte.hpp"
#include "helmdeck/archive/casc_bytes.hpp"
#include "helmdeck/support/codec/zlib_codec.hpp"
#include "helpers/casc_support.hpp"

using fixturegen::casc::Blte;
using fixturegen::casc::blte_encode;
using helmdeck::CascError;
using helmdeck::decode_blte;

namespace {

// The default limits apply unless a test passes its own.
std::string error_of(const std::string& block, helmdeck::BlteLimits limits = {}) {
    return casc_error_of([&] { decode_blte(block, limits); });
}

}  // namespace

// Every chunk mode gives back the stored bytes, including empty content and
// content that does not split evenly into the three chunks.
TEST(Blte, EveryChunkModeRoundTrips) {
    // The longest text has 70004 bytes, which leaves 2 over when split by three; the empty one and
    // the single byte cannot fill three chunks.
    const std::string texts[] = {"", "x", "Wayloft archive storage", std::string(70000, 'q') + "tail"};
    for (Blte mode : {Blte::single_plain, Blte::single_zlib, Blte::chunked, Blte::nested}) {
        for (const std::string& text : texts) {
            EXPECT_EQ(decode_blte(blte_encode(text, mode)), text)
                << fixturegen::casc::blte_name(mode) << " size " << text.size();
        }
    }
}

TEST(Blte, HeaderSizeZeroDecodesTheSingleChunkByItsMode) {
    // Four zero bytes of header size mean that no chunk table follows, and the next byte is the
    // mode of the only chunk. The zeros are built as a counted string because a C string literal
    // would end at the first of them.
    const std::string n = std::string("BLTE") + std::string(4, '\0') + "Nplain bytes";
    EXPECT_EQ(decode_blte(n), "plain bytes");
    const std::string z = std::string("BLTE") + std::string(4, '\0') + "Z" + helmdeck::zlib_compress("inflated");
    EXPECT_EQ(decode_blte(z), "inflated");
}

TEST(Blte, RefusalsNameWhatFailed) {
    // The chunked form has a chunk table, so a cut at the last byte hits chunk data and a cut at
    // byte 20 hits the table.
    const std::string ok = blte_encode("abcdef", Blte::chunked);
    struct Case {
        const char* name;
        std::string block;
        std::string error;
    } cases[] = {
        {"encrypted chunk", blte_encode("secret", Blte::encrypted), "unsupported BLTE chunk mode b'E'"},
        {"unknown single mode", std::string("BLTE") + std::string(4, '\0') + "Q..", "unsupported BLTE chunk mode b'Q'"},
        {"mode byte zero", std::string("BLTE") + std::string(4, '\0') + std::string(1, '\0'),
         "unsupported BLTE chunk mode b'\\x00'"},
        {"wrong magic", "BLTX" + ok.substr(4), "not a BLTE block"},
        {"too short for a magic", "BLT", "not a BLTE block"},
        {"no chunk at all", std::string("BLTE") + std::string(4, '\0'), "empty BLTE chunk"},
        {"header size cut", "BLTE\x00\x00", "BLTE header runs past the end"},
        {"chunk data cut short", ok.substr(0, ok.size() - 1), "BLTE chunk runs past the end"},
        {"table cut short", ok.substr(0, 20), "BLTE chunk table runs past the end"},
        {"zlib stream broken", std::string("BLTE") + std::string(4, '\0') + "Znot zlib", "BLTE zlib chunk does not decompress"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.block), c.error) << c.name;
}

// A small zlib chunk that inflates past the cap is refused instead of
// filling memory.
TEST(Blte, OutputIsCapped) {
    // A mebibyte of zeros compresses to about a kilobyte, so the size of the input gives no
    // warning of what comes out.
    const std::string bomb = std::string("BLTE") + std::string(4, '\0') + "Z" + helmdeck::zlib_compress(std::string(1 << 20, '\0'));
    helmdeck::BlteLimits limits;
    limits.max_output = 4096;
    EXPECT_EQ(error_of(bomb, limits), "BLTE block decodes to more than 4096 bytes");
    // Split into three, no chunk reaches 4096 bytes alone; it is their sum that passes the cap.
    const std::string plain = blte_encode(std::string(5000, 'p'), Blte::chunked);
    EXPECT_EQ(error_of(plain, limits), "BLTE block decodes to more than 4096 bytes");
    // The cap is inclusive: output of exactly that size is accepted.
    limits.max_output = 1 << 20;
    EXPECT_EQ(decode_blte(bomb, limits).size(), std::size_t{1} << 20);
    // The budget of a zlib chunk is what the chunks before it left.
    const std::string chunks = blte_encode(std::string(3000, 'z'), Blte::chunked);
    // At 2999 the first two chunks of 1000 leave 999 bytes for a third that needs 1000, one too
    // few.
    for (const auto& [cap, ok] : {std::pair{3000u, true}, std::pair{2999u, false}}) {
        limits.max_output = cap;
        if (ok) EXPECT_EQ(decode_blte(chunks, limits), std::string(3000, 'z'));
        else EXPECT_EQ(error_of(chunks, limits), "BLTE block decodes to more than 2999 bytes");
    }
}

TEST(Blte, NestingIsBounded) {
    std::string block = blte_encode("core", Blte::single_plain);
    // Each round wraps the whole block as the single chunk of a new one, with mode F for nested
    // content. Twelve layers must be refused and three, below, accepted; the exact bound between
    // them is not fixed here.
    for (int depth = 0; depth < 12; ++depth) block = std::string("BLTE") + std::string(4, '\0') + "F" + block;
    EXPECT_EQ(error_of(block), "BLTE blocks nested too deeply");
    std::string shallow = blte_encode("core", Blte::single_plain);
    for (int depth = 0; depth < 3; ++depth) shallow = std::string("BLTE") + std::string(4, '\0') + "F" + shallow;
    EXPECT_EQ(decode_blte(shallow), "core");
}

// Printable bytes stand for themselves, a backslash is doubled and others become \x with two
// lower-case digits. Hex is read in either case and written in lower case; an odd length or a
// character that is no hex digit is refused.
TEST(CascBytes, ByteTextNotation) {
    EXPECT_EQ(helmdeck::casc::byte_text('E'), "b'E'");
    EXPECT_EQ(helmdeck::casc::byte_text(0x01), "b'\\x01'");
    EXPECT_EQ(helmdeck::casc::byte_text(0xFF), "b'\\xff'");
    EXPECT_EQ(helmdeck::casc::byte_text('\\'), "b'\\\\'");
    EXPECT_EQ(helmdeck::casc::to_hex(helmdeck::casc::from_hex("00Ab9f")), "00ab9f");
    EXPECT_THROW(helmdeck::casc::from_hex("abc"), CascError);
    EXPECT_THROW(helmdeck::casc::from_hex("zz"), CascError);
}
