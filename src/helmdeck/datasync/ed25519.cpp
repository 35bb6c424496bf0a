/*
 * Signs and verifies byte strings with libsodium, converting keys and signatures between hex text
 * and raw bytes at the edges. Each operation makes sure the library is initialised before calling
 * its signature functions. Verification turns every failure into false, while key derivation and
 * signing throw, so their callers learn the cause.
 */
#include "helmdeck/datasync/ed25519.hpp"

#include <sodium.h>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Returns -1 for a character that is no hex digit, which decode_hex() tests for; 'b' gives 1 + 10
// = 11.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// sodium_init() returns 0 the first time, 1 when already initialised and -1 on failure, so the
// test is for a non-negative result.
bool sodium_ready() { return sodium_init() >= 0; }  // safe to call repeatedly, from any thread

std::string decoded_or_throw(std::string_view hex) {
    auto bytes = decode_hex(hex);
    if (!bytes) throw ValueError("bad hex text");
    return std::move(*bytes);
}

}  // namespace

// White space is skipped only where a pair may start: "0a fF" gives the bytes 0x0A and 0xFF, while
// "0 a" fails because the blank is read as a low digit. Empty text gives an empty string, not a
// failure.
std::optional<std::string> decode_hex(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            ++i;
            continue;
        }
        // A single digit left at the end has no partner.
        if (i + 1 >= text.size()) return std::nullopt;
        const int hi = hex_value(text[i]);
        const int lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>((hi << 4) | lo));
        i += 2;
    }
    return out;
}

std::string encode_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Read as unsigned so that the shift gives an index from 0 to 15; a negative char would index
    // before the table. The byte 0xA9 gives 'a' (10) and then '9'.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

bool ed25519::verify(std::string_view payload, std::string_view signature_hex, std::string_view public_key_hex) noexcept {
    try {
        if (!sodium_ready()) return false;
        const auto signature = decode_hex(signature_hex);
        const auto key = decode_hex(public_key_hex);
        // libsodium takes the signature and key as bare pointers without lengths, so a short one
        // must be refused before the call.
        if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
            return false;
        // libsodium refuses S >= L, encodings that are no curve point and
        // keys or R of small order before it checks [S]B = R + [k]A.
        return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                           reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                           reinterpret_cast<const unsigned char*>(key->data())) == 0;
    } catch (...) {
        // The function is noexcept, so an exception let through, such as a failed allocation while
        // decoding, would end the program.
        return false;
    }
}

std::string ed25519::public_key(std::string_view seed_hex) {
    const std::string seed = decoded_or_throw(seed_hex);
    if (seed.size() != crypto_sign_SEEDBYTES) throw ValueError("seed must be 32 bytes");
    if (!sodium_ready()) throw HelmdeckError("libsodium could not be initialised");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
    sodium_memzero(sk, sizeof sk);
    return encode_hex(std::string_view(reinterpret_cast<const char*>(pk), sizeof pk));
}

// The key pair is derived again from the seed, and the given public key serves only for
// comparison.
std::string ed25519::sign(std::string_view payload, std::string_view seed_hex, std::string_view public_key_hex) {
    std::string seed = decoded_or_throw(seed_hex);
    const std::string given_pk = decoded_or_throw(public_key_hex);
    if (seed.size() != crypto_sign_SEEDBYTES || given_pk.size() != crypto_sign_PUBLICKEYBYTES)
        throw ValueError("bad key length");
    if (!sodium_ready()) throw HelmdeckError("libsodium could not be initialised");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pk, sk, reinterpret_cast<const unsigned char*>(seed.data()));
    // Signing needs only the expanded secret key from here on, so the seed is wiped before either
    // exit below.
    sodium_memzero(seed.data(), seed.size());
    if (sodium_memcmp(pk, given_pk.data(), sizeof pk) != 0) {
        // The throw skips the wipe at the end, so this path needs its own.
        sodium_memzero(sk, sizeof sk);
        throw ValueError("public key does not belong to the seed");
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), sk);
    sodium_memzero(sk, sizeof sk);
    return encode_hex(std::string_view(reinterpret_cast<const char*>(signature), sizeof signature));
}

}  // namespace helmdeck
