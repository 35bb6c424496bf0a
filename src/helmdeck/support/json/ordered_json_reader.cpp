#include "helmdeck/support/json/ordered_json_reader.hpp"
#include "helmdeck/support/text/utf8.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <type_traits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace helmdeck {

namespace {

// Objects up to this many keys find a repeated key by a plain scan; larger
// ones keep an index of their keys while they are read.
constexpr std::size_t kScanKeys = 16;

// Where each key of a large object stands among its members: an open
// table of member positions, the keys themselves read from the members.
template <class J>
class KeyIndex {
public:
    using Members = std::vector<std::pair<std::string, J>>;

    std::optional<std::size_t> find(const Members& members, const std::string& key) const {
        if (slots_.empty()) return std::nullopt;
        const std::uint64_t h = hash(key);
        for (std::size_t at = h & mask(); slots_[at] != 0; at = (at + 1) & mask()) {
            const std::uint64_t slot = slots_[at];
            if ((slot >> 32) == (h >> 32) && members[(slot & 0xFFFFFFFFu) - 1].first == key)
                return (slot & 0xFFFFFFFFu) - 1;
        }
        return std::nullopt;
    }

    // `position` is where `key` stands (or is about to).
    void add(const Members& members, std::size_t position, const std::string& key) {
        if ((count_ + 1) * 2 > slots_.size()) grow(members);
        place(hash(key), position);
        ++count_;
    }

private:
    static std::uint64_t hash(std::string_view key) {
        std::uint64_t h = 14695981039346656037ull;  // FNV-1a
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    std::size_t mask() const { return slots_.size() - 1; }
    void place(std::uint64_t h, std::size_t position) {
        std::size_t at = h & mask();
        while (slots_[at] != 0) at = (at + 1) & mask();
        slots_[at] = (h & 0xFFFFFFFF00000000ull) | static_cast<std::uint64_t>(position + 1);
    }
    void grow(const Members& members) {
        std::vector<std::uint64_t> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
        for (const std::uint64_t slot : old)
            if (slot != 0) {
                const std::size_t position = (slot & 0xFFFFFFFFu) - 1;
                place(hash(members[position].first), position);
            }
    }

    std::vector<std::uint64_t> slots_;  // high half: the key's hash, low half: position + 1 (0: empty)
    std::size_t count_ = 0;
};

// Builds an ordered document from the library's parse events. Every object
// or array being read is one frame; a value lands where the last key (or
// the array's end) points.
template <class J>
class Builder {
public:
    Builder(J& root, bool allow_exceptions, std::optional<JsonReadLimits> limits,
                   const MemberDivert* divert = nullptr)
        : root_(root), allow_exceptions_(allow_exceptions), limits_(limits), divert_(divert) {}

    bool null() { return put(J(nullptr)); }
    bool boolean(bool value) { return put(J(value)); }
    bool number_integer(typename J::number_integer_t value) { return put(J(value)); }
    bool number_unsigned(typename J::number_unsigned_t value) { return put(J(value)); }
    bool number_float(typename J::number_float_t value, const std::string& literal) {
        return real(value, literal.find_first_of(".eE") == std::string::npos);
    }
    // Under limits, an integer literal beyond 64 bits (read as a real, with
    // neither point nor exponent) ends the parse.
    bool real(double value, bool integer_literal) {
        if (limits_ && integer_literal) return false;
        return put(J(value));
    }
    bool string(std::string& value) { return put(J(std::move(value))); }
    bool binary(typename J::binary_t& value) { return put(J::binary(std::move(value))); }

