// The reference route-bundle index (see reference_bundle_reader.hpp): the
// earlier event parser, streaming window and builder, unchanged but for their
// namespace.

#include "reference_bundle_reader.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck::coverage_reference {

namespace json {

// A string token: its text between the quotes, still escaped.
struct JsonText {
    // A view into the text being parsed, so a JsonText must not outlive that text or be kept after
    // its buffer changes.
    std::string_view raw;
    bool escaped = false;

    // The decoded text (escapes resolved; invalid UTF-8 left as it is).
    std::string decoded() const;
    // Equality with plain (unescaped) text.
    bool equals(std::string_view plain) const { return escaped ? decoded() == plain : raw == plain; }
};

namespace detail {

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool digit(char c) { return c >= '0' && c <= '9'; }
inline bool hex(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Scans a string starting after its opening quote; false when malformed.
inline bool scan_string(std::string_view t, std::size_t& i, JsonText& out) {
    // On entry i is just past the opening quote; on success it ends just past the closing one. On
    // failure i stays wherever the scan stopped, so the caller must give up.
    const std::size_t start = i;
    const std::size_t n = t.size();
    bool escaped = false;
    while (i < n) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
        // negative and fail the control character test below.
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '"') {
            out = JsonText{t.substr(start, i - start), escaped};
            ++i;
            return true;
        }
        if (c < 0x20) return false;
        if (c == '\\') {
            escaped = true;
            if (++i >= n) return false;
            const char e = t[i];
            if (e == 'u') {
                // All four hex digits are checked here, which is what lets decoded() read them
                // later without any bounds or digit checks of its own.
                if (i + 4 >= n || !hex(t[i + 1]) || !hex(t[i + 2]) || !hex(t[i + 3]) || !hex(t[i + 4])) return false;
                i += 4;
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                       e != 't') {
                return false;
            }
        }
        ++i;
    }
    return false;
}

// Scans a number or NaN / Infinity / -Infinity; integer set when it is one
// that fits 64 bits.
inline bool scan_number(std::string_view t, std::size_t& i, bool& is_integer, std::int64_t& value) {
    const std::size_t start = i;
    const std::size_t n = t.size();
    is_integer = false;
    // Tested before the sign is skipped, so "NaN" passes but "-NaN" does not; "Infinity" is tested
    // after it and so passes with or without a minus.
    if (t.substr(i, 3) == "NaN") {
        i += 3;
        return true;
    }
    if (i < n && t[i] == '-') ++i;
    if (t.substr(i, 8) == "Infinity") {
        i += 8;
        return true;
    }
    if (i >= n || !digit(t[i])) return false;
    // A leading zero stands alone. For "012" the scan ends after the 0, and the parser then
    // rejects the 1 because it expects a comma or a closing bracket.
    if (t[i] == '0') {
        ++i;
    } else {
        while (i < n && digit(t[i])) ++i;
    }
    // Stays true only without a fraction or exponent, so "12" can be an integer while "12.0" and
    // "1e3" are valid numbers that are not reported as one.
    bool plain = true;
    if (i < n && t[i] == '.') {
        plain = false;
        ++i;
        if (i >= n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        plain = false;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (i >= n || !digit(t[i])) return false;
        while (i < n && digit(t[i])) ++i;
    }
    if (plain) {
        // from_chars reports an error when the value exceeds 64 bits. Such a number is still valid
        // JSON, so the scan succeeds with is_integer false and the caller passes on its raw text.
        const auto [ptr, ec] = std::from_chars(t.data() + start, t.data() + i, value);
        is_integer = ec == std::errc() && ptr == t.data() + i;
    }
    return true;
}

}  // namespace detail

// Parses exactly one JSON object (blanks around it allowed); false when the
// text is anything else.
template <class Handler>
bool parse_object(std::string_view t, Handler& h) {
    using namespace detail;
    const std::size_t n = t.size();
    std::size_t i = 0;
    std::vector<bool> in_object;  // the open containers: object or array
    auto skip = [&] {
        while (i < n && blank(t[i])) ++i;
    };
    skip();
    // The brace is only looked at, not consumed, so the outermost object goes through the same
    // Value step as a nested one and also produces start_object.
    if (i >= n || t[i] != '{') return false;

    // What the grammar allows next: a value, a member name, or whatever may follow a finished
    // value. Events reach the handler as the text is read, so a false result can come after some
    // of them were delivered.
    enum class Next { Value, Key, After } next = Next::Value;
    while (true) {
        if (next == Next::Value) {
            skip();
            if (i >= n) return false;
            const char c = t[i];
            if (c == '{') {
                ++i;
                h.start_object();
                in_object.push_back(true);
                skip();
                if (i < n && t[i] == '}') {
                    ++i;
                    in_object.pop_back();
                    h.end_object();
                    next = Next::After;
                } else {
                    // Only an object just opened may close without a member. After a comma the Key
                    // step demands a quote, so {"a":1,} is rejected.
                    next = Next::Key;
                }
                continue;
            }
            if (c == '[') {
                ++i;
                h.start_array();
                in_object.push_back(false);
                skip();
                // When the array is not empty, next is still Value and the loop reads the first
                // element. In [1,] the bracket after the comma reaches the number scan, which
                // fails.
                if (i < n && t[i] == ']') {
                    ++i;
                    in_object.pop_back();
                    h.end_array();
                    next = Next::After;
                }
                continue;
            }
            if (c == '"') {
                ++i;
                JsonText text;
                if (!scan_string(t, i, text)) return false;
                h.string(text);
            } else if (c == 't' && t.substr(i, 4) == "true") {
                h.other(t.substr(i, 4));
                i += 4;
            } else if (c == 'f' && t.substr(i, 5) == "false") {
                h.other(t.substr(i, 5));
                i += 5;
            } else if (c == 'n' && t.substr(i, 4) == "null") {
                h.other(t.substr(i, 4));
                i += 4;
            } else {
                // Whatever is left must be a number. The start is kept so that a fraction, NaN or
                // an oversized integer can be handed over exactly as written.
                const std::size_t start = i;
                bool is_integer = false;
                std::int64_t value = 0;
                if (!scan_number(t, i, is_integer, value)) return false;
                if (is_integer) {
                    h.integer(value);
                } else {
                    h.other(t.substr(start, i - start));
                }
            }
            next = Next::After;
        } else if (next == Next::Key) {
            skip();
            if (i >= n || t[i] != '"') return false;
            ++i;
            JsonText name;
            if (!scan_string(t, i, name)) return false;
            skip();
            if (i >= n || t[i] != ':') return false;
            ++i;
            h.key(name);
            next = Next::Value;
        } else {
            // An empty stack here means the outermost object has closed. Only blanks may follow
            // it, so a second object or stray text makes the parse fail.
            if (in_object.empty()) {
                skip();
                return i == n;
            }
            skip();
            if (i >= n) return false;
            const char c = t[i++];
            if (c == ',') {
                // The innermost container decides what a comma leads to: another member name in an
                // object, another value in an array.
                next = in_object.back() ? Next::Key : Next::Value;
            } else if (c == (in_object.back() ? '}' : ']')) {
                const bool object = in_object.back();
                in_object.pop_back();
                if (object) {
                    h.end_object();
                } else {
                    h.end_array();
                }
            } else {
                return false;
            }
        }
    }
}


namespace {
// Expects a character that hex() accepts; for example 'b' gives 11. Other input gives a
// meaningless number, not an error.
unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}
unsigned read_hex4(std::string_view t, std::size_t at) {
    return (hex_value(t[at]) << 12) | (hex_value(t[at + 1]) << 8) | (hex_value(t[at + 2]) << 4) |
           hex_value(t[at + 3]);
}
}  // namespace

