#pragma once
// The coordinate fallback store: the explicit opt-in lane beside the
// playable export, which never invents coordinates. Per quest and role
// (START, END, OBJECTIVE) it lists candidate points the owner may nominate
// for a gap, and hands the export only the nominated ones, each marked as a
// fallback. Approved quest corrections feed it already opted in (their
// approval is the opt-in); the client's location sync proposals feed it
// opted out until the owner opts one in; hand-made "manual:" entries are
// carried over unchanged whenever the store is regenerated. It is a staging
// file ("staging/coord_fallback.json"), never canonical data.
//
// Two rules keep an owner's choice from drifting onto something else: a sync
// candidate keeps its opt-in across a regeneration only while the candidate
// at that origin has the same map, position (four decimals) and entity; and
// an unreadable or foreign store is moved aside (never overwritten) before
// a regeneration writes a new one, so hand-made entries survive a typo.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/support/json/json_writer.hpp"
#include "helmdeck/support/stamps.hpp"

namespace helmdeck {

class QuestCorrection;

namespace coordfallback {

inline constexpr const char* FORMAT = "hk31-coord-fallback-v1";
inline constexpr const char* FALLBACK_FILE = "coord_fallback.json";
// The store of a workspace's staging folder (FALLBACK_PATH).
std::filesystem::path fallback_path(const std::filesystem::path& staging_dir);

// The roles and the record each reads in a sync proposal and a correction.
inline constexpr std::array<const char*, 3> ROLES = {"START", "END", "OBJECTIVE"};
// ROLE_SYNC_KEY: START -> "pickup", END -> "turnin", OBJECTIVE -> "objective".
const char* role_sync_key(std::string_view role);
// CORR_SIDE: START -> "pickup", END -> "turnin"; none for OBJECTIVE.
const char* correction_side(std::string_view role);

// One candidate point; the fields common to both sources, in file order,
// then the source's own (`extra`: provenance and the sync figures).
struct FallbackCandidate {
    std::int64_t mapID = 0;
    double x = 0;
    double y = 0;
    std::optional<std::string> entityKind;
    std::optional<std::int64_t> entityId;
    std::optional<std::string> entityName;
    bool approx = false;
    std::string origin;
    bool optIn = false;
    OrderedJson extra = OrderedJson::object();

    OrderedJson to_json() const;
};

// What `load` found. `records` maps the quest id text to {"roles": {role:
// {"candidates": [...]}}}.
struct FallbackStore {
    bool present = false;
    OrderedJson records = OrderedJson::object();
    std::optional<std::string> generatedUtc;
    std::optional<std::string> error;  // "unreadable", or "formatVersion != hk31-coord-fallback-v1"
};

FallbackStore load(const std::filesystem::path& path);

// The sync proposals as the location sync document gives them (its
// `byQid`, else `proposals`) or as the map of the sync loader (no sync time).
using SyncData = std::variant<std::monostate, Json, LocationProposals>;

// Regenerates the records from the corrections in the store's order (newest
// first), the sync proposals and the previous records; writes nothing.
OrderedJson build_records(const std::vector<QuestCorrection>* corrections, const SyncData& sync,
                          const OrderedJson* existing);

// Writes {formatVersion, generatedUtc, records} through a temporary sibling
// and a rename (the folder is made when missing); returns the path. Throws
// IoError when it cannot be written.
std::filesystem::path save_records(const OrderedJson& records, const std::filesystem::path& path,
                                   const std::function<stamps::TimePoint()>& clock = stamps::now);

struct SyncResult {
    bool present = true;
    OrderedJson records;
    std::string path;
    std::optional<std::string> moved_aside;  // where an unreadable or foreign store went
};

// Loads the previous records (an unreadable or foreign file is moved aside
// under a unique ".corrupt" name and counts as none), rebuilds and saves.
SyncResult sync_to_file(const std::vector<QuestCorrection>* corrections, const SyncData& sync,
                        const std::filesystem::path& path,
                        const std::function<stamps::TimePoint()>& clock = stamps::now);

// Sets the opt-in of the candidate at `origin` in that quest's role (and its
// opt-in time, none when turned off); false when there is no such candidate.
bool opt_in(OrderedJson& records, std::int64_t qid, std::string_view role, std::string_view origin, bool on = true,
            const std::function<stamps::TimePoint()>& clock = stamps::now);

// What the export takes of one opted-in candidate.
struct ExportPoint {
    std::int64_t uiMapID = 0;
    double x = 0;
    double y = 0;
    std::optional<std::string> entityKind;
    std::optional<std::int64_t> entityId;
    std::optional<std::string> entityName;
    bool approx = false;
    OrderedJson objectiveIndex;  // as the candidate carries it (null for both sources)
    std::string provider;
    std::string family;
    std::string revision;
    std::string fileSha;
    OrderedJson provenance;
    std::string fallbackOrigin;
    bool fallback = true;

    OrderedJson to_json() const;
};

// The export points of the opted-in candidates of one quest's role, in
// candidate order; candidates whose map or position fails the value checks
// are left out.
std::vector<ExportPoint> opted_points(const OrderedJson& records, std::int64_t qid, std::string_view role);

}  // namespace coordfallback
}  // namespace helmdeck
