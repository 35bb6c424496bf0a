// One pass over the bundle's text with an index and an explicit stack of the
// open containers: strings without escapes are copied as they stand (after
// a strict UTF-8 check, the loader's), integers as their digits, reals and
// escaped strings through the one JSON writer's own functions.

#include "helmdeck/phase2/phase2_bundle_stream.hpp"
#include "helmdeck/support/text/utf8.hpp"

#include <charconv>
#include <cstdint>
#include <deque>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace helmdeck {
namespace {

// Deeper nesting is left to the whole-document path.
constexpr std::size_t MAX_DEPTH = 1000;
// Up to this many names an object's repeated names are found by a linear search.
constexpr std::size_t LINEAR_NAMES = 24;

bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

unsigned hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// Well-formed UTF-8 as RFC 3629 defines it (no overlong forms, no
// surrogates, nothing past U+10FFFF): what the loader accepts in a string.
bool valid_utf8(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    // Also guards the end of the text: a sequence cut short by the closing quote or an escape
    // fails here instead of reading on past n.
    auto cont = [&](std::size_t at, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return at < n && s[at] >= lo && s[at] <= hi;
    };
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!cont(i + 1)) return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // E0 followed by less than A0 would be an overlong form of something below U+0800, and
            // ED followed by more than 9F would be a surrogate.
            const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
            const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2)) return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // F0 followed by less than 90 would encode something below U+10000, and F4 followed by
            // more than 8F something above U+10FFFF.
            const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
            if (!cont(i + 1, lo, hi) || !cont(i + 2) || !cont(i + 3)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// State of one open container. Frames of closed containers stay in the rewriter's vector and are
// reused at the same depth, so open() has to reset every field: a leftover `record` or
// `patch_target` would count or patch the wrong container. The names are views into the input or
// into the rewriter's owned_ store.
struct Frame {
    bool object = false;
    bool patch_target = false;        // the `patchLayers` list: the layer goes at its end
    std::size_t count = 0;            // elements so far
    SectionCounts* record = nullptr;  // where the members' element counts go
    std::string_view name;            // the current member's name, decoded
    std::size_t owned_mark = 0;       // decoded names of the rewriter's store from here on are this object's
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> name_set;  // once there are more than LINEAR_NAMES

    void open(bool is_object, std::size_t mark) {
        object = is_object;
        patch_target = false;
        count = 0;
        record = nullptr;
        name = {};
        owned_mark = mark;
        names.clear();
        if (!name_set.empty()) name_set.clear();
    }

    // False when the object already has the name.
    bool add_name(std::string_view n) {
        if (!name_set.empty()) return name_set.insert(n).second;
        for (const auto& seen : names)
            if (seen == n) return false;
        names.push_back(n);
        // The 25th name moves the search to the set, seeded with the names so far. From then on
        // the set is not empty, so the first line of this method answers and the vector stops
        // growing.
        if (names.size() > LINEAR_NAMES) name_set.insert(names.begin(), names.end());
        return true;
    }
};

class Rewriter {
public:
    // The text, the layer and the sink are borrowed, not copied, so they must outlive run(). The
    // extra room in the buffer takes in elements that carry it past the piece size before the next
    // flush.
    Rewriter(std::string_view text, std::string_view layer, const std::function<void(std::string_view)>& out,
             std::size_t piece)
        : p_(text.data()), n_(text.size()), layer_(layer), sink_(out), piece_(piece == 0 ? 1 : piece) {
        buf_.reserve(piece_ + 4096);
    }

    // Drives the pass as a loop over the open containers, without recursion. `step` says what may
    // come next: for [1, 2] it goes ItemOrClose, CommaOrClose, Item, CommaOrClose and ends at the
    // bracket. An object of this class is good for one run, since the position, the counts and the
    // flags are not reset.
    std::optional<StreamedPatch> run() {
        if (n_ >= 3 && p_[0] == '\xEF' && p_[1] == '\xBB' && p_[2] == '\xBF') i_ = 3;
        skip_blanks();
        if (i_ >= n_ || p_[i_] != '{') return std::nullopt;
        ++i_;
        open(true);
        frames_[0].record = &top_counts_;
        enum class Step { ItemOrClose, Item, CommaOrClose } step = Step::ItemOrClose;
        while (depth_ > 0) {
            if (buf_.size() >= piece_) flush();
            Frame& f = frames_[depth_ - 1];
            skip_blanks();
            if (i_ >= n_) return std::nullopt;
            // After a comma a closing bracket is not looked for, so [1,] falls through to scalar()
            // and {"a":1,} to member_name(), and both decline there.
            if (step != Step::Item) {
                const char c = p_[i_];
                if (c == (f.object ? '}' : ']')) {
                    ++i_;
                    close();
                    step = Step::CommaOrClose;
                    continue;
                }
                if (step == Step::CommaOrClose) {
                    if (c != ',') return std::nullopt;
                    ++i_;
                    step = Step::Item;
                    continue;
                }
            }
            // One element: a member's name first in an object.
            if (f.object) {
                if (!member_name(f)) return std::nullopt;
                skip_blanks();
                if (i_ >= n_) return std::nullopt;
            } else if (f.count > 0) {
                buf_ += ", ";
            }
            const char c = p_[i_];
            // Taken before open() raises the depth. Just the members of the outermost object can
            // be the patch target or `sections`; a nested member of the same name is copied like
            // any other.
            const bool top = depth_ == 1;
            if (top && f.name == "patchLayers") {
                if (c == '[') {
                    ++i_;
                    open(false);
                    frames_[depth_ - 1].patch_target = true;
                    patched_ = true;
                    step = Step::ItemOrClose;
                    continue;
                }
                // A null `patchLayers` becomes a list with the layer as its one element. It is
                // recorded with 0 elements, as count_sections counts a null, and the end of run()
                // raises that to 1 for the patched side.
                if (c != 'n' || !literal("null")) return std::nullopt;
                buf_ += '[';
                buf_ += layer_;
                buf_ += ']';
                patched_ = true;
                finished_value(0);
                step = Step::CommaOrClose;
                continue;
            }
            if (c == '{' || c == '[') {
                if (depth_ >= MAX_DEPTH) return std::nullopt;
                // Decided while f is still valid: open() may reallocate frames_, and after that
                // the new frame has to be reached through the vector again.
                const bool sections = top && c == '{' && f.name == "sections";
                ++i_;
                open(c == '{');  // may move the frames
                if (sections) {
                    frames_[depth_ - 1].record = &section_counts_;
                    sections_object_ = true;
                }
                step = Step::ItemOrClose;
                continue;
            }
            if (!scalar()) return std::nullopt;
            finished_value(0);
            step = Step::CommaOrClose;
        }
        skip_blanks();
        if (i_ != n_) return std::nullopt;
        flush();

        StreamedPatch result;
        // The layer goes outside `sections`, so with such a map both sides are equal. Without one
        // the top-level entries are the sections: a `patchLayers` list of 2 counts 2 before and 3
        // after, and an absent one is added with 1. The layer is added here because close() does
        // not count it.
        if (sections_object_) {
            result.before = std::move(section_counts_);
            result.after = result.before;
        } else {
            result.before = std::move(top_counts_);
            result.after = result.before;
            bool found = false;
            for (auto& [name, count] : result.after)
                if (name == "patchLayers") {
                    ++count;
                    found = true;
                }
            if (!found) result.after.emplace_back("patchLayers", 1);
        }
        return result;
    }

private:
    void flush() {
        if (!buf_.empty()) sink_(buf_);
        buf_.clear();
    }

    void skip_blanks() {
        while (i_ < n_ && blank(p_[i_])) {
#if defined(__SSE2__)
            // A run of spaces is taken 16 bytes at a time while a full block lies inside the text.
            // `other` has a bit for each byte that is not a space: with four spaces before a quote
            // its lowest set bit is bit 4, and the position moves on by 4. The first byte is known
            // to be a space, so the step is at least 1 and the loop cannot stall.
            if (p_[i_] == ' ' && i_ + 16 <= n_) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i_));
                const unsigned other =
                    ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))) & 0xffffu;
                if (other == 0) {
                    i_ += 16;
                    continue;
                }
                i_ += static_cast<std::size_t>(__builtin_ctz(other));
                continue;
            }
