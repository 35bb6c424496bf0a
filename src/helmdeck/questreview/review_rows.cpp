/*
 * Builds the rows of the review table and the values around it: the preset for a code or label,
 * the arguments of the statistics text, and whether a summary promises rows that are not there.
 * review_rows walks the candidate buckets and joins to each record, by quest id, its verification
 * status, advisory and location proposal. Only the candidates are required; without advisories or
 * proposals the matching cells show a dash. wow_cell and reasons_cell build the composed cells,
 * and count_of reads the loosely typed counts of a summary.
 */
#include "helmdeck/questreview/review_rows.hpp"

#include <algorithm>
#include <set>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/discovery/journal/discovery_stats.hpp"
#include "helmdeck/questreview/verify_form.hpp"
#include "helmdeck/support/text/checked_number.hpp"

namespace helmdeck {

namespace {

constexpr const char* DASH = "—";

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    return out;
}

// A status other than these two gives an empty text, which wow_cell leaves out.
std::string role_part(const RoleBlock& block, const char* word) {
    if (block.status == "PROPOSED") return word;
    if (block.status == "CONFLICT") return std::string(word) + "⚠";
    return {};
}

// A summary count as a whole number; none for a value that is no whole number.
std::optional<std::int64_t> count_of(const Json& value) {
    // Null, like the empty string below, reads as zero, while a boolean or a malformed text gives
    // none.
    if (value.is_null()) return 0;
    if (value.is_boolean()) return std::nullopt;
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) {
        // Unsigned must be tested first: is_number_integer is also true for unsigned values, and
        // reading one above the signed range as int64 would not keep its value.
        if (value.is_number_unsigned()) return int64_from_unsigned(value.get<std::uint64_t>());
        if (value.is_number_integer()) return value.get<std::int64_t>();
        // A real passes only when it is whole: 3.0 gives 3, 3.5 gives none.
        return int64_from_real(value.get<double>(), RealFraction::refused);
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty()) return 0;
        return int64_from_digits(text);
    }
    return std::nullopt;
}

std::string text_or_dash(const std::optional<std::int64_t>& n) { return n ? std::to_string(*n) : DASH; }

}  // namespace

// The tag and the candidate are left out of the object. An absent level is written as null, so the
// set of keys is the same for each row.
OrderedJson ReviewRow::to_json() const {
    OrderedJson j = OrderedJson::object();
    j["qid"] = qid;
    j["name"] = name;
    j["decision"] = decision;
    j["routed"] = routed;
    j["alreadyRouted"] = alreadyRouted;
    j["verified"] = verified;
    j["advisory"] = advisory;
    j["wow"] = wow;
    j["reasons"] = reasons;
    j["providers"] = providers;
    j["level"] = level ? OrderedJson(*level) : OrderedJson(nullptr);
    return j;
}

// START always precedes END: a pickup in conflict with a proposed turn-in gives "START⚠+END". No
// proposal, or one where neither role has a part to show, gives the dash.
std::string wow_cell(const LocationProposal* proposal) {
    if (!proposal) return DASH;
    std::vector<std::string> parts;
    if (auto p = role_part(proposal->pickup, "START"); !p.empty()) parts.push_back(p);
    if (auto p = role_part(proposal->turnin, "END"); !p.empty()) parts.push_back(p);
    if (parts.empty()) return DASH;
    return parts.size() == 1 ? parts[0] : parts[0] + "+" + parts[1];
}

std::string reasons_cell(const CandidateRecord& record) {
    std::vector<std::string> codes = record.reasons;
    if (record.alreadyRouted) {
        // The set adds ALREADY_ROUTED without repeating it, but also sorts the codes; a record
        // that is not routed keeps its codes in their own order.
        std::set<std::string> unique(codes.begin(), codes.end());
        unique.insert(reason::ALREADY_ROUTED);
        codes.assign(unique.begin(), unique.end());
    }
    return codes.empty() ? std::string(DASH) : join(codes);
}

// An unknown verdict gives an empty key, on which review_rows keeps the dash.
std::string_view advisory_text_key(std::string_view verdict) {
    if (verdict == "INVALID") return "rev.adv.invalid";
    if (verdict == "NEEDS_MORE_EVIDENCE") return "rev.adv.needs_more_evidence";
    if (verdict == "RECOMMEND_ONLY") return "rev.adv.recommend_only";
    return {};
}

