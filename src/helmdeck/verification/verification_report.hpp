#pragma once
// The outputs of the verification pass: the five gate scores against the
// 99% goal, the gap queue of eligible quests that are not fully verified,
// the staged fills two lineages agree on, the pinned source manifest, and
// the report that holds them, with its JSON and Markdown forms.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/verification/eligibility.hpp"
#include "helmdeck/verification/field_verdicts.hpp"

namespace helmdeck::verification {

struct ManifestEntry {
    std::optional<std::string> revision;
    std::vector<std::pair<std::string, std::string>> files;  // file key -> SHA-256 hex, in the snapshot's order
    bool operator==(const ManifestEntry&) const = default;
};
// provider id -> entry, the four providers in their table order.
using SourceManifest = std::vector<std::pair<std::string, ManifestEntry>>;

struct GateScore {
    std::int64_t verified = 0;
    std::int64_t denominator = 0;
    double percent = 0.0;
    std::optional<std::int64_t> notApplicable;  // none for the navigable gate
    std::string status = "FAIL";
};

struct OnlineRefresh {
    bool attempted = false;
    std::optional<bool> ok;
    std::optional<std::string> detail;
};

struct GapReason {
    std::string category;
    std::optional<std::string> missing;
    std::vector<std::string> conflicts;  // the first four; written when not empty
};

struct GapEntry {
    std::int64_t qid = 0;
    std::optional<std::string> title;
    std::vector<std::string> missingFields;
    std::vector<std::pair<std::string, GapReason>> reasons;  // per missing field, in field order
    std::vector<std::string> providersPresent;
    std::vector<std::string> providersMissing;
};

struct StagedProposal {
    std::int64_t qid = 0;
    std::string field;  // "start" or "end"
    GapProposal proposed;
    std::string action = "fill";
    std::vector<std::string> supportFamilies;
};

// The gates in their order: questIdAndGate, start, objectives, end, navigable.
inline constexpr std::array<const char*, 5> GATE_NAMES = {"questIdAndGate", "start", "objectives", "end", "navigable"};
// The verdict fields in their order.
inline constexpr std::array<const char*, 4> FIELD_NAMES = {"gate", "start", "objectives", "end"};
// The four report notes, in order.
extern const std::array<const char*, 4> REPORT_NOTES;

struct VerificationReport {
    std::string generated;
    double goalPercent = GOAL_PERCENT;
    std::string status = "NOT_VERIFIED";
    bool releaseGatePassed = false;
    OnlineRefresh onlineRefresh;
    SourceManifest sources;
    EligibilityBuckets buckets;  // the denominator
    std::vector<std::pair<std::string, GateScore>> gates;  // GATE_NAMES order
    std::map<std::string, std::int64_t> counts;            // "field:CATEGORY" -> number
    std::vector<GapEntry> gapQueue;
    std::map<std::int64_t, QuestVerdict> verdicts;
    std::vector<StagedProposal> staged;
    std::vector<std::string> notes;

    const GateScore* gate(std::string_view name) const;
};

// The category of a verdict field ("gate", "start", "objectives", "end").
const std::string& field_category(const QuestVerdict& verdict, std::string_view field);
// Whether a category counts as verified in a gate (NOT_APPLICABLE included).
bool counts_verified(std::string_view category);

// 100 * verified / denominator rounded to two decimals as "%.2f" rounds the
// exact double; 0.0 for an empty denominator.
double gate_percent(std::int64_t verified, std::int64_t denominator);
// verified / denominator reaches the goal (integers, so exactly 99% passes).
bool gate_passes(std::int64_t verified, std::int64_t denominator);
GateScore score_gate(std::int64_t verified, std::int64_t denominator, std::optional<std::int64_t> not_applicable);

// "field:CATEGORY" -> number over the four fields of every verdict.
std::map<std::string, std::int64_t> _truth_counts(const std::map<std::int64_t, QuestVerdict>& verdicts);

OrderedJson to_json(const SourceManifest& manifest);
OrderedJson to_json(const GateScore& score);
OrderedJson to_json(const GapEntry& entry);
OrderedJson to_json(const StagedProposal& proposal);
// The report in its field order (the content of "coverage_99.json").
OrderedJson to_json(const VerificationReport& report);

// The Markdown summary ("coverage_99.md").
std::string render_md(const VerificationReport& report);

// The revisions and files of `next` that differ from `old` (none: all of them).
struct ManifestDiff {
    std::vector<std::string> changed;
    bool unchanged = true;
};
ManifestDiff diff_manifest(const std::optional<SourceManifest>& old, const SourceManifest& next);

// A number with commas between thousands ("12,345").
std::string thousands(std::int64_t value);

}  // namespace helmdeck::verification
