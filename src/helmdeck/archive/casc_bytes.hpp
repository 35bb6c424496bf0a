#pragma once
// The error kind of the archive storage reader and the byte-level helpers it
// reads its structures with. Every read is checked against the bytes that
// exist, so a truncated or crafted file gives a CascError, never a read past
// the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

// Every refusal of the archive storage reader, the BLP decoder and the map
// extraction; the message says what failed.
HELMDECK_ERROR_TYPE(CascError, HelmdeckError);

namespace casc {

// Lower-case hexadecimal of the bytes.
std::string to_hex(std::string_view bytes);

// The bytes of a hexadecimal text; throws CascError on an odd length or a
// character that is not a hex digit.
std::string from_hex(std::string_view hex);

// True when [offset, offset + size) lies inside a buffer of `length` bytes,
// computed without overflow.
constexpr bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t length) {
    return offset <= length && size <= length - offset;
}

// Big- and little-endian unsigned integers of `width` bytes (1 to 8) at
// `offset`; throws CascError("<what> runs past the end") when the bytes are
// not all there.
std::uint64_t read_be(std::string_view data, std::size_t offset, int width, const char* what);
std::uint64_t read_le(std::string_view data, std::size_t offset, int width, const char* what);

inline std::uint32_t be32(std::string_view d, std::size_t at, const char* what) {
    return static_cast<std::uint32_t>(read_be(d, at, 4, what));
}
inline std::uint32_t le32(std::string_view d, std::size_t at, const char* what) {
    return static_cast<std::uint32_t>(read_le(d, at, 4, what));
}

// `size` bytes at `offset`, checked as read_be is.
std::string_view slice(std::string_view data, std::uint64_t offset, std::uint64_t size, const char* what);

// The byte in byte-text notation: b'E', b'\x00', b'\\'.
std::string byte_text(unsigned char byte);

}  // namespace casc
}  // namespace helmdeck
