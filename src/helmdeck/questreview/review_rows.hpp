#pragma once
// What the Review New Quests page shows, without widgets: one row per
// candidate of the last pass (accepted, then review, then blocked) with the
// player's correction status, the audit's advisory and the WoW location
// evidence; the filter presets; whether the stored summary claims candidates
// that no loaded row shows (the page then fills the list once).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct ReviewRow {
    std::int64_t qid = 0;
    std::string name;
    std::string decision;  // the bucket: "ACCEPT", "REVIEW" or "BLOCK"
    std::string routed;    // "✓" or "—"
    bool alreadyRouted = false;
    std::string verified;  // the correction status's text
    std::string advisory;  // the advisory verdict's text, "—" when none
    std::string wow;       // the WoW evidence cell
    std::string reasons;
    std::string providers;
    std::optional<std::int64_t> level;
    CandidateRecord candidate;
    std::string tag;  // "d_accept", "d_review", "d_blocked"

    // The row's fields as the table and the review columns read them.
    OrderedJson to_json() const;
};

// What the rows are made of; any source may be missing.
struct ReviewSources {
    const CandidateRun* candidates = nullptr;
    std::function<std::optional<std::string>(std::int64_t qid)> status_for;
    const std::map<QuestId, ReviewAdvisory>* advisories = nullptr;
    const LocationProposals* proposals = nullptr;
};

std::vector<ReviewRow> review_rows(const ReviewSources& sources, const Translator& tr);

// "START", "START⚠", "END", "END⚠" joined with "+"; "—" without either.
std::string wow_cell(const LocationProposal* proposal);
// The reason codes, "ALREADY_ROUTED" added (sorted, once) for a routed quest; "—" for none.
std::string reasons_cell(const CandidateRecord& record);
// The catalogue key of an advisory verdict's text; empty for none of the three.
std::string_view advisory_text_key(std::string_view verdict);

// Whether a pass summary counts any new quest or candidate (a count given
// as text counts when it reads as a whole number; other values are skipped).
bool summary_claims_candidates(const Json& summary);
// No rows, yet the summary claims candidates.
bool needs_hydration(const Json& summary, std::size_t rows);

// The filter presets of the page, in the chooser's order.
struct ReviewPreset {
    std::string_view code;
    std::string_view label_key;
    std::string_view decision;  // the one decision value imposed, or empty
    bool routed;                // imposes routed "YES"
};
inline constexpr std::array<ReviewPreset, 5> REVIEW_PRESETS{{
    {"all", "rev.f.all", "", false},
    {"passed", "rev.passed", "ACCEPT", false},
    {"review", "rev.review", "REVIEW", false},
    {"blocked", "rev.blocked", "BLOCK", false},
    {"routed", "rev.f.already_routed", "", true},
}};
// The preset of a stored code; "all" for an unknown one.
const ReviewPreset& review_preset(std::string_view code);
// The code of a shown label (compared with the translated labels); "all" otherwise.
std::string_view review_preset_code(std::string_view label, const Translator& tr);

// The values of the merged counts line ("rev.stats").
TrArgs review_stats_args(const std::optional<OrderedJson>& summary, const std::vector<QuestCorrection>& records,
                         const std::optional<OrderedJson>& installed);

}  // namespace helmdeck
