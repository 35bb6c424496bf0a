#pragma once
// What the WoW evidence inbox shows of a location-sync row, without
// widgets: the START and END cells, the canonical comparison cell, the row
// tags and the one colour role a row is drawn in, the builds and last-seen
// cells, the counts of the cards and the chooser codes.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// "● proposed ×1", "⚠ conflict ×2"; "—" for "NONE" or no candidates.
std::string inbox_role_cell(std::string_view status, std::size_t candidates);
// "S" and the mark of the pickup difference, " E" and that of the turn-in.
std::string inbox_canonical_cell(std::string_view start_diff, std::string_view end_diff);
// The sorted tags of the two differences and the trust.
std::vector<std::string> inbox_row_tags(const EvidenceInboxRow& row);
// The colour role of a row's tags, the worst one: "bad", then "warn", then
// "ok", then "dim"; empty when no tag names a colour.
std::string inbox_row_colour(const std::vector<std::string>& tags);
std::string inbox_builds_cell(const std::vector<std::string>& builds);
std::string inbox_last_cell(const std::optional<std::string>& last_utc);
// All candidates' events over both roles.
long long inbox_events(const EvidenceInboxRow& row);

// The display row: the inbox row's fields and codes with the cells added.
OrderedJson inbox_row_json(const EvidenceInboxRow& row);

struct InboxCounts {
    std::size_t quests = 0, proposals = 0, conflicts = 0, trusted = 0;
};
InboxCounts inbox_counts(const std::vector<EvidenceInboxRow>& rows);

// A chooser's label key and code.
struct InboxChoice {
    std::string_view label_key;
    std::string_view code;
};
inline constexpr std::array<InboxChoice, 5> INBOX_ROLE_CHOICES{{{"woev.f.all", "all"},
                                                                 {"woev.f.has_start", "has-start"},
                                                                 {"woev.f.has_end", "has-end"},
                                                                 {"woev.f.both", "both"},
                                                                 {"woev.f.conflict", "conflict"}}};
inline constexpr std::array<InboxChoice, 3> INBOX_TRUST_CHOICES{
    {{"woev.f.all", "all"}, {"woev.f.trusted", "trusted"}, {"woev.f.unverified", "unverified"}}};
inline constexpr std::array<InboxChoice, 6> INBOX_CANON_CHOICES{{{"woev.f.all", "all"},
                                                                  {"woev.f.match", "match"},
                                                                  {"woev.f.different", "different"},
                                                                  {"woev.f.canonical_missing", "canonical-missing"},
                                                                  {"woev.f.no_proposal", "no-proposal"},
                                                                  {"woev.f.conflict", "conflict"}}};

// The code of a shown label among `choices`; "all" for any other text.
template <std::size_t N>
std::string_view inbox_choice_code(const std::array<InboxChoice, N>& choices, std::string_view label,
                                   const Translator& tr) {
    for (const InboxChoice& c : choices)
        if (tr.tr(c.label_key) == label) return c.code;
    return "all";
}

}  // namespace helmdeck
