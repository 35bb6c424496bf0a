#pragma once
// Ed25519 signatures (RFC 8032, pure Ed25519 without context or prehash)
// over byte strings, with keys and signatures crossing the interface as hex
// text: verification for the program, key derivation and signing for the
// publishing side of the release feed.
//
// Hex text is read in either case; ASCII white space before, after or
// between byte pairs is ignored, inside a pair it makes the text malformed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helmdeck {

// The bytes of hex text under the rule above; nothing when malformed.
std::optional<std::string> decode_hex(std::string_view text);
// Lower-case hex of the bytes.
std::string encode_hex(std::string_view bytes);

namespace ed25519 {

// True only when `signature_hex` (64 bytes, R then S) is a valid signature
// of the payload under `public_key_hex` (32 bytes). Never throws: malformed
// hex, wrong lengths, points off the curve, S not below the group order and
// any internal failure all read as false.
bool verify(std::string_view payload, std::string_view signature_hex, std::string_view public_key_hex) noexcept;

// The public key of a 32-byte seed as 64 lower-case hex digits. ValueError
// "seed must be 32 bytes" for another length, a ValueError for malformed hex.
std::string public_key(std::string_view seed_hex);

// The signature as 128 lower-case hex digits. ValueError "bad key length"
// when the seed or the public key is not 32 bytes, a ValueError for
// malformed hex, and a ValueError when the public key is not the seed's (a
// signature under a mismatched key would verify under neither).
std::string sign(std::string_view payload, std::string_view seed_hex, std::string_view public_key_hex);

}  // namespace ed25519

}  // namespace helmdeck
