/*
 * Reads Lua source as plain characters and reports positions or views into the caller's text, so
 * that text must outlive the views. Most scanners take a position and answer the one just past
 * what they consumed, with npos for failure, which lets callers chain them. Quote and comment
 * skipping form the base; brace matching and comma splitting stand on it so that braces and commas
 * inside them do not count. Turning escapes into characters is a separate last step that builds a
 * new string.
 */
#include "helmdeck/online/parsers/lua_text_scan.hpp"

#include <array>
#include <string>

#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck::luascan {

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

std::string_view trim_blanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

// The character at pos is read unchecked and becomes the closing quote to look for, so pos must be
// inside the text; the other kind of quote is ordinary content.
std::size_t skip_quoted(std::string_view text, std::size_t pos) {
    const char quote = text[pos];
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // Together with the loop's own step this passes two characters. In "a\"b" the quote at
            // 3 is skipped and the one at 5 closes, giving 6. A backslash at the very end runs
            // past the size and yields npos.
            ++i;
            continue;
        }
        if (text[i] == quote) return i + 1;
    }
    return std::string_view::npos;
}

std::size_t skip_comment(std::string_view text, std::size_t pos) {
    std::size_t i = pos + 2;
    if (i < text.size() && text[i] == '[') {
        // The level is the number of "=" between the brackets: "--[==[" has level 2 and needs
        // "]==]" to close. Without a second "[" this is a line comment after all and falls through
        // to the line break search.
        std::size_t level = 0;
        std::size_t j = i + 1;
        while (j < text.size() && text[j] == '=') ++j, ++level;
        if (j < text.size() && text[j] == '[') {
            // "]" then the level's "=" then "]", built in place.
            std::string close(level + 2, '=');
            close.front() = ']';
            close.back() = ']';
            const std::size_t end = text.find(close, j + 1);
            return end == std::string_view::npos ? std::string_view::npos : end + close.size();
        }
    }
    const std::size_t line_end = text.find('\n', i);
    // A line comment on the last line is complete without a line break, so it ends at the text
    // size and is not a failure.
    return line_end == std::string_view::npos ? text.size() : line_end;
}

std::optional<std::uint64_t> to_uint64(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Both steps are checked because either can overflow: 18446744073709551615 passes, while
        // 18446744073709551616 survives the multiplication and fails in the addition of its last
        // digit.
        if (__builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, d, &value)) return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> to_int64(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    // A lone "-" leaves an empty run, which to_uint64 refuses; a leading "+" or a blank is refused
    // as a non-digit.
    const auto magnitude = to_uint64(negative ? text.substr(1) : text);
    if (!magnitude) return std::nullopt;
    constexpr std::uint64_t min_magnitude = std::uint64_t(1) << 63;  // of INT64_MIN
    // Handled before the conversion because 2^63 has no positive int64 counterpart that could be
    // negated; without the minus sign the same magnitude is out of range.
    if (negative && *magnitude == min_magnitude) return INT64_MIN;
    const auto value = int64_from_unsigned(*magnitude);
    if (!value) return std::nullopt;
    return negative ? -*value : *value;
}

std::string_view digit_run(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && is_digit(text[end])) ++end;
    // substr throws when pos is beyond the text size, so callers may pass at most the size itself,
    // which gives an empty run.
    return text.substr(pos, end - pos);
}

std::size_t match_tokens(std::string_view text, std::size_t pos, std::initializer_list<std::string_view> tokens) {
    bool first = true;
    for (std::string_view token : tokens) {
        if (!first) pos = skip_blanks(text, pos);
        first = false;
        // substr shortens the piece at the end of the text, so a token cut off there compares
        // unequal and is not read out of bounds.
        if (text.substr(pos, token.size()) != token) return std::string_view::npos;
        pos += token.size();
    }
    return pos;
}

// For "[12] = {" at 0 the answer is the digits "12" and brace position 7. Blanks inside the square
// brackets are not accepted.
std::optional<KeyedBrace> keyed_brace_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '[') return std::nullopt;
    const std::string_view digits = digit_run(text, pos + 1);
    if (digits.empty()) return std::nullopt;
    std::size_t i = pos + 1 + digits.size();
    if (i >= text.size() || text[i] != ']') return std::nullopt;
    i = skip_blanks(text, i + 1);
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    i = skip_blanks(text, i + 1);
    if (i >= text.size() || text[i] != '{') return std::nullopt;
    return KeyedBrace{digits, i};
}