#endif
            ++i_;
        }
    }

    void open(bool object) {
        if (frames_.size() <= depth_) frames_.emplace_back();
        // The store's present size becomes the mark, so the name of the member that holds this
        // container, stored before it, lies below the mark and survives the container's close.
        frames_[depth_].open(object, owned_.size());
        ++depth_;
        buf_ += object ? '{' : '[';
    }

    // Writes the layer where it has to wait for the end of a container: after the last element of
    // an existing `patchLayers` list, or as a new last member when the outermost object closes
    // without having had one.
    void close() {
        Frame& f = frames_[depth_ - 1];
        if (f.patch_target) {
            if (f.count > 0) buf_ += ", ";
            buf_ += layer_;
        }
        if (depth_ == 1 && !patched_) {
            if (f.count > 0) buf_ += ", ";
            buf_ += "\"patchLayers\": [";
            buf_ += layer_;
            buf_ += ']';
        }
        buf_ += f.object ? '}' : ']';
        // The decoded names dropped next belong to this object alone; the parent's current name is
        // still needed by finished_value().
        const std::size_t count = f.count;
        while (owned_.size() > f.owned_mark) owned_.pop_back();
        --depth_;
        if (depth_ > 0) finished_value(count);
    }

    // Books a finished value with the container around it. Only the outermost object and a
    // top-level `sections` object have a record; other containers just count. close() lowers the
    // depth before calling this, so that the parent is the frame on top.
    void finished_value(std::size_t elements) {
        Frame& parent = frames_[depth_ - 1];
        if (parent.record) parent.record->emplace_back(std::string(parent.name), elements);
        ++parent.count;
    }

    bool literal(std::string_view word) {
        // The subtraction cannot wrap, as i_ does not pass n_. What follows the word is not looked
        // at: in nullx the main loop finds the x where a comma or bracket must be and declines.
        if (n_ - i_ < word.size() || std::string_view(p_ + i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }

    // The string at p_[i_] (its opening quote): its decoded text in `decoded`
    // (a view of the input when it has no escape) and whether it had one.
    bool read_string(std::string_view& decoded, bool& escaped) {
        ++i_;
        const std::size_t start = i_;
        bool high = false;
        std::size_t stop = find_stop(high);
        if (stop < n_ && p_[stop] == '"') {
            const auto* raw = reinterpret_cast<const unsigned char*>(p_ + start);
            if (high && !valid_utf8(raw, stop - start)) return false;
            decoded = std::string_view(p_ + start, stop - start);
            escaped = false;
            i_ = stop + 1;
            return true;
        }
        // An escape, a control byte or the end of the text came first. The position is still at
        // the string's first character, so the loop takes in the plain stretch found above and
        // then alternates between an escape and the stretch after it.
        escaped = true;
        scratch_.clear();
        for (;;) {
            // Checking each stretch by itself is enough: it ends at an ASCII byte or at the end of
            // the text, so a well-formed sequence is not split.
            if (high && !valid_utf8(reinterpret_cast<const unsigned char*>(p_ + i_), stop - i_)) return false;
            scratch_.append(p_ + i_, stop - i_);
            i_ = stop;
            if (i_ >= n_ || static_cast<unsigned char>(p_[i_]) < 0x20) return false;
            if (p_[i_] == '"') {
                ++i_;
                decoded = scratch_;
                return true;
            }
            if (!escape()) return false;
            high = false;
            stop = find_stop(high);
        }
    }

    // The escape at the backslash p_[i_], decoded onto the scratch text.
    bool escape() {
        if (++i_ >= n_) return false;
        const char e = p_[i_++];
        switch (e) {
            case '"': scratch_ += '"'; return true;
            case '\\': scratch_ += '\\'; return true;
            case '/': scratch_ += '/'; return true;
            case 'b': scratch_ += '\b'; return true;
            case 'f': scratch_ += '\f'; return true;
            case 'n': scratch_ += '\n'; return true;
            case 'r': scratch_ += '\r'; return true;
            case 't': scratch_ += '\t'; return true;
            case 'u': break;
            default: return false;
        }
        char32_t cp = 0;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (n_ - i_ < 2 || p_[i_] != '\\' || p_[i_ + 1] != 'u') return false;
            i_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(scratch_, cp);
        return true;
    }

    bool hex4(char32_t& cp) {
        if (n_ - i_ < 4) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned d = hex_digit(p_[i_ + static_cast<std::size_t>(k)]);
            if (d > 15) return false;
            cp = cp * 16 + d;
        }
        i_ += 4;
        return true;
    }

    // The first quote, backslash or control byte from i_ (or n_); `high`
    // set when a byte before it is not ASCII.
    std::size_t find_stop(bool& high) const {
        std::size_t i = i_;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // The unsigned maximum of a byte and 0x1f equals 0x1f just when the byte is at most 0x1f.
        // A signed comparison would take bytes from 0x80 up for negative and stop at them too.
        const __m128i control = _mm_set1_epi8(0x1f);
        while (i + 16 <= n_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ + i));
            const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                              _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            const unsigned top = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (mask != 0) {
                const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
                // Bytes after the stop must not count: with the stop at 3 the mask is 0b111, so a
                // non-ASCII byte at 5, past the closing quote, does not set `high`.
                if (top & ((1u << at) - 1)) high = true;
                return i + at;
            }
            if (top != 0) high = true;
            i += 16;
        }