std::string JsonText::decoded() const {
    if (!escaped) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Stepping past the backslash stays in range because scan_string refuses a string that
        // ends in the middle of an escape.
        const char e = raw[++i];
        switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                // Here i is on the 'u', so the digits start at i + 1. Adding 4 leaves i on the
                // last digit, and the loop's own increment then moves past the escape.
                char32_t cp = read_hex4(raw, i + 1);
                i += 4;
                // A surrogate pair makes one code point; a lone surrogate
                // becomes U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < raw.size() && raw[i + 1] == '\\' &&
                    raw[i + 2] == 'u') {
                    const char32_t low = read_hex4(raw, i + 3);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        i += 6;
                    }
                }
                utf8::append(out, cp);
                break;
            }
            default: out.push_back(e); break;  // " \ /
        }
    }
    return out;
}

}  // namespace json
namespace {

struct FileCloser {
    // unique_ptr does not call its deleter for a null pointer, so a failed fopen never leads to
    // fclose on null.
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The window of bundle text in memory: consumed text before `pos`, unread
// text after it, filled one chunk at a time.
class Window {
public:
    Window(const std::filesystem::path& file, const BundleReaderLimits& limits)
        : file_(std::fopen(file.c_str(), "rb")), limits_(limits) {
        if (!file_) throw IoError("cannot open " + file.string());
        // A chunk size of 0 is raised to 1, since a read of zero bytes would look like the end of
        // the file.
        chunk_.resize(limits_.chunk_size == 0 ? 1 : limits_.chunk_size);
    }

