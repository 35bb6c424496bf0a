/*
 * Walks the text of a bundle once from front to back and hands its pieces to a visitor. The
 * scanner finds where each value ends, and only that span goes to the JSON parser, so one piece at
 * a time is held as a document. Callbacks run as pieces are found, so an error further on can
 * follow members and routes already delivered. The two reading functions use the same walk with a
 * visitor that puts the pieces together again.
 */
#include "helmdeck/routebundle/bundle_stream.hpp"

#include <system_error>
#include <vector>

#include "helmdeck/support/mapped_file.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Scanner {
public:
    // Keeps a view of the text and a reference to the name, so both must outlive the scanner.
    Scanner(std::string_view text, const std::string& where) : t_(text), where_(where) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw RouteBundleError(where_ + ": " + what + " at byte " + std::to_string(i_));
    }
    void skip_blanks() {
        while (i_ < t_.size() && blank(t_[i_])) ++i_;
    }
    bool at_end() const { return i_ >= t_.size(); }
    // Gives a zero character at the end, so callers can compare with a bracket or quote without a
    // bounds check of their own.
    char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
    void expect(char c) {
        skip_blanks();
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++i_;
    }
    std::size_t pos() const { return i_; }

    // Moves past the string that starts at the current quote.
    void skip_string() {
        ++i_;
        while (i_ < t_.size()) {
            const char c = t_[i_];
            if (c == '"') {
                ++i_;
                return;
            }
            // A backslash takes the next character with it, so in "a\"b" the inner quote does not
            // end the string. A backslash as the last character moves the position past the end,
            // which stops the loop and leads to the failure below.
            i_ += c == '\\' ? 2 : 1;
        }
        fail("unterminated string");
    }

    // The extent of the value that starts here (blanks before it skipped).
    std::string_view value() {
        skip_blanks();
        const std::size_t start = i_;
        const char c = peek();
        if (c == '"') {
            skip_string();
        } else if (c == '{' || c == '[') {
            // Holds the closing bracket awaited at each open level, the innermost last. For
            // {"a":[1]} it grows to } and ], then ] and } empty it and the value ends there.
            std::vector<char> open;
            while (i_ < t_.size()) {
                const char d = t_[i_];
                // Strings are skipped whole, so brackets inside them do not count.
                if (d == '"') {
                    skip_string();
                    continue;
                }
                if (d == '{' || d == '[') {
                    open.push_back(d == '{' ? '}' : ']');
                    // Tested after the push: 128 open levels pass and the 129th fails. This runs
                    // before the piece is parsed, so the parser is not given deeper nesting.
                    if (open.size() > BUNDLE_MAX_DEPTH) fail("nesting deeper than " + std::to_string(BUNDLE_MAX_DEPTH));
                } else if (d == '}' || d == ']') {
                    if (open.empty() || open.back() != d) fail("unbalanced brackets");
                    open.pop_back();
                    if (open.empty()) {
                        ++i_;
                        break;
                    }
                }
                ++i_;
            }
            if (!open.empty()) fail("unterminated value");
        } else {
            while (i_ < t_.size() && !blank(t_[i_]) && t_[i_] != ',' && t_[i_] != '}' && t_[i_] != ']') ++i_;
            // Nothing was consumed: the text ended or a comma or closing bracket stands where a
            // value belongs. Other bare text is accepted here, and whether it is a number or
            // literal is left to parse.
            if (i_ == start) fail("expected a value");
        }
        return t_.substr(start, i_ - start);
    }

    OrderedJson parse(std::string_view span) const {
        try {
            return OrderedJson::parse(span.begin(), span.end());
        } catch (const OrderedJson::exception& e) {
            // Positions in the parser's own message count from the start of the span, not of the
            // bundle.
            throw RouteBundleError(where_ + ": not JSON: " + e.what());
        }
    }

    // After a member or element: true at ',' (consumed), false at `close` (consumed).
    bool next_or_close(char close) {
        skip_blanks();
        if (peek() == ',') {
            ++i_;
            return true;
        }
        if (peek() == close) {
            ++i_;
            return false;
        }
        fail(std::string("expected ',' or '") + close + "'");
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
    const std::string& where_;
};

