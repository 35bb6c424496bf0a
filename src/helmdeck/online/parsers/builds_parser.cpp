// The WoWZozezodBuilds quest rows. A row head is
//   { id = N, title = "..", slug = "..", level = N, req = N, side = "Word"
// (each "=" with one blank on either side, blanks after "{" and the
// commas); the further fields are looked up, each at its first occurrence,
// in the 3500 characters after the head, which may reach into the next row.

#include <charconv>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"

namespace helmdeck {

namespace {

using namespace luascan;

// The window is cut by length alone, with no look for the row's closing brace, so a field the row
// lacks can be answered by a following row that lies within it.
constexpr std::size_t kFieldWindow = 3500;

// `literal` at pos after optional blanks (when `blanks_before`).
std::size_t expect(std::string_view text, std::size_t pos, std::string_view literal, bool blanks_before) {
    if (blanks_before) pos = skip_blanks(text, pos);
    // Near the end of the text substr returns fewer characters, which compare unequal, so a
    // cut-off literal is a plain mismatch. Callers test for npos before passing the result on,
    // because substr throws for a position past the end.
    if (text.substr(pos, literal.size()) != literal) return std::string_view::npos;
    return pos + literal.size();
}

// A decimal number (optional minus, digits, optional point and digits).
std::optional<std::pair<double, std::size_t>> number_at(std::string_view text, std::size_t pos) {
    std::size_t e = pos;
    if (e < text.size() && text[e] == '-') ++e;
    const std::size_t digits_start = e;
    while (e < text.size() && is_digit(text[e])) ++e;
    // At least one digit must stand before the point: "-" and ".5" are refused, while "12."
    // passes.
    if (e == digits_start) return std::nullopt;
    if (e < text.size() && text[e] == '.') {
        ++e;
        while (e < text.size() && is_digit(text[e])) ++e;
    }
    double value = 0;
    const auto [stop, ec] = std::from_chars(text.data() + pos, text.data() + e, value);
    // The parse has to use up exactly the characters scanned above. An exponent lies outside them:
    // "1e5" yields 1 with the position at "e", and the caller's next expected literal then fails.
    if (ec != std::errc() || stop != text.data() + e) return std::nullopt;
    return std::make_pair(value, e);
}

// The views point into the parsed text and hold only as long as it does. Numbers stay as digits
// here, so the conversion, and what a failed one means, is left to the caller.
struct Head {
    std::string_view id_digits;
    std::string_view title;
    std::string_view level_digits;
    std::string_view req_digits;
    std::string_view side;
    std::size_t end = 0;
};

// Walks the fields in their fixed order with i as the cursor; the first mismatch gives up the
// whole head, so a Head is never half filled.
std::optional<Head> head_at(std::string_view text, std::size_t brace) {
    Head h;
    std::size_t i = expect(text, brace + 1, "id = ", true);
    if (i == std::string_view::npos) return std::nullopt;
    h.id_digits = digit_run(text, i);
    if (h.id_digits.empty()) return std::nullopt;
    i = expect(text, i + h.id_digits.size(), ",", false);
    // The comma must touch the value before it, while blanks may follow it. The order of the ||
    // matters: i is reused only once the comma was found.
    if (i == std::string_view::npos || (i = expect(text, i, "title = ", true)) == std::string_view::npos) return std::nullopt;
    const auto title = double_quoted_at(text, i);
    if (!title || title->content.empty()) return std::nullopt;
    h.title = title->content;
    i = expect(text, title->end, ",", false);
    if (i == std::string_view::npos || (i = expect(text, i, "slug = ", true)) == std::string_view::npos) return std::nullopt;
    const auto slug = double_quoted_at(text, i);
    // The slug only has to be present, and may be empty, unlike the title; its content is dropped.
    if (!slug) return std::nullopt;
    i = expect(text, slug->end, ",", false);
    if (i == std::string_view::npos || (i = expect(text, i, "level = ", true)) == std::string_view::npos) return std::nullopt;
    h.level_digits = digit_run(text, i);
    if (h.level_digits.empty()) return std::nullopt;
    i = expect(text, i + h.level_digits.size(), ",", false);
    if (i == std::string_view::npos || (i = expect(text, i, "req = ", true)) == std::string_view::npos) return std::nullopt;
    h.req_digits = digit_run(text, i);
    if (h.req_digits.empty()) return std::nullopt;
    i = expect(text, i + h.req_digits.size(), ",", false);
    if (i == std::string_view::npos || (i = expect(text, i, "side = \"", true)) == std::string_view::npos) return std::nullopt;
    std::size_t e = i;
    while (e < text.size() && is_ident(text[e])) ++e;
    if (e == i || e >= text.size() || text[e] != '"') return std::nullopt;
    h.side = text.substr(i, e - i);
    // One past the closing quote of side, where the field window begins.
    h.end = e + 1;
    return h;
}

std::optional<std::int64_t> window_int(std::string_view window, std::string_view name) {
    // The name passed in includes " = ", so the digits must start right behind the match. Only
    // this first occurrence is tried.
    const std::size_t at = find_word(window, name);
    if (at == std::string_view::npos) return std::nullopt;
    return to_int64(digit_run(window, at + name.size()));
}

// `name = {` zone = "..", x = N, y = N in the window.
std::optional<BuildsPoint> window_point(std::string_view window, std::string_view name) {
    // All or nothing: zone, x and y must follow in this order. `startAt = { zone = "A", x = 12.5,
    // y = 40 }` gives A, 12.5 and 40. Blanks may precede the commas here, unlike in the head, and
    // nothing after y is checked.
    const std::size_t at = find_word(window, name);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = expect(window, at + name.size(), "{", true);
    if (i == std::string_view::npos || (i = expect(window, i, "zone = ", true)) == std::string_view::npos) return std::nullopt;
    const auto zone = double_quoted_at(window, i);
    if (!zone) return std::nullopt;
    i = expect(window, zone->end, ",", true);
    if (i == std::string_view::npos || (i = expect(window, i, "x = ", true)) == std::string_view::npos) return std::nullopt;
    const auto x = number_at(window, i);
    if (!x) return std::nullopt;
    i = expect(window, x->second, ",", true);
    if (i == std::string_view::npos || (i = expect(window, i, "y = ", true)) == std::string_view::npos) return std::nullopt;
    const auto y = number_at(window, i);
    if (!y) return std::nullopt;
    return BuildsPoint{std::string(zone->content), x->first, y->first};
}

}  // namespace

std::map<QuestId, BuildsQuestRecord> parse_wowforever_builds(std::string_view text) {
    std::map<QuestId, BuildsQuestRecord> records;
    // Every "{" is tried; those of nested tables such as startAt drop out in head_at unless "id =
    // " follows.
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const auto head = head_at(text, at);
        if (!head) continue;
        const auto qid = to_int64(head->id_digits);
        if (!qid) continue;
        const std::string_view window = text.substr(head->end, kFieldWindow);
        BuildsQuestRecord record;
        record.name = std::string(head->title);
        record.questLevel = to_int64(head->level_digits);
        record.minLevel = to_int64(head->req_digits);
        record.faction = std::string(head->side);
        record.prereq = window_int(window, "needsId = ");
        record.next = window_int(window, "nextId = ");
        record.xp = window_int(window, "xp = ");
        record.startAt = window_point(window, "startAt = ");
        record.turnInAt = window_point(window, "turnInAt = ");
        // A later row with the same id replaces the earlier record entirely, with no merging of
        // fields.
        records[*qid] = std::move(record);
        // The loop adds one, so the search resumes exactly at head->end. With a head ending at
        // 180, the window covers 180 to 3679, yet the next "{" is sought from 180, so rows inside
        // the window still get their own record.
        at = head->end - 1;
    }
    return records;
}

}  // namespace helmdeck
