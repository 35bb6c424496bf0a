// The scanner and parser of the Lua data reader. One pass over a
// string_view with an index; tokens are read in place. The entries of the
// tables being read wait on one stack; a closed table moves its entries into
// the storage as one contiguous array. Strings stay views into the text
// unless an escape or a repaired byte needs a copy.

#include "helmdeck/gamedata/lua_data.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::lua {

LuaDataError::LuaDataError(std::string reason, std::size_t offset, std::size_t line)
    : ValueError(reason + " (byte " + std::to_string(offset) + ", line " + std::to_string(line) + ")"),
      reason_(std::move(reason)),
      offset_(offset),
      line_(line) {}

// Blocks of memory that live as long as the parse result: the entries of
// closed tables and copied strings. Blocks grow from 4 KiB to 4 MiB, so a
// small text costs one small allocation; a large request gets a block of
// its own. Blocks of 2 MiB and more are aligned to 2 MiB and offered to the
// kernel for huge pages: a large document then costs a few page faults
// instead of thousands.
class Storage {
public:
    std::unique_ptr<std::string> text;  // the text, when it was handed over

    void* allocate(std::size_t bytes) {
        bytes = (bytes + 7) & ~std::size_t{7};
        if (bytes > left_) {
            if (bytes >= MAX_BLOCK / 4) return new_block(bytes);
            next_block_ = std::min(next_block_ * 2, MAX_BLOCK);
            left_ = std::max(next_block_, bytes);
            next_ = new_block(left_);
        }
        std::byte* p = next_;
        next_ += bytes;
        left_ -= bytes;
        return p;
    }

private:
    static constexpr std::size_t MAX_BLOCK = std::size_t{4} << 20;
    static constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

    struct Free {
        void operator()(void* p) const { std::free(p); }
    };

    std::byte* new_block(std::size_t bytes) {
        void* p = nullptr;
        if (bytes >= HUGE_PAGE) {
            p = std::aligned_alloc(HUGE_PAGE, (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE);
#if defined(MADV_HUGEPAGE)
            if (p) ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
        } else {
            p = std::malloc(bytes);
        }
        if (!p) throw std::bad_alloc();
        blocks_.emplace_back(p);
        return static_cast<std::byte*>(p);
    }

    std::vector<std::unique_ptr<void, Free>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t next_block_ = 2048;
};

Value::Value(std::string_view s) : kind_(Kind::String) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("text too long");
    size_ = static_cast<std::uint32_t>(s.size());
    payload_.s = s.data();
}

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || is_digit(c); }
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

struct KeyHash {
    std::size_t operator()(const Key& key) const {
        const std::size_t kind = static_cast<std::size_t>(key.kind()) * 0x9e3779b97f4a7c15ULL;
        switch (key.kind()) {
        case Kind::String: return std::hash<std::string_view>{}(key.as_string()) ^ kind;
        case Kind::Int: return std::hash<std::int64_t>{}(key.as_int()) ^ kind;
        case Kind::Float: return std::hash<double>{}(key.as_float()) ^ kind;
        case Kind::Bool: return static_cast<std::size_t>(key.as_bool()) ^ kind;
        default: return kind;
        }
    }
};

// Where a key already stands in a table being read, once the table is too
// large for a linear search and its keys are not ascending integers.
using KeyIndex = std::unordered_map<Key, std::size_t, KeyHash>;

// Up to this many entries a table being read is searched linearly for a
// repeated key.
constexpr std::size_t LINEAR_SEARCH = 16;

// A table being read: its entries are stack[start..].
struct OpenTable {
    std::size_t start = 0;
    KeyIndex* index = nullptr;  // built once needed
    std::int64_t last_int = 0;
    bool ascending = true;  // every key so far an integer above the one before
};

// The index of the first byte at or after `i` that is `quote` or a
// backslash (or the end); `high` is set when a byte before it has its top
// bit set (so the text may not be ASCII).
std::size_t find_quote_or_backslash(std::string_view text, std::size_t i, char quote, bool& high) {
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i q = _mm_set1_epi8(quote);
    const __m128i bs = _mm_set1_epi8('\\');
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, bs))));
        const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (stop != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
            if (top & ((1u << at) - 1)) high = true;
            return i + at;
        }
        if (top != 0) high = true;
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        const char c = p[i];
        if (c == quote || c == '\\') return i;
        if (static_cast<unsigned char>(c) & 0x80) high = true;
    }
    return n;
}