    // Appends the next chunk; false (and ended) when the read was empty.
    bool fill() {
        if (ended_) return false;
        const std::size_t n = std::fread(chunk_.data(), 1, chunk_.size(), file_.get());
        if (n == 0) {
            // fread returns 0 both at the end and on an error, so ferror must tell them apart;
            // otherwise a failed read would pass for a short bundle.
            if (std::ferror(file_.get())) throw IoError("read failed");
            ended_ = true;
            return false;
        }
        // A short read still counts as success, and the end is noticed by the next call. Appending
        // may move the buffer, so views into text() taken earlier are no longer valid, while
        // indices are.
        text_.append(chunk_.data(), n);
        return true;
    }

    bool ended() const { return ended_; }
    std::string& text() { return text_; }
    // Index of the next unread character in text(). Code that erases from the front must adjust
    // it, as compact() does.
    std::size_t pos = 0;

    // Drops consumed text once it passes the limit.
    void compact() {
        // Erasing from the front moves all the text that remains, so it waits until enough has
        // been consumed. Every index and view into the text is stale after it, which limits when
        // it may be called.
        if (pos > limits_.drop_consumed) {
            text_.erase(0, pos);
            pos = 0;
        }
    }

private:
    std::unique_ptr<std::FILE, FileCloser> file_;
    BundleReaderLimits limits_;
    std::string chunk_;
    std::string text_;
    bool ended_ = false;
};

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position just after `"routes"` blanks `:` blanks `[`, or npos.
std::size_t find_routes_array(std::string_view text) {
    static constexpr std::string_view key = "\"routes\"";
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(key, from);
        if (at == std::string_view::npos) return at;
        std::size_t i = at + key.size();
        while (i < text.size() && is_json_blank(text[i])) ++i;
        // For the text "routes" : [{ the key takes indices 0 to 7, the colon is at 9 and the
        // bracket at 11, so the result is 12, the index of the first brace.
        if (i < text.size() && text[i] == ':') {
            ++i;
            while (i < text.size() && is_json_blank(text[i])) ++i;
            if (i < text.size() && text[i] == '[') return i + 1;
        }
        // This occurrence was a plain string value, had a value that is not an array, or was cut
        // off by the end of the text. In the last case npos makes the caller read more and search
        // again.
        from = at + 1;
    }
}

// Finds the end of the object that starts at a "{", across chunks: counts
// braces outside strings. For valid JSON this is exactly where a decoder
// stops; text that is not valid JSON fails to decode afterwards anyway.
class ObjectEndScanner {
public:
    // The start must be the index of the opening brace, because depth counts from 0 and that brace
    // raises it to 1.
    explicit ObjectEndScanner(std::size_t start) : scan_(start) {}

