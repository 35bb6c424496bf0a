// Generic numeric-keyed records: every "[" digits "]" "=" "{" in the text,
// nested ones included, is a record whose fields are the `name = number`
// and `name = "text"` assignments inside its braces.
//
// Nesting stays cheap: the braces are paired in one stack pass (counted
// inside texts too, as the record rule says), the assignments are found in
// one scan and indexed by name, and each record's names are its own direct
// ones merged with its children's (smaller sets into larger ones); a field's
// value is then one binary search in that name's positions. The work grows
// with the text and the fields the records end up with, not with the depth
// times the text.

#include <algorithm>
#include <set>
#include <unordered_map>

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
// letter or a digit) and `name = "text"` of the text, in order. Comments
// and quoted texts are skipped, so a name inside either is no assignment and
// an apostrophe in a comment opens no text.
std::vector<Assignment> scan_assignments(std::string_view text) {
    std::vector<Assignment> out;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (is_comment_at(text, i)) {
            const std::size_t end = skip_comment(text, i);
            if (end == std::string_view::npos) break;
            i = end;
            continue;
        }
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
    // Records: balanced heads with an id in range, in text order.
    struct Record {
        QuestId qid = 0;
        std::size_t open = 0, close = 0;
        std::ptrdiff_t parent = -1;
    };
    std::vector<Record> records;
    for (const Head& head : heads) {
        if (head.close == std::string_view::npos) continue;  // never balances
        const auto qid = to_int64(head.digits);
        if (qid) records.push_back({*qid, head.brace, head.close, -1});
    }

    // Assignments indexed by name: the positions of its numbers and texts.
    const std::vector<Assignment> assignments = scan_assignments(text);
    std::unordered_map<std::string_view, std::size_t> name_ids;
    struct NamePositions {
        std::string_view name;
        std::vector<std::size_t> numbers;  // indexes into `assignments`, ascending
        std::vector<std::size_t> texts;
    };
    std::vector<NamePositions> names;
    std::vector<std::size_t> name_of(assignments.size());
    for (std::size_t i = 0; i < assignments.size(); ++i) {
        const auto [it, added] = name_ids.try_emplace(assignments[i].name, names.size());
        if (added) names.push_back({assignments[i].name, {}, {}});
        name_of[i] = it->second;
        (assignments[i].kind == Kind::text ? names[it->second].texts : names[it->second].numbers).push_back(i);
    }

    // The innermost record of every assignment, and each record's parent,
    // in one sweep over the positions.
    std::vector<std::set<std::size_t>> own(records.size());
    {
        std::vector<std::size_t> stack;
        std::size_t a = 0;
        const auto settle = [&](std::size_t pos) {
            while (!stack.empty() && records[stack.back()].close < pos) stack.pop_back();
        };
        for (std::size_t r = 0; r <= records.size(); ++r) {
            const std::size_t until = r < records.size() ? records[r].open : std::string_view::npos;
            for (; a < assignments.size() && assignments[a].pos < until; ++a) {
                settle(assignments[a].pos);
                if (!stack.empty()) own[stack.back()].insert(name_of[a]);
            }
            if (r == records.size()) break;
            settle(records[r].open);
            if (!stack.empty()) records[r].parent = static_cast<std::ptrdiff_t>(stack.back());
            stack.push_back(r);
        }
    }

    // Children come after their parent: walking backwards, every record's
    // name set is complete when it is read, then handed to the parent.
    std::vector<std::optional<GenericRecord>> built(records.size());
    for (std::size_t r = records.size(); r-- > 0;) {
        const Record& rec = records[r];
        GenericRecord fields;
        for (std::size_t id : own[r]) {
            const NamePositions& n = names[id];
            const auto in_span = [&](std::size_t index) { return assignments[index].pos > rec.open && assignments[index].pos < rec.close; };
            // The last number in the span wins; one beyond 64 bits leaves the field absent.
            auto last = std::upper_bound(n.numbers.begin(), n.numbers.end(), rec.close,
                                         [&](std::size_t pos, std::size_t index) { return pos < assignments[index].pos; });
            if (last != n.numbers.begin() && in_span(*(last - 1))) {
                const Assignment& a = assignments[*(last - 1)];
                if (a.kind == Kind::number) fields.emplace(std::string(n.name), a.number);
                continue;
            }
            // Else the first text in the span.
            auto first = std::lower_bound(n.texts.begin(), n.texts.end(), rec.open,
                                          [&](std::size_t index, std::size_t pos) { return assignments[index].pos < pos; });
            if (first != n.texts.end() && in_span(*first)) fields.emplace(std::string(n.name), unescape_lua_text(assignments[*first].text));
        }
        if (!fields.empty()) built[r] = std::move(fields);
        if (rec.parent >= 0) {
            auto& target = own[static_cast<std::size_t>(rec.parent)];
            if (target.size() < own[r].size()) std::swap(target, own[r]);
            target.insert(own[r].begin(), own[r].end());
        }
        own[r].clear();
    }

    std::map<QuestId, GenericRecord> out;
    for (std::size_t r = 0; r < records.size(); ++r)
        if (built[r]) out[records[r].qid] = std::move(*built[r]);
    return out;
}

}  // namespace helmdeck