    bool start_object(std::size_t) {
        if (!enter()) return false;
        J* object = put_container(J::object());
        const bool diverted = divert_ && divert_->take(path_);
        frames_.push_back({object, nullptr, nullptr, diverted, {}});
        path_.emplace_back();
        return true;
    }
    bool key(std::string& name) {
        Frame& frame = frames_.back();
        if (frame.diverted) {
            diverted_key_ = std::move(name);
            scratch_ = nullptr;
            frame.slot = &scratch_;
            return true;
        }
        if (divert_) path_.back() = name;
        auto& members = frame.members;
        if (const auto at = find_key(frame, members, name)) {
            frame.slot = &members[*at].second;
            *frame.slot = nullptr;  // the last value of a repeated key wins, in the first key's place
            return true;
        }
        if (frame.index) frame.index->add(members, members.size(), name);
        members.emplace_back(std::move(name), nullptr);
        frame.slot = &members.back().second;
        if (!frame.index && members.size() > kScanKeys) build_index(frame, members);
        return true;
    }
    bool end_object() {
        // The members move into the object at once: the object's own list
        // holds constant keys, so growing it would copy every member.
        Frame& frame = frames_.back();
        auto& object = frame.value->template get_ref<typename J::object_t&>();
        if constexpr (std::is_same_v<J, OrderedJson>) {
            object.reserve(frame.members.size());
            for (auto& [name, value] : frame.members) object.emplace_back(std::move(name), std::move(value));
        } else {
            for (auto& [name, value] : frame.members) object.emplace_hint(object.end(), std::move(name), std::move(value));
        }
        frames_.pop_back();
        path_.pop_back();
        hand_over();
        return true;
    }
    bool start_array(std::size_t) {
        if (!enter()) return false;
        J* array = put_container(J::array());
        frames_.push_back({array, nullptr, nullptr, false, {}});
        path_.emplace_back();
        return true;
    }
    bool end_array() {
        frames_.pop_back();
        path_.pop_back();
        hand_over();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        failed_ = true;
        if (allow_exceptions_) throw error;
        return false;
    }

    bool failed() const { return failed_; }

private:
    struct Frame {
        J* value;
        J* slot;  // objects: where the value of the last key goes
        std::unique_ptr<KeyIndex<J>> index;
        bool diverted;  // its members go to the divert's sink
        std::vector<std::pair<std::string, J>> members;  // objects: read so far
    };

    // A member of a diverted object is complete when its value is: it goes
    // to the sink, not into the document.
    void hand_over() {
        if (frames_.empty() || !frames_.back().diverted) return;
        if constexpr (std::is_same_v<J, OrderedJson>) divert_->sink(path_, diverted_key_, scratch_);
        scratch_ = nullptr;
    }

    using Members = std::vector<std::pair<std::string, J>>;

    static std::optional<std::size_t> find_key(const Frame& frame, const Members& members, const std::string& name) {
        if (frame.index) return frame.index->find(members, name);
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == name) return i;
        return std::nullopt;
    }

    static void build_index(Frame& frame, const Members& members) {
        frame.index = std::make_unique<KeyIndex<J>>();
        for (std::size_t i = 0; i < members.size(); ++i) frame.index->add(members, i, members[i].first);
    }

    bool enter() {
        if (!limits_) return true;
        return frames_.size() + 1 <= limits_->max_depth;
    }

    // Places a value and answers where it now lives.
    J* place(J&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = frames_.back();
        if (frame.value->is_array()) {
            auto& items = frame.value->template get_ref<typename J::array_t&>();
            items.push_back(std::move(value));
            return &items.back();
        }
        *frame.slot = std::move(value);
        return frame.slot;
    }
    bool put(J&& value) {
        place(std::move(value));
        hand_over();
        return true;
    }
    J* put_container(J&& value) { return place(std::move(value)); }

    J& root_;
    bool allow_exceptions_;
    std::optional<JsonReadLimits> limits_;
    const MemberDivert* divert_;
    std::vector<Frame> frames_;
    std::vector<std::string> path_;  // per frame: the key of its member being read (empty in arrays)
    std::string diverted_key_;
    J scratch_;
    bool failed_ = false;
};


// The text's own scanner: the grammar and the checks of the library's lexer
// (RFC 8259 numbers, strings of well-formed UTF-8 with no raw control
// character, paired surrogate escapes, a leading byte order mark skipped, a
// NUL byte outside a string ending the input, a real that overflows
// refused), several times faster. It drives the builder as the library's
// parser would; a false from the builder or any fault stops it.
template <class Builder>
class FastScanner {
public:
    FastScanner(std::string_view text, Builder& out) : p_(text.data()), end_(text.data() + text.size()), out_(out) {}

