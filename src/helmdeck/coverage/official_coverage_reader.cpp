#include "helmdeck/coverage/official_coverage_reader.hpp"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "helmdeck/coverage/official_coverage.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The window of bundle text in memory: consumed text before `pos`, unread
// text after it. Each chunk is read straight into the window's buffer, which
// grows only when the unread text and a chunk do not fit.
class Window {
public:
    Window(const std::filesystem::path& file, const BundleReaderLimits& limits)
        : file_(std::fopen(file.c_str(), "rb")), limits_(limits) {
        if (!file_) throw IoError("cannot open " + file.string());
        if (limits_.chunk_size == 0) limits_.chunk_size = 1;
    }

    // Appends the next chunk; false (and ended) when the read was empty.
    bool fill() {
        if (ended_) return false;
        reserve(size_ + limits_.chunk_size);
        const std::size_t n = std::fread(data_.get() + size_, 1, limits_.chunk_size, file_.get());
        if (n == 0) {
            if (std::ferror(file_.get())) throw IoError("read failed");
            ended_ = true;
            return false;
        }
        size_ += n;
        return true;
    }

    bool ended() const { return ended_; }
    std::string_view text() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    std::size_t pos = 0;

    // Keeps only the last `keep` bytes.
    void keep_tail(std::size_t keep) {
        if (size_ <= keep) return;
        std::memmove(data_.get(), data_.get() + size_ - keep, keep);
        size_ = keep;
    }

    // Drops consumed text once it passes the limit.
    void compact() {
        if (pos > limits_.drop_consumed) {
            std::memmove(data_.get(), data_.get() + pos, size_ - pos);
            size_ -= pos;
            pos = 0;
        }
    }

private:
    void reserve(std::size_t wanted) {
        if (wanted <= capacity_) return;
        const std::size_t capacity = std::max(wanted, capacity_ * 2);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }

    std::unique_ptr<std::FILE, FileCloser> file_;
    BundleReaderLimits limits_;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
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
        if (i < text.size() && text[i] == ':') {
            ++i;
            while (i < text.size() && is_json_blank(text[i])) ++i;
            if (i < text.size() && text[i] == '[') return i + 1;
        }
        from = at + 1;
    }
}

// Finds the end of the object that starts at a "{", across chunks: counts
// braces outside strings. For valid JSON this is exactly where a decoder
// stops; text that is not valid JSON fails to decode afterwards anyway.
class ObjectEndScanner {
public:
    explicit ObjectEndScanner(std::size_t start) : scan_(start) {}

    // Scans as far as the text goes; the position after the closing "}" or npos.
    std::size_t advance(std::string_view text) {
        const char* data = text.data();
        const std::size_t n = text.size();
        std::size_t i = scan_;
        while (i < n) {
            const char c = data[i];
            if (in_string_) {
                if (escape_) {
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

void scan_route_objects(const std::filesystem::path& bundle,
                        const std::function<std::size_t(std::string_view)>& read_object,
                        const BundleReaderLimits& limits) {
    Window w(bundle, limits);

    // The start of the array.
    while (true) {
        const bool more = w.fill();
        const std::size_t after = find_routes_array(w.text());
        if (after != std::string_view::npos) {
            w.pos = after;
            break;
        }
        if (!more) throw CoverageError("no route sections found in bundle");
        w.keep_tail(limits.search_tail);
    }

    while (true) {
        // Separators between objects.
        while (true) {
            const std::string_view text = w.text();
            while (w.pos < text.size() && (is_json_blank(text[w.pos]) || text[w.pos] == ',')) ++w.pos;
            if (w.pos < text.size()) break;
            if (w.ended() || !w.fill()) return;
        }
        const char c = w.text()[w.pos];
        if (c == ']') return;
        if (c != '{') {
            // Make sure a multi-byte character is whole before showing it.
            while (w.size() - w.pos < 4 && w.fill()) {
            }
            throw CoverageError("unexpected token in routes array: '" + char_at(w.text(), w.pos) + "'");
        }

        // One object: read in place; when that fails, read more chunks until
        // its braces balance and try once more.
        const std::size_t start = w.pos;
        std::size_t length = read_object(w.text().substr(start));
        if (length == std::string_view::npos) {
            ObjectEndScanner scanner(start);
            while (scanner.advance(w.text()) == std::string_view::npos) {
                if (w.size() - start > limits.max_object || w.ended() || !w.fill()) {
                    throw CoverageError("unparseable route object");
                }
            }
            length = read_object(w.text().substr(start));
            if (length == std::string_view::npos) throw CoverageError("unparseable route object");
        }
        w.pos = start + length;
        w.compact();
    }
}

void stream_route_objects(const std::filesystem::path& bundle,
                          const std::function<void(std::string_view)>& on_object,
                          const BundleReaderLimits& limits) {
    scan_route_objects(
        bundle,
        [&](std::string_view text) {
            ObjectEndScanner scanner(0);
            const std::size_t end = scanner.advance(text);
            if (end != std::string_view::npos) on_object(text.substr(0, end));
            return end;
        },
        limits);
}

}  // namespace helmdeck
