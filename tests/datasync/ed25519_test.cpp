#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "helmdeck/datasync/ed25519.hpp"
#include "helmdeck/platform/process.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::decode_hex;
using helmdeck::encode_hex;
namespace ed = helmdeck::ed25519;

namespace {

struct Vector {
    const char* seed;
    const char* public_key;
    const char* message_hex;
    const char* signature;
};

// RFC 8032 section 7.1.
const Vector RFC8032[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

std::string bytes(const char* hex) { return *decode_hex(hex); }

std::string flip_bit(std::string hex, std::size_t bit) {
    std::string raw = *decode_hex(hex);
    raw[bit / 8] = static_cast<char>(raw[bit / 8] ^ (1 << (bit % 8)));
    return encode_hex(raw);
}

// S + L, still 32 bytes: the same point equation, but S is not reduced.
std::string add_group_order(const std::string& signature_hex) {
    static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                        0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    std::string raw = *decode_hex(signature_hex);
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<unsigned char>(raw[32 + i]) + L[i] + carry;
        raw[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    EXPECT_EQ(carry, 0u);
    return encode_hex(raw);
}

helmdeck::ProcessResult openssl(std::vector<std::string> args) {
    helmdeck::SystemProcessRunner runner;
    helmdeck::ProcessRequest request;
    request.program = "/usr/bin/openssl";
    request.args = std::move(args);
    request.timeout = std::chrono::seconds(60);
    return runner.run(request);
}

}  // namespace

TEST(Ed25519, Rfc8032VectorsVerifyAndAreReproduced) {
    for (const auto& v : RFC8032) {
        const std::string message = bytes(v.message_hex);
        EXPECT_EQ(ed::public_key(v.seed), v.public_key);
        EXPECT_EQ(ed::sign(message, v.seed, v.public_key), v.signature);
        EXPECT_TRUE(ed::verify(message, v.signature, v.public_key));
    }
}

TEST(Ed25519, AnyFlippedBitFails) {
    const auto& v = RFC8032[2];
    const std::string message = bytes(v.message_hex);
    for (std::size_t bit = 0; bit < 16; ++bit) EXPECT_FALSE(ed::verify(*decode_hex(flip_bit(v.message_hex, bit)), v.signature, v.public_key));
    for (std::size_t bit = 0; bit < 512; bit += 7) EXPECT_FALSE(ed::verify(message, flip_bit(v.signature, bit), v.public_key)) << bit;
    for (std::size_t bit = 0; bit < 256; bit += 5) EXPECT_FALSE(ed::verify(message, v.signature, flip_bit(v.public_key, bit))) << bit;
    EXPECT_FALSE(ed::verify(message, add_group_order(v.signature), v.public_key));
}

TEST(Ed25519, HexIsReadInEitherCaseWithBlanksBetweenPairs) {
    const auto& v = RFC8032[1];
    std::string upper = v.signature;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(ed::verify("\x72", upper, v.public_key));
    const std::string spaced = std::string(" \n") + std::string(v.signature).substr(0, 64) + " \t " +
                               std::string(v.signature).substr(64) + "\r\n";
    EXPECT_TRUE(ed::verify("\x72", spaced, v.public_key));
    // A blank inside a pair, an odd count, 126 or 130 digits: all false.
    std::string split_pair = v.signature;
    split_pair.insert(1, " ");
    EXPECT_FALSE(ed::verify("\x72", split_pair, v.public_key));
    EXPECT_FALSE(ed::verify("\x72", std::string(v.signature).substr(0, 126), v.public_key));
    EXPECT_FALSE(ed::verify("\x72", std::string(v.signature) + "00", v.public_key));
    EXPECT_FALSE(ed::verify("\x72", std::string(v.signature) + "0", v.public_key));
    EXPECT_FALSE(ed::verify("\x72", v.signature, std::string(v.public_key).substr(0, 62)));
    EXPECT_FALSE(ed::verify("\x72", v.signature, std::string(64, 'z')));
    EXPECT_FALSE(ed::verify("\x72", "", v.public_key));
    EXPECT_EQ(decode_hex(" 0aFf "), std::string("\x0a\xff", 2));
    EXPECT_FALSE(decode_hex("0g").has_value());
    EXPECT_EQ(encode_hex(std::string("\x00\xab", 2)), "00ab");
}

TEST(Ed25519, KeysOffTheCurveOrOfSmallOrderAreRefused) {
    const auto& v = RFC8032[0];
    // y = 2 gives no point on the curve; the identity point has order 1.
    std::string off_curve(64, '0');
    off_curve[0] = '2';
    EXPECT_FALSE(ed::verify("", v.signature, off_curve));
    std::string identity(64, '0');
    identity[1] = '1';
    EXPECT_FALSE(ed::verify("", v.signature, identity));
    EXPECT_FALSE(ed::verify("", std::string(128, '0'), identity));
}

TEST(Ed25519, SigningRefusesBadSeedsAndMismatchedKeys) {
    const auto& a = RFC8032[0];
    const auto& b = RFC8032[1];
    const auto message_of = [](const std::exception& e) { return std::string(e.what()); };
    try {
        ed::public_key("00");
        FAIL() << "short seed accepted";
    } catch (const helmdeck::ValueError& e) {
        EXPECT_EQ(message_of(e), "seed must be 32 bytes");
    }
    EXPECT_THROW(ed::public_key("xyz"), helmdeck::ValueError);
    try {
        ed::sign("m", a.seed, std::string(a.public_key) + "00");
        FAIL() << "long key accepted";
    } catch (const helmdeck::ValueError& e) {
        EXPECT_EQ(message_of(e), "bad key length");
    }
    EXPECT_THROW(ed::sign("m", "0011", a.public_key), helmdeck::ValueError);
    EXPECT_THROW(ed::sign("m", a.seed, "not hex"), helmdeck::ValueError);
    EXPECT_THROW(ed::sign("m", a.seed, b.public_key), helmdeck::ValueError);
    // An empty payload signs and verifies.
    EXPECT_TRUE(ed::verify("", ed::sign("", b.seed, b.public_key), b.public_key));
}

TEST(Ed25519, InteroperatesWithOpenssl) {
    ScratchDir dir;
    const auto key = dir / "key.pem";
    const auto pub = dir / "pub.pem";
    ASSERT_TRUE(openssl({"genpkey", "-algorithm", "ed25519", "-out", key.string()}).ok());
    ASSERT_TRUE(openssl({"pkey", "-in", key.string(), "-pubout", "-out", pub.string()}).ok());
    const auto der_private = openssl({"pkey", "-in", key.string(), "-outform", "DER"});
    const auto der_public = openssl({"pkey", "-in", key.string(), "-pubout", "-outform", "DER"});
    ASSERT_TRUE(der_private.ok() && der_public.ok());
    // Both DER forms end with the raw 32 bytes: the seed and the public key.
    ASSERT_GE(der_private.out.size(), 32u);
    const std::string seed = encode_hex(der_private.out.substr(der_private.out.size() - 32));
    const std::string public_key = encode_hex(der_public.out.substr(der_public.out.size() - 32));
    EXPECT_EQ(ed::public_key(seed), public_key);

    const std::string payload = "{\"dbVersion\":\"2026.10.18-1\",\"kind\":\"\xC5\xBE\"}";
    const auto message = dir.write("message.bin", payload);
    const auto theirs = dir / "theirs.sig";
    ASSERT_TRUE(openssl({"pkeyutl", "-sign", "-inkey", key.string(), "-rawin", "-in", message.string(), "-out", theirs.string()}).ok());
    const std::string their_signature = encode_hex(helmdeck::read_file(theirs));
    EXPECT_TRUE(ed::verify(payload, their_signature, public_key));
    EXPECT_EQ(ed::sign(payload, seed, public_key), their_signature);  // Ed25519 is deterministic

    const auto ours = dir.write("ours.sig", *decode_hex(ed::sign(payload + "!", seed, public_key)));
    const auto changed = dir.write("changed.bin", payload + "!");
    EXPECT_TRUE(openssl({"pkeyutl", "-verify", "-pubin", "-inkey", pub.string(), "-rawin", "-in", changed.string(),
                         "-sigfile", ours.string()}).ok());
    EXPECT_FALSE(openssl({"pkeyutl", "-verify", "-pubin", "-inkey", pub.string(), "-rawin", "-in", message.string(),
                          "-sigfile", ours.string()}).ok());
}