    bool document() {
        if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
                return false;
            p_ += 3;
        }
        if (!value()) return false;
        skip_blanks();
        return p_ == end_ || *p_ == '\0';
    }

private:
    enum class Open : char { object, array };

    void skip_blanks() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    // One value, containers read with an explicit stack (no recursion).
    bool value() {
        std::vector<Open> open;
        for (;;) {
            skip_blanks();
            if (p_ >= end_) return false;
            const char c = *p_;
            bool done = true;  // a whole value was read
            if (c == '{') {
                ++p_;
                if (!out_.start_object(static_cast<std::size_t>(-1))) return false;
                skip_blanks();
                if (p_ < end_ && *p_ == '}') {
                    ++p_;
                    out_.end_object();
                } else {
                    if (!key()) return false;
                    open.push_back(Open::object);
                    done = false;
                }
            } else if (c == '[') {
                ++p_;
                if (!out_.start_array(static_cast<std::size_t>(-1))) return false;
                skip_blanks();
                if (p_ < end_ && *p_ == ']') {
                    ++p_;
                    out_.end_array();
                } else {
                    open.push_back(Open::array);
                    done = false;
                }
            } else if (c == '"') {
                ++p_;
                if (!string(text_) || !out_.string(text_)) return false;
            } else if (c == 't') {
                if (!literal("true") || !out_.boolean(true)) return false;
            } else if (c == 'f') {
                if (!literal("false") || !out_.boolean(false)) return false;
            } else if (c == 'n') {
                if (!literal("null") || !out_.null()) return false;
            } else if (c == '-' || (c >= '0' && c <= '9')) {
                if (!number()) return false;
            } else {
                return false;
            }
            if (!done) continue;
            // After a value: a separator, or the end of its containers.
            for (;;) {
                if (open.empty()) return true;
                skip_blanks();
                if (p_ >= end_) return false;
                const char sep = *p_++;
                if (sep == ',') {
                    if (open.back() == Open::object && !key()) return false;
                    break;
                }
                if (open.back() == Open::object ? sep != '}' : sep != ']') return false;
                if (open.back() == Open::object) out_.end_object();
                else out_.end_array();
                open.pop_back();
            }
        }
    }

