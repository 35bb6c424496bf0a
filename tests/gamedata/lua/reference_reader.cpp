// The reference reader's scanner and parser (see reference_reader.hpp).

#include "reference_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::lua_reference {

// The base class is initialized before the members, so the message is built from the reason before
// the reason is moved into its field. Swapping the roles would leave the message without its text.
LuaDataError::LuaDataError(std::string reason, std::size_t offset, std::size_t line)
    : ValueError(reason + " (byte " + std::to_string(offset) + ", line " + std::to_string(line) + ")"),
      reason_(std::move(reason)),
      offset_(offset),
      line_(line) {}

namespace {

// Only these four characters separate tokens. A vertical tab or form feed does not count and ends
// up as an unexpected token.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Names are ASCII only and independent of the locale; bytes of a multi-byte character never start
// or continue one.
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
// Call only after is_hex has accepted the character; 'b' gives 11, and other characters would give
// a meaningless number.
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The quoted excerpt of "unexpected token at": up to 24 characters,
// quoted with single quotes; backslash, quote and control characters
// escaped.
std::string quoted_excerpt(std::string_view text, std::size_t pos) {
    std::string out = "'";
    // Counts decoded characters, not bytes, so the excerpt does not cut a multi-byte character in
    // half. decode_next moves the local position forward.
    for (int n = 0; n < 24 && pos < text.size(); ++n) {
        const std::size_t start = pos;
        const char32_t cp = utf8::decode_next(text, pos);
        if (cp == '\\') out += "\\\\";
        else if (cp == '\'') out += "\\'";
        else if (cp == '\n') out += "\\n";
        else if (cp == '\r') out += "\\r";
        else if (cp == '\t') out += "\\t";
        else if (cp < 0x20 || cp == 0x7f) {
            static const char digits[] = "0123456789abcdef";
            out += "\\x";
            out += digits[(cp >> 4) & 0xf];
            out += digits[cp & 0xf];
        } else if (cp == utf8::REPLACEMENT && pos - start == 1) {
            utf8::append(out, utf8::REPLACEMENT);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out + "'";
}

// A recursive-descent reader over one cursor. Each reading method starts with the cursor on its
// first character and leaves it just behind its last, and the first error ends the parse by
// exception. Cursor and node count are never reset, so each parse needs a new object.
class Parser {
public:
    Parser(std::string_view text, Limits limits, std::size_t from = 0)
        : text_(text), limits_(limits), pos_(std::min(from, text.size())) {
        // The recursion in value_at and table_at uses the call stack, so the caller's limit is
        // capped to keep deep input from exhausting it.
        limits_.max_depth = std::min(limits_.max_depth, DEPTH_CEILING);
    }

    Document document() {
        Document doc;
        for (;;) {
            skip_trivia();
            if (at_end()) break;
            // Assignments need no separator: after a value, the next thing must be a name or the
            // end, so "a=1 b=2" is accepted.
            if (!is_name_start(peek())) fail("expected identifier");
            std::string name(read_name());
            skip_trivia();
            expect('=');
            Value value = value_at(0);
            // Assigning a name again keeps its first place in the order and takes the new value.
            doc.globals.set(Key(std::move(name)), std::move(value));
        }
        // The count includes values that were later replaced: "a = {1, 2} a = 3" counts 4, namely
        // the table, its two numbers and the 3.
        doc.values = nodes_;
        return doc;
    }

    Value single_value() { return value_at(0); }

private:
    // Only a view, so the caller's text must outlive the parser. Strings are copied out of it, and
    // results do not point into it.
    std::string_view text_;
    Limits limits_;
    std::size_t pos_;
    std::size_t nodes_ = 0;

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
        // Past the end this gives a NUL, which a text may also contain, so callers that need to
        // tell the two apart also ask at_end or has.
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }

    [[noreturn]] void fail(const std::string& reason) const { fail_at(reason, pos_); }
    [[noreturn]] void fail_at(const std::string& reason, std::size_t at) const {
        at = std::min(at, text_.size());
        const auto line = 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        throw LuaDataError(reason, at, line);
    }

    void expect(char c) {
        if (peek() != c || at_end()) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // The level of a long bracket opening at pos ("[", "="*level, "["), or -1.
    long long long_bracket_level(std::size_t at) const {
        if (at >= text_.size() || text_[at] != '[') return -1;
        std::size_t i = at + 1;
        while (i < text_.size() && text_[i] == '=') ++i;
        // For "[==[" the scan stops three characters after the start, giving level 3 - 1 = 2.
        // Something like "[=x" is no long bracket and gives -1.
        if (i < text_.size() && text_[i] == '[') return static_cast<long long>(i - at - 1);
        return -1;
    }

    // Finds the close marker of a long bracket of `level` from `from`;
    // returns the index of its first ']' or npos.
    std::size_t find_close(std::size_t from, long long level) const {
        const auto lvl = static_cast<std::size_t>(level);
        // The search resumes one character after a failed ']', because the bracket that ended the
        // failed attempt may open the real marker: in "]=]==]" at level 2, index 0 fails and index
        // 2 matches.
        for (std::size_t i = text_.find(']', from); i != std::string_view::npos; i = text_.find(']', i + 1)) {
            std::size_t j = i + 1;
            while (j < text_.size() && j - i - 1 < lvl && text_[j] == '=') ++j;
            if (j - i - 1 == lvl && j < text_.size() && text_[j] == ']') return i;
        }
        return std::string_view::npos;
    }

    // White space and comments.
    void skip_trivia() {
        for (;;) {
            while (!at_end() && is_space(text_[pos_])) ++pos_;
            // A single minus is left alone, since it may begin a negative number.
            if (peek() == '-' && peek(1) == '-' && has(1)) {
                pos_ += 2;
                const long long level = long_bracket_level(pos_);
                if (level >= 0) {
                    const std::size_t close = find_close(pos_ + static_cast<std::size_t>(level) + 2, level);
                    // An unclosed block comment is no error here; it runs to the end of the text,
                    // and the caller then meets the end of input if it still needs something.
                    pos_ = close == std::string_view::npos ? text_.size() : close + static_cast<std::size_t>(level) + 2;
                } else {
                    const std::size_t nl = text_.find('\n', pos_);
                    pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
                }
                continue;
            }
            return;
        }
    }

    std::string_view read_name() {
        const std::size_t start = pos_;
        while (!at_end() && is_name_char(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    // Runs before the value's leading white space is skipped, so a limit error points right behind
    // the preceding token. Reaching a limit is allowed and exceeding it is not: with a maximum
    // depth of 0, "{}" passes and "{1}" fails. The node limit is checked first.
    void count_value(int depth) {
        if (++nodes_ > limits_.max_nodes) fail("lua data exceeds node limit");
        if (depth > limits_.max_depth) fail("lua data exceeds depth limit");
    }

    Value value_at(int depth) {
        count_value(depth);
        skip_trivia();
        if (at_end()) fail("unexpected end of input");
        const char c = peek();
        if (c == '{') return table_at(depth);
        if (c == '"' || c == '\'') return Value(quoted_string());
        if (c == '[') return Value(long_string_or_fail());
        // A point counts as a number only when a digit follows, which leaves "..." for the test
        // further down.
        if (is_digit(c) || (c == '.' && is_digit(peek(1))) || c == '-') return number_value();
        if (is_name_start(c)) {
            const std::size_t start = pos_;
            const std::string_view name = read_name();
            // Words that merely begin with a literal get their own message, so nilly is an
            // unexpected identifier, while foo falls through to the general token error.
            if (name.starts_with("true") || name.starts_with("false") || name.starts_with("nil")) {
                if (name == "true") return Value(true);
                if (name == "false") return Value(false);
                if (name == "nil") return Value();
                fail_at("unexpected identifier '" + std::string(name) + "'", start);
            }
            // Puts the cursor back so that the error's offset and excerpt begin at the word
            // instead of behind it.
            pos_ = start;
        }
        if (c == '.' && peek(1) == '.' && peek(2) == '.' && has(2)) {
            // Three points are read as nil, so the entry or global still exists and counts as a
            // value.
            pos_ += 3;
            return Value();
        }
        fail("unexpected token at " + quoted_excerpt(text_, pos_));
    }

    Value table_at(int depth) {
        ++pos_;  // '{'
        auto table = std::make_shared<Table>();
        // Counts positional entries only, whatever explicit keys appear. In {1, 2, [2] = 3, [1] =
        // 4} the later keys replace the positional values, giving 4 at key 1 and 3 at key 2.
        std::int64_t next_positional = 1;
        for (;;) {
            skip_trivia();
            if (at_end()) fail("unexpected end of input");
            const char c = peek();
            if (c == '}') {
                ++pos_;
                break;
            }
            if (c == '[') {
                ++pos_;
                Key key = bracketed_key();
                skip_trivia();
                expect(']');
                skip_trivia();
                expect('=');
                table->set(std::move(key), value_at(depth + 1));
            } else if (is_name_start(c) && named_entry_ahead()) {
                std::string name(read_name());
                while (!at_end() && is_space(text_[pos_])) ++pos_;
                // named_entry_ahead has already established that '=' comes next, so it is stepped
                // over without a check.
                ++pos_;  // '='
                table->set(Key(std::move(name)), value_at(depth + 1));
            } else {
                Value value = value_at(depth + 1);
                // A positional nil is stored and uses up its number: {nil, 5} holds nil at key 1
                // and 5 at key 2.
                table->set(Key(next_positional), std::move(value));
                ++next_positional;
            }
            skip_trivia();
            if (at_end()) fail("unexpected end of input");
            const char sep = peek();
            if (sep == ',' || sep == ';') {
                ++pos_;
                // Returns to the top of the loop, where '}' is accepted again; this is what
                // permits a trailing separator. A separator with no entry before it fails as an
                // unexpected token.
                continue;
            }
            if (sep == '}') {
                ++pos_;
                break;
            }
            fail("expected ',' or '}' in table");
        }
        return Value(std::move(table));
    }

    // A name, then only white space, then '=' — and not one of the words
    // that cannot name an entry.
    bool named_entry_ahead() const {
        // Looks ahead with its own index and leaves the cursor in place. A comment between name
        // and '=' makes the answer false, and the word is then read as a value.
        std::size_t i = pos_;
        while (i < text_.size() && is_name_char(text_[i])) ++i;
        const std::string_view name = text_.substr(pos_, i - pos_);
        if (name == "true" || name == "false" || name == "nil" || name == "end") return false;
        while (i < text_.size() && is_space(text_[i])) ++i;
        return i < text_.size() && text_[i] == '=';
    }

    Key bracketed_key() {
        skip_trivia();
        if (at_end()) fail("unexpected end of input");
        const char c = peek();
        if (c == '"' || c == '\'') return Key(quoted_string());
        if (c == '[') return Key(long_string_or_fail());
        if (is_digit(c) || (c == '.' && is_digit(peek(1))) || c == '-') {
            Value number = number_value();
            // Whole numbers have already become integers, so [1], [1.0] and [1e0] are the same
            // key, while [1.5] remains a float key.
            if (number.is_int()) return Key(number.as_int());
            return Key(number.as_float());
        }
        if (is_name_start(c)) {
            const std::size_t start = pos_;
            const std::string_view name = read_name();
            if (name == "true") return Key(true);
            if (name == "false") return Key(false);
            // This includes nil, which is a valid value but not a valid key.
            fail_at("unsupported table key '" + std::string(name) + "'", start);
        }
        fail("unexpected token at " + quoted_excerpt(text_, pos_));
    }

    static std::string valid_text(std::string s) {
        // Strings used as keys pass through here as well, so keys and values are both valid UTF-8
        // once read.
        if (!utf8::is_valid(s)) return utf8::repaired(s);
        return s;
    }

    std::string long_string_or_fail() {
        const long long level = long_bracket_level(pos_);
        if (level < 0) fail("expected string");
        std::size_t start = pos_ + static_cast<std::size_t>(level) + 2;
        // A single line feed directly after the opening bracket is not part of the text. It is
        // skipped before the search for the end, so "[[\n]]" is empty.
        if (start < text_.size() && text_[start] == '\n') ++start;
        const std::size_t close = find_close(start, level);
        // The error is placed at the end of the text, not at the opening bracket.
        if (close == std::string_view::npos) fail_at("unterminated long string", text_.size());
        pos_ = close + static_cast<std::size_t>(level) + 2;
        return valid_text(std::string(text_.substr(start, close - start)));
    }

    // A quoted string. Escapes: \a \b \f \n \r \t \v \\ \" \' and an escaped
    // line feed as in Lua; \ddd (one to three decimal digits) is the code
    // point U+00NN with NN = ddd mod 256, written as UTF-8 (so "\233" reads
    // as "é", not as the raw byte 233); a backslash before any other
    // character stands for that character.
    std::string quoted_string() {
        const char quote = text_[pos_++];
        std::string out;
        for (;;) {
            std::size_t stop = pos_;
            while (stop < text_.size() && text_[stop] != quote && text_[stop] != '\\') ++stop;
            out.append(text_.substr(pos_, stop - pos_));
            pos_ = stop;
            if (at_end()) fail("unterminated string");
            if (text_[pos_] == quote) {
                ++pos_;
                // Validity is checked on the finished string, because a backslash before a
                // multi-byte character splits its bytes over two appends that are only complete
                // together.
                return valid_text(std::move(out));
            }
            ++pos_;  // backslash
            if (at_end()) fail("unterminated string");
            const char e = text_[pos_];
            if (is_digit(e)) {
                unsigned code = 0;
                // At most three digits belong to the escape: \1234 is code point 123, an opening
                // brace, followed by the character 4.
                for (int n = 0; n < 3 && !at_end() && is_digit(text_[pos_]); ++n)
                    code = code * 10 + static_cast<unsigned>(text_[pos_++] - '0');
                utf8::append(out, static_cast<char32_t>(code % 256));
                // The digits are already consumed, so this must skip the step below that moves
                // past a one-character escape.
                continue;
            }
            ++pos_;
            switch (e) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            default: out += e; break;  // \\ \" \' line feed, and any other character
            }
        }
    }

    // A number with an optional leading minus (white space and comments may
    // follow the minus). Hexadecimal integers wrap modulo 2^64 as in Lua; a
    // decimal number is read as a double and becomes an integer when whole
    // and inside the 64-bit range; one too large for a double reads as
    // infinity, one too small as zero.
    Value number_value() {
        bool negative = false;
        if (peek() == '-') {
            ++pos_;
            negative = true;
            skip_trivia();
            // Exactly one minus is accepted, and a digit must follow it, directly or after a
            // point; a name or a second sign is an error.
            if (!(is_digit(peek()) || (peek() == '.' && is_digit(peek(1))))) fail("expected number");
        }
        // A hexadecimal digit is required after the x. Otherwise "0x" reads as the decimal 0 and
        // the x is left for whatever is read next.
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && is_hex(peek(2)) && has(2)) {
            pos_ += 2;
            std::uint64_t v = 0;
            while (!at_end() && is_hex(text_[pos_])) v = v * 16 + static_cast<std::uint64_t>(hex_value(text_[pos_++]));
            // Negating in unsigned arithmetic wraps without overflow: -0x1 becomes all ones, which
            // converts to -1.
            if (negative) v = 0 - v;
            return Value(static_cast<std::int64_t>(v));
        }
        const std::size_t start = pos_;
        std::size_t int_digits = 0;  // significant digits before the point
        bool seen_nonzero = false;
        std::ptrdiff_t leading_fraction_zeros = 0;
        while (!at_end() && is_digit(text_[pos_])) {
            if (text_[pos_] != '0') seen_nonzero = true;
            // Leading zeros do not count, so 00012 has two significant digits. The number is used
            // only to tell overflow from underflow.
            if (seen_nonzero) ++int_digits;
            ++pos_;
        }
        if (peek() == '.' && has(0)) {
            ++pos_;
            while (!at_end() && is_digit(text_[pos_])) {
                if (text_[pos_] != '0') seen_nonzero = true;
                else if (!seen_nonzero) ++leading_fraction_zeros;
                ++pos_;
            }
        }
        long long exponent = 0;
        if ((peek() == 'e' || peek() == 'E') && has(0)) {
            // The exponent is scanned with a separate index, and the cursor moves only once a
            // digit is found. In "1e+" the number is therefore 1 and the "e+" stays unread.
            std::size_t i = pos_ + 1;
            bool exp_negative = false;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) exp_negative = text_[i++] == '-';
            if (i < text_.size() && is_digit(text_[i])) {
                while (i < text_.size() && is_digit(text_[i])) {
                    // Further digits are dropped once the exponent reaches a thousand million, so
                    // a very long one cannot overflow the counter and is still far beyond the
                    // range of a double.
                    if (exponent < 1000000000) exponent = exponent * 10 + (text_[i] - '0');
                    ++i;
                }
                if (exp_negative) exponent = -exponent;
                pos_ = i;
            }
        }
        const std::string_view token = text_.substr(start, pos_ - start);
        double d = 0.0;
        const auto res = std::from_chars(token.data(), token.data() + token.size(), d, std::chars_format::general);
        // On a range error from_chars leaves the result unchanged and does not say which side was
        // passed, so the value must be chosen here.
        if (res.ec == std::errc::result_out_of_range) {
            // Decimal magnitude of the first significant digit decides
            // between overflow and underflow.
            const long long magnitude = int_digits > 0 ? static_cast<long long>(int_digits) + exponent
                                                       : exponent - leading_fraction_zeros;
            // For 1e309 the magnitude is 1 + 309 = 310, giving infinity; for 2e-324 it is 1 - 324
            // = -323, giving zero.
            d = (seen_nonzero && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (res.ec != std::errc() || res.ptr != token.data() + token.size()) {
            fail_at("expected number", start);
        }
        // The sign is applied before the integer test, so -9223372036854775808 is judged as a
        // negative number and fits. Negative zero is whole and becomes the integer 0, losing its
        // sign.
        if (negative) d = -d;
        constexpr double two63 = 9223372036854775808.0;
        // The upper bound is strict because 2^63 itself does not fit, and converting an
        // out-of-range double is undefined. Infinities fail the first test and stay floats.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -two63 && d < two63)
            return Value(static_cast<std::int64_t>(d));
        return Value(d);
    }
};

// Memory exhaustion on a huge document is reported as the reader's error too.
template <class F>
auto guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        // No position is known at this point, so the error names the start of the text. Syntax and
        // limit errors are not caught here and keep their own positions.
        throw LuaDataError("lua data too large", 0, 1);
    } catch (const std::length_error&) {
        throw LuaDataError("lua data too large", 0, 1);
    }
}

}  // namespace

Document parse_document(std::string_view text, Limits limits) {
    // The parser is created inside the guarded call, so running out of memory anywhere in the
    // parse is translated as well.
    return guarded([&] { return Parser(text, limits).document(); });
}

// Limits and errors are those of parse_document; only the value count is dropped.
Table parse(std::string_view text, Limits limits) { return parse_document(text, limits).globals; }

Value parse_value(std::string_view text, Limits limits) {
    return guarded([&] { return Parser(text, limits).single_value(); });
}

Value parse_value_at(std::string_view text, std::size_t from, Limits limits) {
    // The parser receives the whole text and a start offset rather than a shortened view, which
    // keeps error offsets and line numbers relative to the full text. An offset past the end is
    // treated as the end and fails as missing input.
    return guarded([&] { return Parser(text, limits, from).single_value(); });
}

}  // namespace helmdeck::lua_reference
