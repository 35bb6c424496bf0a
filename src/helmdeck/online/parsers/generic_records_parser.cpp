// Generic numeric-keyed records: every "[" digits "]" "=" "{" in the text,
// nested ones included, is a record whose fields are the `name = number`
// and `name = "text"` assignments inside its braces.
//
// Linear in the text: the braces are paired in one stack pass (counted
// inside texts too, as the record rule says), the assignments are found in
// one scan, and each record visits only the assignments inside its own
// span.

#include <algorithm>

#include "helmdeck/online/parsers/lua_text_scan.hpp"
#include "helmdeck/online/parsers/provider_parsers.hpp"

namespace helmdeck {

namespace {

using namespace luascan;

enum class Kind { number, too_large, text };

struct Assignment {
    std::size_t pos = 0;  // where the name starts
    std::string_view name;
    Kind kind = Kind::text;
    std::int64_t number = 0;
    std::string_view text;
};

// Every `name = -?digits` (a whole number: not followed by a point, a
// letter or a digit) and `name = "text"` of the text, in order. Quoted
// texts are skipped, so a name inside a text is not an assignment.
std::vector<Assignment> scan_assignments(std::string_view text) {
    std::vector<Assignment> out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const std::size_t end = skip_quoted(text, i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
        if (!is_ident_start(c) || (i > 0 && is_ident(text[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t e = i;
        while (e < n && is_ident(text[e])) ++e;
        const std::string_view name = text.substr(i, e - i);
        std::size_t v = skip_blanks(text, e);
        if (v >= n || text[v] != '=' || (v + 1 < n && text[v + 1] == '=')) {
            i = e;
            continue;
        }
        v = skip_blanks(text, v + 1);
        if (v < n && text[v] == '"') {
            const auto quoted = double_quoted_at(text, v);
            if (!quoted) break;
            out.push_back({i, name, Kind::text, 0, quoted->content});
            i = quoted->end;
            continue;
        }
        const std::size_t d = v < n && text[v] == '-' ? v + 1 : v;
        const std::string_view digits = digit_run(text, d);
        const std::size_t after = d + digits.size();
        if (!digits.empty() && (after >= n || (text[after] != '.' && !is_ident(text[after])))) {
            const auto value = to_int64(text.substr(v, after - v));
            out.push_back({i, name, value ? Kind::number : Kind::too_large, value.value_or(0), {}});
        }
        i = e;
    }
    return out;
}

}  // namespace

std::map<QuestId, GenericRecord> parse_generic_records(std::string_view text) {
    // The record heads, in text order.
    struct Head {
        std::string_view digits;
        std::size_t brace = 0;
        std::size_t close = std::string_view::npos;
    };
    std::vector<Head> heads;
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1))
        if (const auto head = keyed_brace_at(text, at)) heads.push_back({head->digits, head->brace});
    // Pair every brace in one stack pass; only the heads' pairs are kept.
    {
        std::vector<std::ptrdiff_t> open;
        std::size_t next = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '{') {
                const bool is_head = next < heads.size() && heads[next].brace == i;
                open.push_back(is_head ? static_cast<std::ptrdiff_t>(next++) : -1);
            } else if (text[i] == '}' && !open.empty()) {
                if (open.back() >= 0) heads[static_cast<std::size_t>(open.back())].close = i;
                open.pop_back();
            }
        }
    }
    const std::vector<Assignment> assignments = scan_assignments(text);

    std::map<QuestId, GenericRecord> records;
    for (const Head& head : heads) {
        const std::size_t close = head.close;
        if (close == std::string_view::npos) continue;  // never balances
        const auto qid = to_int64(head.digits);
        if (!qid) continue;
        auto first = std::lower_bound(assignments.begin(), assignments.end(), head.brace,
                                      [](const Assignment& a, std::size_t pos) { return a.pos < pos; });
        // Numbers: the last occurrence wins (one beyond 64 bits leaves the
        // field absent); texts: the first, only for names without a number.
        std::map<std::string_view, std::optional<std::int64_t>> numbers;
        std::map<std::string_view, std::string_view> texts;
        for (auto it = first; it != assignments.end() && it->pos < close; ++it) {
            if (it->kind == Kind::text) texts.try_emplace(it->name, it->text);
            else numbers[it->name] = it->kind == Kind::number ? std::optional<std::int64_t>(it->number) : std::nullopt;
        }
        GenericRecord record;
        for (const auto& [name, value] : numbers)
            if (value) record.emplace(std::string(name), *value);
        for (const auto& [name, value] : texts)
            if (!numbers.count(name)) record.emplace(std::string(name), std::string(value));
        if (!record.empty()) records[*qid] = std::move(record);
    }
    return records;
}

}  // namespace helmdeck
