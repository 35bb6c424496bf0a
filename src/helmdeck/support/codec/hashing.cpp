/*
 * Computes SHA-256 and SHA-512 digests as lower-case hex with libsodium, from memory in one call
 * or from a file in pieces. Content hashes are the SHA-256 of a value's canonical JSON text. Every
 * path initialises the library before hashing; a Sha256 object does so in its constructor, then
 * takes updates in order until hex() ends it.
 */
#include "helmdeck/support/codec/hashing.hpp"

#include <fstream>
#include <vector>

#include <sodium.h>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {
namespace {

// Two digits per byte, high half first, so leading zeros stay: byte 10 becomes "0a".
std::string to_hex(const unsigned char* bytes, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return out;
}

// A repeated sodium_init() returns 1, so only a negative result counts as failure.
void ensure_sodium() {
    // sodium_init() is safe to call repeatedly and from several threads.
    if (sodium_init() < 0) throw HelmdeckError("libsodium could not be initialised");
}

}  // namespace

std::string sha256_hex(std::string_view data) {
    ensure_sodium();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return to_hex(out, sizeof out);
}

std::string sha512_hex(std::string_view data) {
    ensure_sodium();
    unsigned char out[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return to_hex(out, sizeof out);
}

std::string sha256_file_hex(const std::filesystem::path& file) {
    Sha256 digest;
    digest.update_file(file);
    return digest.hex();
}

// The header reserves raw bytes instead of naming the libsodium type; this stops the build if the
// state outgrows them.
static_assert(sizeof(crypto_hash_sha256_state) <= 128, "the SHA-256 state fits its buffer");

Sha256::Sha256() {
    ensure_sodium();
    crypto_hash_sha256_init(reinterpret_cast<crypto_hash_sha256_state*>(state_));
}

void Sha256::update(std::string_view data) {
    crypto_hash_sha256_update(reinterpret_cast<crypto_hash_sha256_state*>(state_),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

void Sha256::update_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw IoError("cannot read " + file.string());
    std::vector<char> buf(1 << 16);
    while (in) {
        // The last read usually comes up short and sets the fail bit, so its bytes are hashed
        // before the loop condition is tested again.
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        const auto got = in.gcount();
        if (got > 0) update(std::string_view(buf.data(), static_cast<std::size_t>(got)));
    }
    // Reaching the end sets eof and fail, which is normal; bad alone marks a real read error.
    if (in.bad()) throw IoError("cannot read " + file.string());
}

std::string Sha256::hex() {
    unsigned char out[crypto_hash_sha256_BYTES];
    // Finalising consumes the state, so neither update() nor a second hex() may follow on this
    // object.
    crypto_hash_sha256_final(reinterpret_cast<crypto_hash_sha256_state*>(state_), out);
    return to_hex(out, sizeof out);
}

std::string content_hash(const Json& value) { return sha256_hex(canonical_json(value)); }
std::string content_hash(const OrderedJson& value) { return sha256_hex(canonical_json(value)); }
std::string content_fingerprint(const Json& value) { return content_hash(value).substr(0, 16); }
std::string content_fingerprint(const OrderedJson& value) { return content_hash(value).substr(0, 16); }

}  // namespace helmdeck
