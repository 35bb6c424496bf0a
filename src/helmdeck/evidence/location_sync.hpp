#pragma once
// The quest location sync: the evidence collector's records of the account
// saved variables turned into location proposals per quest (where it was
// picked up, turned in and where its objectives advanced), each role with
// de-duplicated candidate points and their provenance, staged in
// "staging/quest_location_sync.json" for review. A point is the player's
// position at the event, always labelled approximate; an NPC identity is
// taken only from the collector's trusted attributions; a role with
// several candidates stays a conflict. Nothing is approved, published or
// written back into the saved variables.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/savedvars/character_discovery.hpp"
#include "helmdeck/evidence/evidence_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

inline constexpr const char* SYNC_KIND = "WAYLOFT_QUEST_LOCATION_SYNC";
inline constexpr const char* SYNC_FILE_NAME = "quest_location_sync.json";
// Straight-line distance within which a candidate matches the shipped point.
inline constexpr double AGREE_DIST = 0.02;

// The attributions by which the collector ties an NPC to a quest.
bool is_trusted_attribution(const std::string& attribution);

// One account saved-variables file that holds evidence records.
struct SavedVariablesCandidate {
    std::filesystem::path path;
    std::string account;
    std::string flavor;
    std::uint64_t size = 0;
    double mtime = 0;
};

// One de-duplicated point of one role of one quest.
struct LocationCandidate {
    std::int64_t map_id = 0;
    double x = 0, y = 0;  // fractions, four decimals
    std::optional<std::int64_t> npc;
    std::optional<std::string> npc_name;
    bool npc_trusted = false;
    Json turnin_kind;  // as recorded, or null
    Json giver_kind;   // as recorded, null when empty
    bool approximated_player_position = false;
    std::optional<std::int64_t> object_id;  // an attributed game-object giver
    // Set when the first sighting named an untrusted NPC id or target name.
    bool has_observed_target = false;
    std::optional<std::int64_t> observed_target;
    std::optional<std::string> observed_target_name;
    int events = 0;
    int sessions = 0;
    std::vector<std::string> builds;  // ascending
    std::optional<std::string> first_utc, last_utc;
    bool approx_only = false;
    std::vector<std::int64_t> observed_targets;  // ascending
    std::string confidence;  // "HIGH", "MEDIUM", "LOW"
};

struct RoleBlock {
    std::string status = "NONE";  // "NONE", "PROPOSED", "CONFLICT"
    std::vector<LocationCandidate> candidates;
};

struct LocationProposal {
    std::int64_t qid = 0;
    std::vector<std::string> titles;  // distinct, ascending
    RoleBlock pickup, turnin, objective;
};

using LocationProposals = std::map<std::int64_t, LocationProposal>;

struct LocationSyncResult {
    std::vector<SavedVariablesCandidate> candidates;
    std::optional<std::string> sv_path;
    long long records = 0;
    long long deduped = 0;
    LocationProposals proposals;
    std::string generated_utc;
    std::optional<std::string> error;  // "no_beta_sv", "sv_missing", "sv_read:<message>"
    std::optional<std::int64_t> schema;
    bool truncated = false;
};

// Discovery: each flavour's accounts in name order, their "SavedVariables"
// files matching "Wayloft*.lua" in name order whose first 65536 characters
// mention "betaEvidence". Unreadable folders and files are passed over.
std::vector<SavedVariablesCandidate> discover_sv(const std::vector<std::filesystem::path>& flavors);
// The newest candidate (then the larger, then the earlier); none without candidates.
std::optional<std::filesystem::path> pick_sv(const std::vector<SavedVariablesCandidate>& candidates);

struct ParsedSavedVariables {
    std::optional<std::int64_t> schema;
    bool truncated = false;
    std::vector<EvidenceRecord> records;
};
ParsedSavedVariables parse_sv_text(std::string_view text);
// Throws IoError when the file cannot be read, is too large or, giving no
// record, is no saved-variables file (refuse_unreadable_evidence).
ParsedSavedVariables parse_sv(const std::filesystem::path& path);

// "pickup", "turnin", "objective" or empty.
std::string role_of(const EvidenceRecord& record);
// The normalised point of a record (a candidate's first-sighting fields), or none.
std::optional<LocationCandidate> to_point(const EvidenceRecord& record);
std::string dedupe_key(const EvidenceRecord& record, const std::string& role, const LocationCandidate& point);
// With known maps, points on other maps are dropped (their titles still count).
LocationProposals build_proposals(const std::vector<EvidenceRecord>& records,
                                  const std::optional<std::set<std::int64_t>>& known_maps = std::nullopt);

struct SyncOptions {
    FlavorSearch search;
    std::optional<std::filesystem::path> sv_path;  // else the pick of the discovered files
    std::filesystem::path staging;                  // the folder of the sync file
    std::optional<std::set<std::int64_t>> known_maps;
    std::optional<std::vector<std::filesystem::path>> flavors;  // else find_wow_flavors(search)
    bool persist = true;
    std::function<stamps::TimePoint()> clock = stamps::now;
};

// Never fails on missing or damaged input (the result carries the error
// code, and the staged file of an earlier sync stays as it was); a failure
// to write the sync file throws IoError.
LocationSyncResult sync(const SyncOptions& options);

// The sync file's text: one-space indentation, fields in their fixed order.
std::string sync_file_text(const LocationSyncResult& result);
// The staged proposals; empty when the file is missing, damaged or foreign.
LocationProposals load_sync(const std::filesystem::path& staging);
std::optional<LocationProposal> proposal_for(std::int64_t qid, const std::filesystem::path& staging);

OrderedJson candidate_json(const LocationCandidate& c);
OrderedJson proposal_json(const LocationProposal& p);
LocationProposal proposal_from_json(const Json& value);
OrderedJson location_sync_json(const LocationSyncResult& result);

// "CONFLICT", "NO_PROPOSAL", "CANONICAL_MISSING", "DIFFERENT" or "MATCH".
std::string endpoint_diff(const RoleBlock& block, const std::optional<CanonicalEndpoint>& canonical);

struct EvidenceInboxRow {
    std::int64_t qid = 0;
    std::string name;
    std::string start = "NONE", end = "NONE";
    std::size_t start_cands = 0, end_cands = 0;
    std::string trust = "NONE";  // "TRUSTED", "UNVERIFIED", "NONE"
    int events = 0;
    int sessions = 0;
    std::vector<std::string> builds;
    std::optional<std::string> last_utc;
    std::string start_diff, end_diff;
    const LocationProposal* proposal = nullptr;  // `_p`, valid while the proposals live
};

// One row per quest in ascending id against the canonical endpoints (none:
// every role with candidates and no conflict is "CANONICAL_MISSING").
std::vector<EvidenceInboxRow> inbox_rows(const LocationProposals& proposals, const EndpointMap* endpoints);

struct InboxFilter {
    std::string text;
    std::string role = "all";   // "has-start", "has-end", "both", "conflict"
    std::string trust = "all";  // "trusted", "unverified"
    std::string diff = "all";   // "match", "different", "canonical-missing", "no-proposal", "conflict"
};
std::vector<EvidenceInboxRow> inbox_filter(const std::vector<EvidenceInboxRow>& rows, const InboxFilter& filter);

}  // namespace helmdeck
