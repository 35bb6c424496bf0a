/*
 * Turns a location-sync inbox row into display texts, style tags and a colour role, and counts
 * rows for the summary cards. Difference codes are looked up in one table, so the mark in the
 * canonical cell and the tag of the row come from the same entry. The tags are then the input of
 * inbox_row_colour, while inbox_row_json gathers the cells and raw codes into one object.
 */
#include "helmdeck/questreview/inbox_cells.hpp"

#include <algorithm>
#include <set>

namespace helmdeck {

namespace {

struct DiffLook {
    std::string_view diff, mark, tag;
};
// NO_PROPOSAL has a mark but an empty tag, so inbox_row_tags adds nothing for it.
constexpr DiffLook DIFF_LOOKS[] = {
    {"MATCH", "✓", "d_match"},
    {"DIFFERENT", "≠", "d_diff"},
    {"CANONICAL_MISSING", "?", "d_miss"},
    {"NO_PROPOSAL", "·", ""},
    {"CONFLICT", "⚠", "d_conf"},
};

const DiffLook* look_of(std::string_view diff) {
    for (const DiffLook& l : DIFF_LOOKS)
        if (l.diff == diff) return &l;
    return nullptr;
}

// Changes ASCII letters only; the bytes of multi-byte UTF-8 characters pass through untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string inbox_role_cell(std::string_view status, std::size_t candidates) {
    if (status == "NONE" || candidates == 0) return "—";
    // Another status that has candidates still shows its code and count, behind a dash.
    std::string_view mark = status == "PROPOSED" ? "●" : status == "CONFLICT" ? "⚠" : "—";
    std::string out(mark);
    out += " ";
    out += lower(status);
    out += " ×";
    out += std::to_string(candidates);
    return out;
}

std::string inbox_canonical_cell(std::string_view start_diff, std::string_view end_diff) {
    auto mark = [](std::string_view diff) {
        const DiffLook* l = look_of(diff);
        // An unlisted code leaves its letter bare, as in "S E✓".
        return std::string(l ? l->mark : "");
    };
    std::string out = "S";
    out += mark(start_diff);
    out += " E";
    out += mark(end_diff);
    return out;
}

std::vector<std::string> inbox_row_tags(const EvidenceInboxRow& row) {
    // The set sorts the tags and merges repeats: a TRUSTED row with MATCH on both sides yields a
    // single "d_match".
    std::set<std::string> tags;
    for (std::string_view diff : {std::string_view(row.start_diff), std::string_view(row.end_diff)}) {
        if (const DiffLook* l = look_of(diff); l && !l->tag.empty()) tags.insert(std::string(l->tag));
    }
    if (row.trust == "TRUSTED") tags.insert("d_match");
    else if (row.trust == "UNVERIFIED") tags.insert("d_warn");
    return {tags.begin(), tags.end()};
}

// The order of the tests is the ranking. A TRUSTED row with CANONICAL_MISSING on both sides has
// "d_match" and "d_miss", and comes out as "ok".
std::string inbox_row_colour(const std::vector<std::string>& tags) {
    auto has = [&](std::string_view t) { return std::find(tags.begin(), tags.end(), t) != tags.end(); };
    if (has("d_conf")) return "bad";
    if (has("d_diff") || has("d_warn")) return "warn";
    if (has("d_match")) return "ok";
    if (has("d_miss")) return "dim";
    return {};
}

std::string inbox_builds_cell(const std::vector<std::string>& builds) {
    if (builds.empty()) return "—";
    std::string out;
    for (std::size_t i = 0; i < builds.size(); ++i) out += (i ? "/" : "") + builds[i];
    return out;
}

std::string inbox_last_cell(const std::optional<std::string>& last_utc) {
    if (!last_utc || last_utc->empty()) return "—";
    // substr stops at the end of a shorter text, so no length check is needed.
    return last_utc->substr(0, 19);
}

long long inbox_events(const EvidenceInboxRow& row) { return row.events; }

OrderedJson inbox_row_json(const EvidenceInboxRow& row) {
    OrderedJson j = OrderedJson::object();
    j["qid"] = row.qid;
    j["name"] = row.name;
    j["start_cell"] = inbox_role_cell(row.start, row.start_cands);
    j["end_cell"] = inbox_role_cell(row.end, row.end_cands);
    j["trust"] = row.trust;
    j["canonical"] = inbox_canonical_cell(row.start_diff, row.end_diff);
    j["builds"] = inbox_builds_cell(row.builds);
    j["events"] = inbox_events(row);
    j["last"] = inbox_last_cell(row.last_utc);
    // These codes stay unformatted, unlike the cells above that are built from them.
    j["start"] = row.start;
    j["end"] = row.end;
    j["startDiff"] = row.start_diff;
    j["endDiff"] = row.end_diff;
    return j;
}

// The counts overlap: one row can add to proposals, conflicts and trusted at once, so they need
// not sum to quests. A row with both sides in conflict counts once.
InboxCounts inbox_counts(const std::vector<EvidenceInboxRow>& rows) {
    InboxCounts c;
    c.quests = rows.size();
    for (const EvidenceInboxRow& r : rows) {
        if (r.start_cands > 0 || r.end_cands > 0) ++c.proposals;
        if (r.start_diff == "CONFLICT" || r.end_diff == "CONFLICT") ++c.conflicts;
        if (r.trust == "TRUSTED") ++c.trusted;
    }
    return c;
}

}  // namespace helmdeck