std::vector<ReviewRow> review_rows(const ReviewSources& sources, const Translator& tr) {
    std::vector<ReviewRow> rows;
    if (!sources.candidates) return rows;
    const std::string dash = DASH;
    // The bucket a record sits in sets its decision and tag, not the record's own decision field.
    // The order here is also the row order: accepted, review, blocked.
    const std::pair<const std::vector<CandidateRecord>*, std::pair<const char*, const char*>> buckets[] = {
        {&sources.candidates->accepted, {decision::ACCEPT, "d_accept"}},
        {&sources.candidates->review, {decision::REVIEW, "d_review"}},
        {&sources.candidates->blocked, {decision::BLOCK, "d_blocked"}},
    };
    for (const auto& [list, bucket] : buckets) {
        for (const CandidateRecord& record : *list) {
            ReviewRow row;
            row.qid = record.qid;
            row.name = record.name.value_or("");
            row.decision = bucket.first;
            row.tag = bucket.second;
            row.alreadyRouted = record.alreadyRouted;
            row.routed = record.alreadyRouted ? "✓" : dash;
            std::optional<std::string> status;
            // An unset status_for leaves the status absent, and status_text_key then picks the
            // text for that case.
            if (sources.status_for) status = sources.status_for(record.qid);
            row.verified = tr.tr(status_text_key(status));
            row.advisory = dash;
            if (sources.advisories) {
                if (auto it = sources.advisories->find(record.qid); it != sources.advisories->end()) {
                    // The dash set above is replaced only when the verdict has a text key.
                    if (auto key = advisory_text_key(it->second.verdict); !key.empty()) row.advisory = tr.tr(key);
                }
            }
            const LocationProposal* proposal = nullptr;
            if (sources.proposals) {
                if (auto it = sources.proposals->find(record.qid); it != sources.proposals->end())
                    proposal = &it->second;
            }
            row.wow = wow_cell(proposal);
            row.reasons = reasons_cell(record);
            row.providers = join(record.providers);
            // Zero counts as no level: questLevel 0 with minLevel 10 gives 10, and if both are
            // zero or absent the level stays empty.
            if (record.questLevel && *record.questLevel != 0) row.level = record.questLevel;
            else if (record.minLevel && *record.minLevel != 0) row.level = record.minLevel;
            row.candidate = record;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// One positive count is enough, and keys that are missing or unreadable are passed over.
// {"accepted": "3"} claims candidates; {"accepted": 0, "review": null} does not.
bool summary_claims_candidates(const Json& summary) {
    if (!summary.is_object()) return false;
    for (const char* key : {"totalNewToBaseline", "accepted", "review", "blocked"}) {
        auto it = summary.find(key);
        if (it == summary.end()) continue;
        if (auto n = count_of(*it); n && *n > 0) return true;
    }
    return false;
}

// True only for an empty table whose summary reports candidates; with rows present the summary is
// not examined.
bool needs_hydration(const Json& summary, std::size_t rows) { return rows == 0 && summary_claims_candidates(summary); }

// An unknown code falls back to the first preset, so callers always get an entry. The reference
// points into REVIEW_PRESETS itself.
const ReviewPreset& review_preset(std::string_view code) {
    for (const ReviewPreset& p : REVIEW_PRESETS)
        if (p.code == code) return p;
    return REVIEW_PRESETS[0];
}

std::string_view review_preset_code(std::string_view label, const Translator& tr) {
    // Starts at 1 because the first entry is the fallback, so matching its label would give the
    // same code.
    for (std::size_t i = 1; i < REVIEW_PRESETS.size(); ++i)
        if (tr.tr(REVIEW_PRESETS[i].label_key) == label) return REVIEW_PRESETS[i].code;
    return REVIEW_PRESETS[0].code;
}

TrArgs review_stats_args(const std::optional<OrderedJson>& summary, const std::vector<QuestCorrection>& records,
                         const std::optional<OrderedJson>& installed) {
    const DiscoveryStats stats = discovery_stats(summary, records, installed);
    // An unknown scanned or new count is shown as a dash rather than 0; released gets the dash
    // both when absent and when empty.
    return {{"scanned", text_or_dash(stats.scanned)},
            {"new", text_or_dash(stats.new_quests)},
            {"reviewed", stats.reviewed},
            {"approved", stats.approved},
            {"rejected", stats.rejected},
            {"released", stats.released && !stats.released->empty() ? *stats.released : std::string(DASH)}};
}

}  // namespace helmdeck
