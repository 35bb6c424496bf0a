/*
 * The integer readers and slice check their range with fits before touching a byte, so callers can
 * pass offsets and sizes straight from a file and get a CascError when they point outside it. The
 * other functions turn keys and single bytes into text for messages, and hex text into keys.
 */
#include "helmdeck/archive/casc_bytes.hpp"

#include <cstdio>

namespace helmdeck::casc {

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that c >> 4 is 0 to 15 for bytes from 0x80 up too; a signed char could index
    // before the table.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string from_hex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw CascError("odd-length hex key " + std::string(hex));
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
        if (hi < 0 || lo < 0) throw CascError("not a hex key: " + std::string(hex));
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::uint64_t read_be(std::string_view data, std::size_t offset, int width, const char* what) {
    if (!fits(offset, static_cast<std::uint64_t>(width), data.size()))
        throw CascError(std::string(what) + " runs past the end");
    std::uint64_t value = 0;
    // Bytes 01 02 03 give 0x010203 = 66051; the cast keeps bytes from 0x80 up from being
    // sign-extended over the higher bits.
    for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
    return value;
}

std::uint64_t read_le(std::string_view data, std::size_t offset, int width, const char* what) {
    if (!fits(offset, static_cast<std::uint64_t>(width), data.size()))
        throw CascError(std::string(what) + " runs past the end");
    std::uint64_t value = 0;
    // Walks from the last byte down, so 01 02 03 gives 0x030201 = 197121.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
    return value;
}

std::string_view slice(std::string_view data, std::uint64_t offset, std::uint64_t size, const char* what) {
    if (!fits(offset, size, data.size())) throw CascError(std::string(what) + " runs past the end");
    return data.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

std::string byte_text(unsigned char byte) {
    // Backslash and quote are printable, so they are tested before the printable range; a quote
    // switches to double quotes and needs no escape.
    if (byte == '\\') return "b'\\\\'";
    if (byte == '\'') return "b\"'\"";
    if (byte >= 0x20 && byte < 0x7F) return std::string("b'") + static_cast<char>(byte) + "'";
    if (byte == '\t') return "b'\\t'";
    if (byte == '\n') return "b'\\n'";
    if (byte == '\r') return "b'\\r'";
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02x", byte);
    return std::string("b'") + buf + "'";
}

}  // namespace helmdeck::casc