std::size_t matching_brace(std::string_view text, std::size_t pos) {
    // Only braces, quotes and the "-" of a comment change anything: runs of
    // other characters are passed over in one step.
    static constexpr auto special = [] {
        // Indexed by unsigned char, so bytes above 127 in UTF-8 text stay within the 256 entries
        // and count as ordinary.
        std::array<bool, 256> table{};
        for (const unsigned char c : {'{', '}', '"', '\'', '-'}) table[c] = true;
        return table;
    }();
    std::size_t depth = 0;
    for (std::size_t i = pos; i < text.size(); ++i) {
        while (i < text.size() && !special[static_cast<unsigned char>(text[i])]) ++i;
        if (i >= text.size()) break;
        const char c = text[i];
        // Tested before the other cases; a single "-" matches none of them and is simply passed.
        if (is_comment_at(text, i)) {
            const std::size_t end = skip_comment(text, i);
            if (end == std::string_view::npos) return std::string_view::npos;
            // One less than the end, since the loop's step then lands exactly on the first
            // character after the comment.
            i = end - 1;
        } else if (c == '"' || c == '\'') {
            const std::size_t end = skip_quoted(text, i);
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // Reached only when pos was not at a "{". Without this check the unsigned depth would
            // wrap around on the decrement.
            if (depth == 0) return std::string_view::npos;
            if (--depth == 0) return i;
        }
    }
    return std::string_view::npos;
}

std::optional<std::string_view> extract_table_block(std::string_view text, std::initializer_list<std::string_view> header) {
    if (header.size() == 0) return std::nullopt;
    const std::string_view first = *header.begin();
    const bool word = !first.empty() && is_ident_start(first[0]);
    for (std::size_t at = text.find(first); at != std::string_view::npos; at = text.find(first, at + 1)) {
        // Keeps a header starting with "names" from matching inside "questnames". A first token
        // that starts with a symbol has no such word boundary and skips the test.
        if (word && at > 0 && is_ident(text[at - 1])) continue;
        const std::size_t end = match_tokens(text, at, header);
        if (end == std::string_view::npos) continue;
        // Starts at the match's last character so that a header whose last token is "{" finds that
        // very brace, not one nested deeper.
        const std::size_t open = text.find('{', end - 1);
        if (open == std::string_view::npos) return std::nullopt;
        const std::size_t close = matching_brace(text, open);
        // An unbalanced table ends the search; later matches of the header are not tried.
        if (close == std::string_view::npos) return std::nullopt;
        return text.substr(open + 1, close - open - 1);
    }
    return std::nullopt;
}

std::vector<std::string_view> split_top_level(std::string_view body) {
    std::vector<std::string_view> pieces;
    std::size_t depth = 0, start = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (is_comment_at(body, i)) {
            const std::size_t end = skip_comment(body, i);
            // start still marks the current piece, so everything from there to the end becomes the
            // last piece.
            if (end == std::string_view::npos) break;  // an open comment runs to the end
            i = end - 1;
        } else if (c == '"' || c == '\'') {
            const std::size_t end = skip_quoted(body, i);
            if (end == std::string_view::npos) break;  // an open text runs to the end
            i = end - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (depth > 0) --depth;
        } else if (c == ',' && depth == 0) {
            // The body "1, {2, 3}, 'a,b'" gives three pieces. An empty piece between two commas is
            // kept, so later fields hold their position; only an empty last one is dropped.
            pieces.push_back(trim_blanks(body.substr(start, i - start)));
            start = i + 1;
        }
    }
    const std::string_view last = trim_blanks(body.substr(start));
    if (!last.empty()) pieces.push_back(last);
    return pieces;
}

// Only the left side of the match is tested, so a caller that needs the name to end there includes
// the "=" in the needle. Looking for "x=" in "max=1, x=2" gives 7.
std::size_t find_word(std::string_view text, std::string_view needle, std::size_t pos) {
    for (std::size_t at = text.find(needle, pos); at != std::string_view::npos; at = text.find(needle, at + 1))
        if (at == 0 || !is_ident(text[at - 1])) return at;
    return std::string_view::npos;
}