    // A member's key and its ":".
    bool key() {
        skip_blanks();
        if (p_ >= end_ || *p_ != '"') return false;
        ++p_;
        if (!string(text_) || !out_.key(text_)) return false;
        skip_blanks();
        if (p_ >= end_ || *p_ != ':') return false;
        ++p_;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(std::uint32_t& out) {
        if (end_ - p_ < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex(p_[i]);
            if (h < 0) return false;
            out = out * 16 + static_cast<std::uint32_t>(h);
        }
        p_ += 4;
        return true;
    }

    // The length of the well-formed UTF-8 sequence at p_ (lead byte >= 0x80), 0 when none.
    std::size_t utf8_length() const {
        const auto at = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const auto tail = [&](std::ptrdiff_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
            return p_ + i < end_ && at(i) >= lo && at(i) <= hi;
        };
        const unsigned lead = at(0);
        if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
        if (lead == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return tail(1) && tail(2) ? 3 : 0;
        if (lead == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
        if (lead == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
        if (lead == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
        return 0;
    }

    // p_ just after the opening quote: the text up to the closing one.
    bool string(std::string& out) {
        out.clear();
        for (;;) {
            const char* run = p_;
            while (p_ < end_) {
                const auto c = static_cast<unsigned char>(*p_);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++p_;
            }
            out.append(run, static_cast<std::size_t>(p_ - run));
            if (p_ >= end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) {
                const std::size_t n = utf8_length();
                if (n == 0) return false;
                out.append(p_, n);
                p_ += n;
                continue;
            }
            // An escape.
            if (end_ - p_ < 2) return false;
            const char e = p_[1];
            p_ += 2;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8::append(out, static_cast<char32_t>(cp));
                    break;
                }
                default: return false;
            }
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number() {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ >= end_ || !digit(*p_)) return false;
        if (*p_ == '0') ++p_;
        else
            while (p_ < end_ && digit(*p_)) ++p_;
        bool integer = true;
        if (p_ < end_ && *p_ == '.') {
            integer = false;
            ++p_;
            if (p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            integer = false;
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= end_ || !digit(*p_)) return false;
            while (p_ < end_ && digit(*p_)) ++p_;
        }
        const std::string_view literal(start, static_cast<std::size_t>(p_ - start));
        if (integer) {
            std::uint64_t magnitude = 0;
            bool fits = true;
            for (const char d : literal.substr(negative ? 1 : 0))
                if (__builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                    __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(d - '0'), &magnitude)) {
                    fits = false;
                    break;
                }
            if (fits && !negative) return out_.number_unsigned(magnitude);
            constexpr std::uint64_t min_magnitude = std::uint64_t(1) << 63;
            if (fits && magnitude <= min_magnitude) {
                const auto value = magnitude == min_magnitude ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
                return out_.number_integer(value);
            }
        }
        double value = 0;
        const auto [end, ec] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
        if (ec == std::errc::result_out_of_range) {
            // Beyond the range of a double, or below its smallest step: the C
            // reader tells which (a real that overflows is no JSON number here).
            static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
            const std::string copy(literal);
            value = strtod_l(copy.c_str(), nullptr, c_locale);
        } else if (ec != std::errc() || end != literal.data() + literal.size()) {
            return false;
        }
        if (!std::isfinite(value)) return false;
        return out_.real(value, integer);
    }

    const char* p_;
    const char* end_;
    Builder& out_;
    std::string text_;
};

// The fast scanner first; when it refuses the text and no divert is in
// play, the library's own parser reads it again through the same builder:
// it names the fault (its exception), and any text the scanner refused
// that the library takes is still read the library's way.
template <class J>
J parse_with(std::string_view text, bool allow_exceptions, bool* ok, const MemberDivert* divert = nullptr,
             std::optional<JsonReadLimits> limits = std::nullopt) {
    {
        J root;
        Builder<J> builder(root, false, limits, divert);
        FastScanner scanner(text, builder);
        if (scanner.document()) {
            *ok = true;
            return root;
        }
    }
    *ok = false;
    if (divert) return J();
    J root;
    Builder<J> builder(root, allow_exceptions, limits);
    *ok = J::sax_parse(text, &builder, OrderedJson::input_format_t::json, true, false) && !builder.failed();
    return root;
}

}  // namespace

OrderedJson parse_ordered_json(std::string_view text) {
    bool ok = false;
    return parse_with<OrderedJson>(text, true, &ok);
}

OrderedJson parse_ordered_json_or_discarded(std::string_view text) { return parse_ordered_json_or_discarded(text, {}); }

OrderedJson parse_ordered_json_or_discarded(std::string_view text, const MemberDivert& divert) {
    bool ok = false;
    OrderedJson root;
    try {
        root = parse_with<OrderedJson>(text, false, &ok, divert.take && divert.sink ? &divert : nullptr);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok) return OrderedJson(OrderedJson::value_t::discarded);
    return root;
}

std::optional<OrderedJson> read_ordered_json_bounded(std::string_view text, const JsonReadLimits& limits) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    bool ok = false;
    OrderedJson root;
    try {
        root = parse_with<OrderedJson>(text, false, &ok, nullptr, limits);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return root;
}

std::optional<Json> read_json_bounded(std::string_view text, const JsonReadLimits& limits) {
    // The library's reader takes a NUL byte for the end of the input, so a
    // document followed by NULs would pass as one value: no raw NUL is JSON.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    bool ok = false;
    Json root;
    try {
        root = parse_with<Json>(text, false, &ok, nullptr, limits);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    if (!ok || root.is_discarded()) return std::nullopt;
    return root;
}

}  // namespace helmdeck