    // Scans as far as the text goes; the position after the closing "}" or npos.
    std::size_t advance(std::string_view text) {
        const char* data = text.data();
        const std::size_t n = text.size();
        // Resumes where the last call stopped, with depth and string state kept, so no text is
        // scanned twice. The caller may append between calls but must not erase from the front.
        std::size_t i = scan_;
        while (i < n) {
            const char c = data[i];
            // Braces inside strings do not count. In {"a":"}"} the brace at index 6 is passed
            // over, and the one at index 8 ends the object with result 9.
            if (in_string_) {
                if (escape_) {
                    // The character after a backslash is dropped unseen, so \" does not close the
                    // string, and in \\" the quote does.
                    escape_ = false;
                } else if (c == '\\') {
                    escape_ = true;
                } else if (c == '"') {
                    in_string_ = false;
                }
            } else if (c == '"') {
                in_string_ = true;
            } else if (c == '{') {
                ++depth_;
            } else if (c == '}') {
                if (--depth_ == 0) {
                    scan_ = i + 1;
                    return scan_;
                }
            }
            ++i;
        }
        scan_ = i;
        return std::string_view::npos;
    }

private:
    std::size_t scan_;
    long depth_ = 0;
    bool in_string_ = false;
    bool escape_ = false;
};

// The character at text[pos] for an error message: one code point, with
// invalid bytes shown as U+FFFD.
std::string char_at(std::string_view text, std::size_t pos) {
    std::string out;
    utf8::append(out, utf8::decode_next(text, pos));
    return out;
}

}  // namespace

// Hands over each object of the array in file order. The view points into the window and is good
// only during the callback, which must copy what it wants to keep. Exceptions from the callback
// pass through and end the walk.
void stream_route_objects(const std::filesystem::path& bundle,
                          const std::function<void(std::string_view)>& on_object,
                          const BundleReaderLimits& limits) {
    Window w(bundle, limits);
    std::string& text = w.text();

    // The start of the array.
    while (true) {
        const bool more = w.fill();
        // The search runs even when the fill brought nothing, and only then is the bundle given
        // up. An empty file therefore ends in the same error as one with no matching array.
        const std::size_t after = find_routes_array(text);
        if (after != std::string_view::npos) {
            w.pos = after;
            break;
        }
        if (!more) throw CoverageError("no route sections found in bundle");
        // Keeps the end of the text because the key, colon and bracket may be split between two
        // chunks. The tail has to be long enough to hold all but the last character of that
        // sequence, blanks included.
        if (text.size() > limits.search_tail) text.erase(0, text.size() - limits.search_tail);
    }

    while (true) {
        // Separators between objects.
        while (true) {
            while (w.pos < text.size() &&
                   (is_json_blank(text[w.pos]) || text[w.pos] == ',')) {
                ++w.pos;
            }
            if (w.pos < text.size()) break;
            // The end of the file between objects ends the walk just as a closing bracket does.
            if (w.ended() || !w.fill()) return;
        }
        const char c = text[w.pos];
        if (c == ']') return;
        // Array elements must be objects; a number, string or nested array here is an error.
        if (c != '{') {
            // Make sure a multi-byte character is whole before showing it.
            while (text.size() - w.pos < 4 && w.fill()) {
            }
            throw CoverageError("unexpected token in routes array: '" + char_at(text, w.pos) + "'");
        }

        // One object, reading more chunks until it is whole.
        const std::size_t start = w.pos;
        ObjectEndScanner scanner(start);
        std::size_t end;
        // The string is turned into a fresh view on each pass, because fill() may have moved its
        // buffer. The start index stays right since nothing is erased inside this loop.
        while ((end = scanner.advance(text)) == std::string_view::npos) {
            // The size limit is tested before reading on, so an object that never closes cannot
            // pull the whole rest of the file into memory. It applies only while the object is
            // still incomplete.
            if (text.size() - start > limits.max_object || w.ended() || !w.fill()) {
                throw CoverageError("unparseable route object");
            }
        }
        on_object(std::string_view(text).substr(start, end - start));
        // The order matters: the callback must be done with its view and pos must be past the
        // object before compact() may erase that text.
        w.pos = end;
        w.compact();
    }
}

