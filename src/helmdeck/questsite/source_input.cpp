/*
 * Sorts typed or pasted text into a kind by trying the narrowest form first. A whole quest address
 * comes first, then bare digits, then markup, then a first line that is some other address on the
 * site; the rest is plain text. Failures are ordinary results built by error, so the caller has to
 * look at the kind before using other fields.
 */
#include "helmdeck/questsite/source_input.hpp"

#include "helmdeck/questsite/page/page_scan.hpp"
#include "helmdeck/questsite/page/site_links.hpp"
#include "helmdeck/questsite/staged_import.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/url.hpp"

namespace helmdeck {

using namespace page_scan;

namespace {

constexpr std::size_t MARKUP_SCAN_CHARS = 4000;

bool is_label_char(char c) { return is_alpha(c) || is_digit(c) || c == '-'; }

SourceInput error(const char* reason) {
    SourceInput out;
    out.kind = "error";
    out.reason = reason;
    return out;
}

// Zero and digits that do not fit 64 bits end as "bad_qid", so an address with such an id does not
// fall through to the later tests.
SourceInput quest(std::string_view digits, const char* kind) {
    const std::optional<std::int64_t> qid = int64_from_digits(digits);
    if (!qid || *qid == 0) return error("bad_qid");
    SourceInput out;
    out.kind = kind;
    out.qid = qid;
    out.url = canonical_url(*qid);
    return out;
}

// The quest id digits of a whole address of a Zozezod quest page, or none.
std::optional<std::string_view> quest_address_digits(std::string_view s) {
    std::size_t pos = 0;
    if (iat(s, 0, "https://")) pos = 8;
    else if (iat(s, 0, "http://")) pos = 7;
    else return std::nullopt;
    // An optional host label before the domain.
    if (!iat(s, pos, SITE_DOMAIN)) {
        std::size_t end = pos;
        while (end < s.size() && is_label_char(s[end])) ++end;
        if (end == pos || end >= s.size() || s[end] != '.') return std::nullopt;
        pos = end + 1;
    }
    if (!iat(s, pos, SITE_DOMAIN)) return std::nullopt;
    pos += SITE_DOMAIN.size();
    if (!iat(s, pos, "/zozezod/quest=")) return std::nullopt;
    // 15 is the length of "/zozezod/quest=" and must change with it.
    pos += 15;
    const std::size_t digits = pos;
    pos = digits_end(s, pos);
    if (pos == digits) return std::nullopt;
    const std::string_view id = s.substr(digits, pos - digits);
    // A page name may follow the id, as in "/some-name/"; after it, anything but a query or
    // fragment refuses the address.
    if (pos < s.size() && s[pos] == '/') {
        ++pos;
        while (pos < s.size() && is_label_char(s[pos])) ++pos;
        if (pos < s.size() && s[pos] == '/') ++pos;
    }
    if (pos == s.size()) return id;
    if (s[pos] != '?' && s[pos] != '#') return std::nullopt;
    // A query or fragment stays on one line.
    if (s.find_first_of("\r\n", pos) != npos) return std::nullopt;
    return id;
}

bool all_digits(std::string_view s) {
    for (const char c : s)
        if (!is_digit(c)) return false;
    return !s.empty();
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

SourceInput parse_source_input(std::string_view text, std::optional<std::int64_t> context_qid) {
    const std::string_view s = trim(text);
    if (s.empty()) return error("empty");
    if (const auto digits = quest_address_digits(s)) return quest(*digits, "url");
    if (all_digits(s)) return quest(s, "qid");
    const std::string head = lower_copy(head_code_points(s, MARKUP_SCAN_CHARS));
    const bool markup = head.find("<html") != npos || head.find("<title") != npos || head.find("<body") != npos;
    // The domain alone may be copied prose, so a "<" is wanted too, searched in the whole input
    // and not just the scanned head.
    if (markup || (head.find(SITE_DOMAIN) != npos && s.find('<') != npos)) {
        SourceInput out;
        out.kind = "html";
        out.raw = std::string(s);
        return out;
    }
    const std::size_t line_end = s.find_first_of("\r\n");
    const Url first_line = split_url(trim(s.substr(0, line_end == npos ? s.size() : line_end)));
    // Addresses that the quest test refused, such as another edition's, stop here. Text that
    // mentions the site below its first line stays text.
    if (first_line.authority && ends_with(first_line.host_lower(), SITE_DOMAIN)) return error("not_zozezod_url");
    SourceInput out;
    out.kind = "text";
    out.raw = std::string(s);
    out.qid = context_qid;
    return out;
}

}  // namespace helmdeck