#endif
        for (; i < n_; ++i) {
            const unsigned char c = static_cast<unsigned char>(p_[i]);
            if (c == '"' || c == '\\' || c < 0x20) return i;
            if (c & 0x80) high = true;
        }
        return n_;
    }

    // Text read without an escape holds no quote, backslash or control byte, so it can go between
    // quotes as it is. Decoded text can hold them and has to be escaped again.
    void put_string(std::string_view decoded, bool escaped) {
        if (escaped) {
            buf_ += json_string_literal(std::string(decoded));
        } else {
            buf_ += '"';
            buf_ += decoded;
            buf_ += '"';
        }
    }

    bool member_name(Frame& f) {
        if (p_[i_] != '"') return false;
        std::string_view name;
        bool escaped = false;
        if (!read_string(name, escaped)) return false;
        if (escaped) {
            // The decoded text lies in scratch_, which the next escaped string overwrites, while
            // the frame needs the name until its object closes. A deque does not move its elements
            // when others come or go at the end, so the view stays good.
            owned_.emplace_back(name);
            name = owned_.back();
        }
        if (!f.add_name(name)) return false;
        f.name = name;
        if (f.count > 0) buf_ += ", ";
        put_string(name, escaped);
        skip_blanks();
        if (i_ >= n_ || p_[i_] != ':') return false;
        ++i_;
        buf_ += ": ";
        return true;
    }

    bool scalar() {
        const char c = p_[i_];
        if (c == '"') {
            std::string_view text;
            bool escaped = false;
            if (!read_string(text, escaped)) return false;
            put_string(text, escaped);
            return true;
        }
        if (c == 't' || c == 'f' || c == 'n') {
            const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (!literal(word)) return false;
            buf_ += word;
            return true;
        }
        return number();
    }

    // A number as the loader reads it: an integer that fits 64 bits (signed
    // when negative, unsigned otherwise) as its digits, anything else as a
    // double in the writer's form.
    bool number() {
        const std::size_t start = i_;
        const bool negative = p_[i_] == '-';
        if (negative) ++i_;
        if (i_ >= n_ || !digit(p_[i_])) return false;
        if (p_[i_] == '0') {
            ++i_;
        } else {
            while (i_ < n_ && digit(p_[i_])) ++i_;
        }
        const std::size_t digits = i_ - start - (negative ? 1 : 0);
        bool integer = true;
        if (i_ < n_ && p_[i_] == '.') {
            integer = false;
            ++i_;
            if (i_ >= n_ || !digit(p_[i_])) return false;
            while (i_ < n_ && digit(p_[i_])) ++i_;
        }
        if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
            integer = false;
            ++i_;
            if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
            if (i_ >= n_ || !digit(p_[i_])) return false;
            while (i_ < n_ && digit(p_[i_])) ++i_;
        }
        const char* first = p_ + start;
        const char* last = p_ + i_;
        if (integer) {
            if (negative && digits == 1 && first[1] == '0') {
                buf_ += '0';  // -0 is the integer 0
                return true;
            }
            // Up to 18 digits fit in any case, since 10^18 - 1 is below 2^63. Longer ones are
            // tried: 9999999999999999999 fits unsigned, but with a minus it does not fit signed
            // and is written as a double.
            bool fits = digits <= 18;
            if (!fits) {
                if (negative) {
                    std::int64_t v = 0;
                    const auto r = std::from_chars(first, last, v);
                    fits = r.ec == std::errc() && r.ptr == last;
                } else {
                    std::uint64_t v = 0;
                    const auto r = std::from_chars(first, last, v);
                    fits = r.ec == std::errc() && r.ptr == last;
                }
            }
            if (fits) {
                buf_.append(first, last);
                return true;
            }
        }
        // An integer too large for 64 bits has no point, so it fails this test and is converted
        // below like the other reals.
        if (in_writer_form(first, last)) {
            buf_.append(first, last);
            return true;
        }
        double d = 0;
        const auto r = std::from_chars(first, last, d, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr != last) return false;
        buf_ += format_real(d);
        return true;
    }

    // Whether a real's text is already what the writer writes for it: digits,
    // a point and digits, no exponent, at most 15 significant digits (so
    // they are the shortest that read back to the same double), no trailing
    // zero after the point but a lone one, and the point where the writer
    // puts it without an exponent (at most 16 digits before it, at most three
    // zeros after it before the first significant digit).
    static bool in_writer_form(const char* first, const char* last) {
        const char* p = first;
        if (*p == '-') ++p;
        const char* point = p;
        while (point < last && digit(*point)) ++point;
        if (point == last || *point != '.') return false;
        const char* fraction = point + 1;
        for (const char* q = fraction; q < last; ++q)
            if (!digit(*q)) return false;
        if (fraction == last) return false;
        // Turns down 12.50 but lets 12.0 through.
        if (last[-1] == '0' && last - fraction != 1) return false;
        const bool zero_whole = point - p == 1 && *p == '0';
        if (!zero_whole && point - p > 16) return false;
        // Significant digits: from the first non-zero one to the last non-zero one.
        const char* lead = p;
        while (lead < last && (*lead == '0' || *lead == '.')) ++lead;
        if (lead == last) return true;  // zero: "0.0", "-0.0"
        // 0.0001 has three zeros after the point and passes; 0.00001 has four and is converted.
        if (zero_whole && lead - fraction > 3) return false;
        const char* tail = last;
        while (tail[-1] == '0' || tail[-1] == '.') --tail;
        // The point is taken off only when it lies between the first and the last significant
        // digit: 12.5 spans 4 characters and has 3 digits, while 100.0 shrinks to its 1 and 0.05
        // to its 5.
        const std::ptrdiff_t significant = (tail - lead) - (lead < point && point < tail ? 1 : 0);
        return significant <= 15;
    }

    const char* p_;
    std::size_t n_;
    std::size_t i_ = 0;
    std::string_view layer_;
    const std::function<void(std::string_view)>& sink_;
    std::size_t piece_;
    std::string buf_;
    std::string scratch_;
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::deque<std::string> owned_;  // decoded member names with escapes, of the open objects
    SectionCounts top_counts_;
    SectionCounts section_counts_;
    bool sections_object_ = false;
    // Set once the outermost object has shown a `patchLayers` member; close() then adds no second
    // one.
    bool patched_ = false;
};

}  // namespace

std::optional<StreamedPatch> stream_patched_bundle(std::string_view bundle_text, std::string_view layer_json,
                                                   const std::function<void(std::string_view)>& out,
                                                   std::size_t piece) {
    return Rewriter(bundle_text, layer_json, out, piece).run();
}

}  // namespace helmdeck