namespace {

// Which part of a route an object is. Names such as "key" or "start" count only in an object with
// the right role, so the same names elsewhere in the route are ignored.
enum class Role { Route, Profile, LevelRange, Other };
enum class Field { None, Key, Start, End };

// One open container. The members below describe the key last read in it and are overwritten by
// the next key; for an array they keep their defaults.
struct Frame {
    bool object = false;
    Role role = Role::Other;
    // Not tied to a role: a questId member counts at any depth of the route, as long as its value
    // is directly an integer.
    bool key_is_qid = false;
    Role child_role = Role::Other;  // role of an object value under the current key
    Field field = Field::None;      // what the current key's value fills
};

// Level text "12", " 12 ", "-3", "+4" as an integer.
std::optional<std::int64_t> integer_text(std::string_view text) {
    // isspace is undefined for negative values other than EOF, hence the cast for bytes above
    // 0x7F.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // from_chars takes a minus but no plus, so "+4" is cut to "4" first. A lone "+" becomes empty
    // and gives no value.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Demands that the whole text was used: "12a" stops at the a and "12.5" at the dot, and both
    // give no value, as does a number beyond 64 bits.
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Collects the route facts while the object goes through the parser.
class FactsHandler {
public:
    explicit FactsHandler(RouteFacts& facts) : facts_(facts) {}

    void other(std::string_view raw) {
        Frame* f = top();
        // Array elements have no key of their own, so they fill nothing.
        if (!f || !f->object) return;
        switch (f->field) {
            case Field::Key:
                // A null key counts as absent, not as the wrong type: with no value and no problem
                // left, the index build reports it as a missing member.
                if (raw == "null") {
                    facts_.profile_key.reset();
                    facts_.key_problem.clear();
                } else {
                    key_not_text();
                }
                break;
            // Reached by true, false, null, fractions, NaN and integers too large for 64 bits.
            // Only the problem text is set; any earlier number stays in start but must not be used
            // while a problem is present.
            case Field::Start: facts_.start_problem = "levelRange.start is not an integer: " + std::string(raw); break;
            case Field::End: facts_.end_problem = "levelRange.end is not an integer: " + std::string(raw); break;
            case Field::None: break;
        }
    }

    void integer(std::int64_t v) {
        Frame* f = top();
        if (!f || !f->object) return;
        // Repeated questId members add up instead of replacing each other. Integers inside an
        // array under questId are not taken, because the innermost frame is then the array.
        if (f->key_is_qid) facts_.qids.push_back(v);
        switch (f->field) {
            case Field::Key: key_not_text(); break;
            case Field::Start: facts_.start = v; facts_.start_problem.clear(); break;
            case Field::End: facts_.end = v; facts_.end_problem.clear(); break;
            case Field::None: break;
        }
    }

    void string(const json::JsonText& text) {
        Frame* f = top();
        if (!f || !f->object) return;
        switch (f->field) {
            case Field::Key:
                // Escapes are resolved before the repair, and clearing the problem lets a later
                // valid key override an earlier bad one.
                facts_.profile_key = utf8::repaired(text.decoded());
                facts_.key_problem.clear();
                break;
            case Field::Start: set_level_text(facts_.start, facts_.start_problem, "start", text.decoded()); break;
            case Field::End: set_level_text(facts_.end, facts_.end_problem, "end", text.decoded()); break;
            case Field::None: break;
        }
    }

    void start_object() {
        // Used only for the outermost object, when no frame is open yet. Any object directly
        // inside an array gets Role::Other.
        Role role = Role::Route;
        if (Frame* f = top()) {
            // Must come before the push, while the parent is still the top frame. An object given
            // as profile.key or levelRange.start is recorded here as a wrong type.
            container_value(*f);
            role = f->object ? f->child_role : Role::Other;
        }
        if (role == Role::Profile) facts_.has_profile = true;
        // Both bounds count as missing until their values arrive and clear the texts. With only a
        // start given, the end keeps its message and the route is refused later.
        if (role == Role::LevelRange) {
            facts_.start_problem = "missing member levelRange.start";
            facts_.end_problem = "missing member levelRange.end";
        }
        stack_.push_back(Frame{true, role});
    }
    void end_object() { stack_.pop_back(); }
    void start_array() {
        if (Frame* f = top()) container_value(*f);
        stack_.push_back(Frame{false, Role::Other});
    }
    void end_array() { stack_.pop_back(); }

    void key(const json::JsonText& k) {
        // The stack cannot be empty here, because parse_object sends keys only inside an open
        // object.
        Frame& f = stack_.back();
        f.key_is_qid = k.equals("questId");
        f.child_role = Role::Other;
        f.field = Field::None;
        if (f.role == Role::Route) {
            // A repeated member replaces the earlier one.
            if (k.equals("profile")) {
                f.child_role = Role::Profile;
                // has_profile turns true again only when the value opens as an object, so
                // "profile": 5 ends up reported as a missing profile.
                facts_.has_profile = false;
                facts_.profile_key.reset();
                facts_.key_problem.clear();
            } else if (k.equals("levelRange")) {
                f.child_role = Role::LevelRange;
                // Stands if the value is not an object; when it is one, start_object replaces it
                // with the narrower message about the single member.
                facts_.start_problem = "missing member levelRange";
                facts_.end_problem = "missing member levelRange";
            }
        } else if (f.role == Role::Profile && k.equals("key")) {
            f.field = Field::Key;
        } else if (f.role == Role::LevelRange && k.equals("start")) {
            f.field = Field::Start;
        } else if (f.role == Role::LevelRange && k.equals("end")) {
            f.field = Field::End;
        }
    }

private:
    // The pointer is valid only until the next push, which may move the frames.
    Frame* top() { return stack_.empty() ? nullptr : &stack_.back(); }

    // An object or array as the value of the current key.
    void container_value(Frame& f) {
        // A container inside an array is an element, not the value of a key, so it cannot make a
        // field wrong.
        if (!f.object) return;
        switch (f.field) {
            case Field::Key: key_not_text(); break;
            case Field::Start: facts_.start_problem = "levelRange.start is not an integer"; break;
            case Field::End: facts_.end_problem = "levelRange.end is not an integer"; break;
            case Field::None: break;
        }
    }

    void key_not_text() {
        // Drops a key accepted earlier in the same object, so that the last value given decides.
        facts_.profile_key.reset();
        facts_.key_problem = "profile.key is not text";
    }

    static void set_level_text(std::int64_t& level, std::string& problem, const char* name,
                               const std::string& text) {
        if (const auto v = integer_text(text)) {
            // A text of " 12 " sets the level to 12, while "12a" leaves the level as it was and
            // records the problem with the text as written.
            level = *v;
            problem.clear();
        } else {
            problem = std::string("levelRange.") + name + " is not an integer: '" + utf8::repaired(text) + "'";
        }
    }

    RouteFacts& facts_;
    std::vector<Frame> stack_;
};

// On false the facts may be partly filled, so the caller must discard them.
bool parse_facts(std::string_view text, RouteFacts& facts) {
    FactsHandler handler(facts);
    return json::parse_object(text, handler);
}

// Builds the per-profile, per-band quest sets in first-seen order.
class CoverageCollector {
public:
    // A route without quest ids still creates its profile and band, so they appear in the result
    // with an empty list.
    void add(const std::string& key, const std::string& band, const std::vector<std::int64_t>& qids) {
        // The map holds positions, not pointers, because the vectors move their elements as they
        // grow. Keys A, B, A give positions 0, 1 and 0 again, which also keeps the order of first
        // appearance.
        auto [pit, pnew] = profile_at_.try_emplace(key, profiles_.size());
        if (pnew) profiles_.push_back(Profile{key, {}, {}});
        Profile& p = profiles_[pit->second];
        auto [bit, bnew] = p.band_at.try_emplace(band, p.bands.size());
        if (bnew) p.bands.push_back(CoverageBand{band, {}});
        auto& list = p.bands[bit->second].qids;
        list.insert(list.end(), qids.begin(), qids.end());
    }

    // Call once, at the end: keys and bands are moved out, so the collector is not usable
    // afterwards.
    std::vector<CoverageProfile> finish() {
        std::vector<CoverageProfile> out;
        out.reserve(profiles_.size());
        for (auto& p : profiles_) {
            for (auto& b : p.bands) {
                // unique drops only neighbouring duplicates, so the sort must come first: 7, 3, 7
                // becomes 3, 7, 7 and then 3, 7.
                std::sort(b.qids.begin(), b.qids.end());
                b.qids.erase(std::unique(b.qids.begin(), b.qids.end()), b.qids.end());
            }
            out.push_back(CoverageProfile{std::move(p.key), std::move(p.bands)});
        }
        return out;
    }

private:
    struct Profile {
        std::string key;
        std::vector<CoverageBand> bands;
        std::unordered_map<std::string, std::size_t> band_at;
    };
    std::vector<Profile> profiles_;
    std::unordered_map<std::string, std::size_t> profile_at_;
};

}  // namespace

RouteFacts read_route_facts(std::string_view object_text) {
    RouteFacts facts;
    if (parse_facts(object_text, facts)) return facts;
    throw CoverageError("unparseable route object");
}

CoverageIndex build_coverage_index(const std::filesystem::path& bundle,
                                   const BundleReaderLimits& limits) {
    CoverageCollector collector;
    std::int64_t count = 0;
    // The qualified names here pin the calls to this namespace; plain ones could also find
    // same-named functions in the namespace of the argument types.
    coverage_reference::stream_route_objects(
        bundle,
        [&](std::string_view text) {
            // Counted before any check, so messages number the routes from 1 and name the one that
            // failed. The first bad route stops the whole build.
            ++count;
            const RouteFacts facts = coverage_reference::read_route_facts(text);
            const std::string prefix = "incomplete route " + std::to_string(count) + ": ";
            // The order of checks picks the message: a missing profile also means no key, so it
            // has to be tested first, and a key of the wrong type is named before a missing one.
            if (!facts.has_profile) throw CoverageError(prefix + "missing member profile");
            if (!facts.key_problem.empty()) throw CoverageError(prefix + facts.key_problem);
            if (!facts.profile_key) throw CoverageError(prefix + "missing member profile.key");
            if (!facts.start_problem.empty()) throw CoverageError(prefix + facts.start_problem);
            if (!facts.end_problem.empty()) throw CoverageError(prefix + facts.end_problem);
            if (facts.profile_key->empty()) throw CoverageError(prefix + "missing profile key");
            // The band is identified by its text: 10 and 20 give "10-20", and -3 and 5 give
            // "-3-5". Routes with the same profile key and band are merged.
            collector.add(*facts.profile_key,
                          std::to_string(facts.start) + "-" + std::to_string(facts.end), facts.qids);
        },
        limits);
    // An array that was found but holds no objects gets the same error as a bundle without the
    // array.
    if (count == 0) throw CoverageError("no route sections found in bundle");

    CoverageIndex index;
    index.ok = true;
    index.source = bundle.string();
    const FileStamp stamp = file_stamp(bundle);
    index.size = stamp.size;
    index.mtime = stamp.mtime_ns;
    // The number of routes read, not of distinct bands, since several routes may share one.
    index.sections = count;
    index.coverage = collector.finish();
    return index;
}

}  // namespace helmdeck::coverage_reference