void visit_routes(Scanner& s, const BundleVisitor& visitor) {
    s.expect('[');
    s.skip_blanks();
    // The empty list is handled first, because the loop demands a route after each comma; this is
    // also why [{},] fails.
    if (s.peek() == ']') {
        s.expect(']');
        return;
    }
    do {
        s.skip_blanks();
        if (s.peek() != '{') s.fail("a route is not an object");
        // The raw view points into the bundle's text, so a handler that wants to keep it must copy
        // it. A route that is not parsed has been checked for closed strings and paired brackets
        // only.
        const std::string_view raw = s.value();
        // Without a route handler the routes are only stepped over.
        if (visitor.route) visitor.route(s.parse(raw), raw);
        else if (visitor.raw_route) visitor.raw_route(raw);
    } while (s.next_or_close(']'));
}

}  // namespace

void visit_bundle_text(std::string_view text, const BundleVisitor& visitor, const std::string& where) {
    // A leading byte order mark is allowed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Scanner s(text, where);
    s.expect('{');
    bool routes_seen = false;
    s.skip_blanks();
    if (s.peek() == '}') {
        s.expect('}');
    } else {
        do {
            s.skip_blanks();
            if (s.peek() != '"') s.fail("expected a member name");
            const OrderedJson key_json = s.parse(s.value());
            const std::string key = key_json.get<std::string>();
            s.expect(':');
            if (key == "routes") {
                if (routes_seen) s.fail("\"routes\" given twice");
                routes_seen = true;
                s.skip_blanks();
                if (s.peek() != '[') s.fail("\"routes\" is not a list");
                if (visitor.routes_begin) visitor.routes_begin();
                visit_routes(s, visitor);
            } else {
                // Parsed even without a member handler, so a malformed member fails for every
                // visitor.
                OrderedJson value = s.parse(s.value());
                if (visitor.member) visitor.member(key, std::move(value));
            }
        } while (s.next_or_close('}'));
    }
    s.skip_blanks();
    if (!s.at_end()) s.fail("text after the bundle");
    // Known only after the whole object was read, so the other members have been delivered by
    // then.
    if (!routes_seen) throw RouteBundleError(where + ": no \"routes\" list");
}

void visit_bundle_file(const fs::path& file, const BundleVisitor& visitor) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw IoError("no route bundle at " + file.string());
    // An empty file gets its own message before it is mapped. A failed size query does not return
    // 0 and goes on to the mapping.
    if (fs::file_size(file, ec) == 0) throw RouteBundleError(file.string() + ": empty file");
    // Must live until the visit returns, as the raw views point into it.
    const MappedFile mapped(file);
    visit_bundle_text(mapped.text(), visitor, file.string());
}

namespace {

// The handlers write through a reference to out, so the visitor must not outlive it. Setting the
// empty list at routes_begin keeps routes in its place among the members, even when it has no
// route. A repeated other member replaces the earlier value.
BundleVisitor collector(OrderedJson& out) {
    out = OrderedJson::object();
    BundleVisitor v;
    v.member = [&out](const std::string& key, OrderedJson&& value) { out[key] = std::move(value); };
    v.routes_begin = [&out] { out["routes"] = OrderedJson::array(); };
    v.route = [&out](OrderedJson&& route, std::string_view) { out["routes"].push_back(std::move(route)); };
    return v;
}

}  // namespace

OrderedJson read_bundle_file(const fs::path& file) {
    OrderedJson out;
    visit_bundle_file(file, collector(out));
    return out;
}

OrderedJson read_bundle_text(std::string_view text, const std::string& where) {
    OrderedJson out;
    visit_bundle_text(text, collector(out), where);
    return out;
}

}  // namespace helmdeck