// The index of the first byte at or after i that is not white space (or n).
// A lone blank is taken at once; longer runs (a line feed and an
// indentation) sixteen bytes at a time where the processor allows.
std::size_t skip_spaces(const char* p, std::size_t i, std::size_t n) {
    if (i >= n || !is_space(p[i])) return i;
    if (i + 1 < n && !is_space(p[i + 1])) return i + 1;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i spaces =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(spaces)) & 0xffffu;
        if (other != 0) return i + static_cast<std::size_t>(__builtin_ctz(other));
        i += 16;
    }
#endif
    while (i < n && is_space(p[i])) ++i;
    return i;
}

// Well-formed UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing
// past U+10FFFF), eight ASCII bytes at a time: the same answer as
// utf8::is_valid, faster on texts that are mostly ASCII.
bool valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto cont = [&](std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return at < n && s[at] >= lo && s[at] <= hi;
    };
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (!cont(i + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) || !cont(i + 2)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (!cont(i + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) || !cont(i + 2) || !cont(i + 3))
                return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

class Parser {
public:
    Parser(Input& input, Limits limits, std::size_t from = 0)
        : storage_(std::make_shared<Storage>()), text_(input.view()), limits_(limits) {
        storage_->text = input.take();
        pos_ = std::min(from, text_.size());
        limits_.max_depth = std::min(limits_.max_depth, DEPTH_CEILING);
    }

    Document document() {
        OpenTable globals{stack_.size()};
        for (;;) {
            skip_trivia();
            if (at_end()) break;
            if (!is_name_start(peek())) fail("expected identifier");
            const std::string_view name = read_name();
            skip_trivia();
            expect('=');
            const Value value = value_at(0);
            insert(globals, 0, Key(name), value);
        }
        Document doc;
        doc.globals = ParsedTable(close_table(globals, 0).as_table(), storage_);
        doc.values = nodes_;
        return doc;
    }

    ParsedValue single_value() {
        const Value value = value_at(0);
        return ParsedValue(value, storage_);
    }

private:
    std::shared_ptr<Storage> storage_;
    std::string_view text_;
    Limits limits_;
    std::size_t pos_ = 0;
    std::size_t nodes_ = 0;
    std::vector<Entry> stack_;                       // entries of the tables being read
    std::vector<std::unique_ptr<KeyIndex>> indexes_;  // one per nesting level, reused
    std::string scratch_;                            // a string with escapes, being decoded

    bool at_end() const { return pos_ >= text_.size(); }
    char peek(std::size_t ahead = 0) const {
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

    // --- tables being read ---

    // Adds an entry to the table at nesting `level`, or gives an earlier
    // entry with the same key the new value (it keeps its place).
    void insert(OpenTable& t, std::size_t level, const Key& key, const Value& value) {
        const std::size_t count = stack_.size() - t.start;
        if (t.ascending && key.is_int() && (count == 0 || key.as_int() > t.last_int)) {
            t.last_int = key.as_int();
            push(t, key, value);
            return;
        }
        if (Value* earlier = find_open(t, level, key)) {
            *earlier = value;
            return;
        }
        t.ascending = false;
        push(t, key, value);
    }

    void push(OpenTable& t, const Key& key, const Value& value) {
        if (t.index) t.index->emplace(key, stack_.size() - t.start);
        stack_.push_back(Entry{key, value});
    }

    Value* find_open(OpenTable& t, std::size_t level, const Key& key) {
        Entry* first = stack_.data() + t.start;
        Entry* last = stack_.data() + stack_.size();
        if (t.ascending) {
            if (!key.is_int()) return nullptr;
            const auto it = std::lower_bound(first, last, key.as_int(),
                                             [](const Entry& e, std::int64_t k) { return e.first.as_int() < k; });
            return it != last && it->first.as_int() == key.as_int() ? &it->second : nullptr;
        }
        if (!t.index && static_cast<std::size_t>(last - first) <= LINEAR_SEARCH) {
            for (Entry* e = first; e != last; ++e)
                if (e->first == key) return &e->second;
            return nullptr;
        }
        if (!t.index) {
            if (indexes_.size() <= level) indexes_.resize(level + 1);
            if (!indexes_[level]) indexes_[level] = std::make_unique<KeyIndex>();
            t.index = indexes_[level].get();
            t.index->clear();
            for (Entry* e = first; e != last; ++e) t.index->emplace(e->first, static_cast<std::size_t>(e - first));
        }
        const auto it = t.index->find(key);
        return it == t.index->end() ? nullptr : &first[it->second].second;
    }

    // Moves the table's entries into the storage; its value.
    Value close_table(OpenTable& t, std::size_t level) {
        const std::size_t count = stack_.size() - t.start;
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("table too large");
        Value table;
        table.kind_ = Kind::Table;
        table.size_ = static_cast<std::uint32_t>(count);
        table.order_ = !t.ascending ? KEYS_UNORDERED
                       : count == 0 || (stack_[t.start].first.as_int() == 1 &&
                                        t.last_int == static_cast<std::int64_t>(count))
                           ? KEYS_ARRAY
                           : KEYS_ASCENDING;
        if (count > 0) {
            auto* entries = static_cast<Entry*>(storage_->allocate(count * sizeof(Entry)));
            std::memcpy(static_cast<void*>(entries), stack_.data() + t.start, count * sizeof(Entry));
            table.payload_.entries = entries;
        }
        stack_.resize(t.start);
        if (t.index) {
            t.index->clear();
            if (t.index->bucket_count() > 4096) indexes_[level].reset();  // no large table kept for the next one
        }
        return table;
    }

    // --- strings ---

    // The text of bytes [begin, end) of the input: a view when valid UTF-8
    // (`maybe_high` false means plain ASCII), else a repaired copy.
    Value input_text(std::size_t begin, std::size_t end, bool maybe_high) {
        const std::string_view view = text_.substr(begin, end - begin);
        if (!maybe_high || valid_utf8(view)) return Value(view);
        return stored(utf8::repaired(view));
    }

    // A copy of `s` in the storage, repaired when it is not valid UTF-8.
    Value stored(std::string_view s) {
        if (!valid_utf8(s)) {
            const std::string repaired = utf8::repaired(s);
            return copy(repaired);
        }
        return copy(s);
    }

    Value copy(std::string_view s) {
        if (s.empty()) return Value(std::string_view());
        char* out = static_cast<char*>(storage_->allocate(s.size()));
        std::memcpy(out, s.data(), s.size());
        return Value(std::string_view(out, s.size()));
    }

    // --- the grammar ---

    // The level of a long bracket opening at pos ("[", "="*level, "["), or -1.
    long long long_bracket_level(std::size_t at) const {
        if (at >= text_.size() || text_[at] != '[') return -1;
        std::size_t i = at + 1;
        while (i < text_.size() && text_[i] == '=') ++i;
        if (i < text_.size() && text_[i] == '[') return static_cast<long long>(i - at - 1);
        return -1;
    }

    // Finds the close marker of a long bracket of `level` from `from`;
    // returns the index of its first ']' or npos.
    std::size_t find_close(std::size_t from, long long level) const {
        const auto lvl = static_cast<std::size_t>(level);
        for (std::size_t i = text_.find(']', from); i != std::string_view::npos; i = text_.find(']', i + 1)) {
            std::size_t j = i + 1;
            while (j < text_.size() && j - i - 1 < lvl && text_[j] == '=') ++j;
            if (j - i - 1 == lvl && j < text_.size() && text_[j] == ']') return i;
        }
        return std::string_view::npos;
    }

    // White space and comments.
    void skip_trivia() {
        const char* p = text_.data();
        const std::size_t n = text_.size();
        for (;;) {
            pos_ = skip_spaces(p, pos_, n);
            if (pos_ + 1 < n && p[pos_] == '-' && p[pos_ + 1] == '-') {
                pos_ += 2;
                const long long level = long_bracket_level(pos_);
                if (level >= 0) {
                    const std::size_t close = find_close(pos_ + static_cast<std::size_t>(level) + 2, level);
                    pos_ = close == std::string_view::npos ? n : close + static_cast<std::size_t>(level) + 2;
                } else {
                    const void* nl = std::memchr(p + pos_, '\n', n - pos_);
                    pos_ = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) + 1 : n;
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
        if (c == '"' || c == '\'') return quoted_string();
        if (c == '[') return long_string_or_fail();
        if (is_digit(c) || (c == '.' && is_digit(peek(1))) || c == '-') return number_value();
        if (is_name_start(c)) {
            const std::size_t start = pos_;
            const std::string_view name = read_name();
            if (name.starts_with("true") || name.starts_with("false") || name.starts_with("nil")) {
                if (name == "true") return Value(true);
                if (name == "false") return Value(false);
                if (name == "nil") return Value();
                fail_at("unexpected identifier '" + std::string(name) + "'", start);
            }
            pos_ = start;
        }
        if (c == '.' && peek(1) == '.' && peek(2) == '.' && has(2)) {
            pos_ += 3;
            return Value();
        }
        fail("unexpected token at " + quoted_excerpt(text_, pos_));
    }

    Value table_at(int depth) {
        ++pos_;  // '{'
        const auto level = static_cast<std::size_t>(depth) + 1;  // level 0 is the document's globals
        OpenTable table{stack_.size()};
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
                const Key key = bracketed_key();
                skip_trivia();
                expect(']');
                skip_trivia();
                expect('=');
                const Value value = value_at(depth + 1);
                insert(table, level, key, value);
            } else if (is_name_start(c) && named_entry_ahead()) {
                const std::string_view name = read_name();
                while (!at_end() && is_space(text_[pos_])) ++pos_;
                ++pos_;  // '='
                const Value value = value_at(depth + 1);
                insert(table, level, Key(name), value);
            } else {
                const Value value = value_at(depth + 1);
                insert(table, level, Key(next_positional), value);
                ++next_positional;
            }
            skip_trivia();
            if (at_end()) fail("unexpected end of input");
            const char sep = peek();
            if (sep == ',' || sep == ';') {
                ++pos_;
                continue;
            }
            if (sep == '}') {
                ++pos_;
                break;
            }
            fail("expected ',' or '}' in table");
        }
        return close_table(table, level);
    }

    // A name, then only white space, then '=' — and not one of the words
    // that cannot name an entry.
    bool named_entry_ahead() const {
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
        if (c == '"' || c == '\'') return quoted_string();
        if (c == '[') return long_string_or_fail();
        if (is_digit(c) || (c == '.' && is_digit(peek(1))) || c == '-') return number_value();
        if (is_name_start(c)) {
            const std::size_t start = pos_;
            const std::string_view name = read_name();
            if (name == "true") return Key(true);
            if (name == "false") return Key(false);
            fail_at("unsupported table key '" + std::string(name) + "'", start);
        }
        fail("unexpected token at " + quoted_excerpt(text_, pos_));
    }

    Value long_string_or_fail() {
        const long long level = long_bracket_level(pos_);
        if (level < 0) fail("expected string");
        std::size_t start = pos_ + static_cast<std::size_t>(level) + 2;
        if (start < text_.size() && text_[start] == '\n') ++start;
        const std::size_t close = find_close(start, level);
        if (close == std::string_view::npos) fail_at("unterminated long string", text_.size());
        pos_ = close + static_cast<std::size_t>(level) + 2;
        return input_text(start, close, true);
    }

    // A quoted string. Escapes: \a \b \f \n \r \t \v \\ \" \' and an escaped
    // line feed as in Lua; \ddd (one to three decimal digits) is the code
    // point U+00NN with NN = ddd mod 256, written as UTF-8 (so "\233" reads
    // as "é", not as the raw byte 233); a backslash before any other
    // character stands for that character.
    Value quoted_string() {
        const char quote = text_[pos_++];
        const std::size_t begin = pos_;
        bool high = false;
        std::size_t stop = find_quote_or_backslash(text_, pos_, quote, high);
        if (stop < text_.size() && text_[stop] == quote) {
            pos_ = stop + 1;
            return input_text(begin, stop, high);
        }
        // An escape (or the end of the text): decode into the scratch string.
        std::string& out = scratch_;
        out.clear();
        for (;;) {
            out.append(text_.substr(pos_, stop - pos_));
            pos_ = stop;
            if (at_end()) fail("unterminated string");
            if (text_[pos_] == quote) {
                ++pos_;
                return stored(out);
            }
            ++pos_;  // backslash
            if (at_end()) fail("unterminated string");
            const char e = text_[pos_];
            if (is_digit(e)) {
                unsigned code = 0;
                for (int n = 0; n < 3 && !at_end() && is_digit(text_[pos_]); ++n)
                    code = code * 10 + static_cast<unsigned>(text_[pos_++] - '0');
                utf8::append(out, static_cast<char32_t>(code % 256));
            } else {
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
            stop = find_quote_or_backslash(text_, pos_, quote, high);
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
            if (!(is_digit(peek()) || (peek() == '.' && is_digit(peek(1))))) fail("expected number");
        }
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && is_hex(peek(2)) && has(2)) {
            pos_ += 2;
            std::uint64_t v = 0;
            while (!at_end() && is_hex(text_[pos_])) v = v * 16 + static_cast<std::uint64_t>(hex_value(text_[pos_++]));
            if (negative) v = 0 - v;
            return Value(static_cast<std::int64_t>(v));
        }
        // Up to 15 digits with an optional fraction and no exponent: the
        // digits as an integer are exact in a double, and so is the power
        // of ten, so one division gives the correctly rounded value, the
        // same as the general conversion below.
        {
            static constexpr double POWERS[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const char* p = text_.data();
            const std::size_t n = text_.size();
            std::size_t i = pos_;
            std::uint64_t digits = 0;
            while (i < n && is_digit(p[i])) digits = digits * 10 + static_cast<std::uint64_t>(p[i++] - '0');
            std::size_t count = i - pos_;
            std::size_t fraction = 0;
            if (i < n && p[i] == '.') {
                const std::size_t first = ++i;
                while (i < n && is_digit(p[i])) digits = digits * 10 + static_cast<std::uint64_t>(p[i++] - '0');
                fraction = i - first;
                count += fraction;
            }
            const bool exponent = i < n && (p[i] == 'e' || p[i] == 'E');
            if (count > 15 && !exponent) {
                // More digits than a double holds exactly and no exponent
                // (the reals the client writes in full precision): the
                // general conversion of the token read above, correctly
                // rounded; one that it cannot convert takes the long way.
                double d = 0.0;
                const auto res = std::from_chars(p + pos_, p + i, d, std::chars_format::fixed);
                if (res.ec == std::errc() && res.ptr == p + i) {
                    pos_ = i;
                    if (negative) d = -d;
                    if (d == std::trunc(d))
                        if (const auto exact = int64_from_real(d, RealFraction::refused)) return Value(*exact);
                    return Value(d);
                }
            }
            if (count <= 15 && !exponent) {
                pos_ = i;
                if (fraction == 0) {
                    const auto whole = static_cast<std::int64_t>(digits);
                    return Value(negative ? -whole : whole);
                }
                double d = static_cast<double>(digits) / POWERS[fraction];
                if (negative) d = -d;
                if (d == std::trunc(d))
                    if (const auto exact = int64_from_real(d, RealFraction::refused)) return Value(*exact);
                return Value(d);
            }
        }
        const std::size_t start = pos_;
        std::size_t int_digits = 0;  // significant digits before the point
        bool seen_nonzero = false;
        std::ptrdiff_t leading_fraction_zeros = 0;
        while (!at_end() && is_digit(text_[pos_])) {
            if (text_[pos_] != '0') seen_nonzero = true;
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
            std::size_t i = pos_ + 1;
            bool exp_negative = false;
            if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) exp_negative = text_[i++] == '-';
            if (i < text_.size() && is_digit(text_[i])) {
                while (i < text_.size() && is_digit(text_[i])) {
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
        if (res.ec == std::errc::result_out_of_range) {
            // Decimal magnitude of the first significant digit decides
            // between overflow and underflow.
            const long long magnitude = int_digits > 0 ? static_cast<long long>(int_digits) + exponent
                                                       : exponent - leading_fraction_zeros;
            d = (seen_nonzero && magnitude > 0) ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (res.ec != std::errc() || res.ptr != token.data() + token.size()) {
            fail_at("expected number", start);
        }
        if (negative) d = -d;
        if (const auto exact = int64_from_real(d, RealFraction::refused)) return Value(*exact);
        return Value(d);
    }
};

namespace {

// Memory exhaustion on a huge document is reported as the reader's error too.
template <class F>
auto guarded(F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw LuaDataError("lua data too large", 0, 1);
    } catch (const std::length_error&) {
        throw LuaDataError("lua data too large", 0, 1);
    }
}

}  // namespace

Document parse_document(Input text, Limits limits) {
    return guarded([&] { return Parser(text, limits).document(); });
}

ParsedTable parse(Input text, Limits limits) { return parse_document(std::move(text), limits).globals; }

ParsedValue parse_value(Input text, Limits limits) {
    return guarded([&] { return Parser(text, limits).single_value(); });
}

ParsedValue parse_value_at(Input text, std::size_t from, Limits limits) {
    return guarded([&] { return Parser(text, limits, from).single_value(); });
}

}  // namespace helmdeck::lua