std::optional<QuotedText> double_quoted_at(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    const std::size_t end = skip_quoted(text, pos);
    if (end == std::string_view::npos) return std::nullopt;
    // end lies past the closing quote, so the length leaves out both quotes: an empty pair at 0
    // ends at 2 and has length 0.
    return QuotedText{text.substr(pos + 1, end - pos - 2), end};
}

}  // namespace helmdeck::luascan

namespace helmdeck::luascan {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The lead byte tells the sequence length and each following byte carries six bits: 0xE9 becomes
// C3 A9, and 0x20AC becomes E2 82 AC. The four-byte form relies on the caller's limit of 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The escape at `pos` (just after the backslash): appends what it stands for
// and answers the position after it; npos when Lua would refuse it.
std::size_t unescape_one(std::string_view s, std::size_t pos, std::string& out) {
    if (pos >= s.size()) return std::string_view::npos;
    const char c = s[pos];
    switch (c) {
        case 'a': out += '\a'; return pos + 1;
        case 'b': out += '\b'; return pos + 1;
        case 'f': out += '\f'; return pos + 1;
        case 'n': out += '\n'; return pos + 1;
        case 'r': out += '\r'; return pos + 1;
        case 't': out += '\t'; return pos + 1;
        case 'v': out += '\v'; return pos + 1;
        case '\\': case '"': case '\'': out += c; return pos + 1;
        case '\n': case '\r': {
            // A line break, "\r\n" and "\n\r" counting as one.
            out += '\n';
            const std::size_t next = pos + 1;
            // Only a different second character joins the pair; after a backslash, "\n\n" consumes
            // one break and leaves the other as content.
            if (next < s.size() && (s[next] == '\n' || s[next] == '\r') && s[next] != c) return next + 1;
            return next;
        }
        case 'z': return skip_blanks(s, pos + 1);
        case 'x': {
            if (pos + 2 >= s.size()) return std::string_view::npos;
            const int hi = hex_value(s[pos + 1]), lo = hex_value(s[pos + 2]);
            if (hi < 0 || lo < 0) return std::string_view::npos;
            out += static_cast<char>(hi * 16 + lo);
            return pos + 3;
        }
        case 'u': {
            if (pos + 1 >= s.size() || s[pos + 1] != '{') return std::string_view::npos;
            std::uint32_t cp = 0;
            std::size_t i = pos + 2;
            for (; i < s.size() && hex_value(s[i]) >= 0; ++i) {
                cp = cp * 16 + static_cast<std::uint32_t>(hex_value(s[i]));
                // Checked after each digit, so cp stays small enough that the next multiplication
                // by 16 cannot overflow 32 bits, however many digits follow.
                if (cp > 0x10FFFF) return std::string_view::npos;
            }
            if (i == pos + 2 || i >= s.size() || s[i] != '}') return std::string_view::npos;
            append_utf8(out, cp);
            return i + 1;
        }
        default: break;
    }
    if (!is_digit(c)) return std::string_view::npos;
    int value = 0;
    std::size_t i = pos;
    // Takes at most three digits, so \0651 gives the byte 65 followed by a plain "1".
    for (; i < s.size() && i < pos + 3 && is_digit(s[i]); ++i) value = value * 10 + (s[i] - '0');
    if (value > 255) return std::string_view::npos;
    out += static_cast<char>(value);
    return i;
}

}  // namespace

std::string unescape_lua_text(std::string_view content) {
    std::size_t slash = content.find('\\');
    if (slash == std::string_view::npos) return std::string(content);
    std::string out(content.substr(0, slash));
    std::size_t at = slash;
    while (at < content.size()) {
        if (content[at] != '\\') {
            const std::size_t next = content.find('\\', at);
            const std::size_t end = next == std::string_view::npos ? content.size() : next;
            out.append(content.substr(at, end - at));
            at = end;
            continue;
        }
        // unescape_one appends only after an escape is fully accepted, so a refusal leaves out
        // untouched and the backslash can be added here.
        const std::size_t after = unescape_one(content, at + 1, out);
        if (after == std::string_view::npos) {
            out += '\\';  // kept as written
            // Moves past the backslash only; the characters after it are copied as plain text on
            // the next turn, so \q stays \q.
            ++at;
        } else {
            at = after;
        }
    }
    return out;
}

}  // namespace helmdeck::luascan
