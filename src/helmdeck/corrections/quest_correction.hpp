#pragma once
// The player's correction of one quest: where it is picked up, where its
// objectives lie and where it is turned in, with a status and its history.
//
// A record is kept as its JSON object so that fields written by another
// editor version survive every round trip through the store; the accessors
// below read it leniently (a value of the wrong type reads as absent) and
// the validation reports what is wrong with it.
//
// Coordinates are fractions of the uiMap zone map (0 < x, y <= 1). A point
// without coordinates has none at all; it is never stored as 0, 0.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

namespace correction {
inline constexpr std::string_view KIND = "WAYLOFT_QUEST_CORRECTIONS";
inline constexpr int SCHEMA_VERSION = 1;
inline constexpr std::string_view STORE_FILE_NAME = "quest_corrections.json";  // in the workspace's "state"

inline constexpr std::string_view DRAFT = "DRAFT";
inline constexpr std::string_view APPROVED = "APPROVED";
inline constexpr std::string_view REJECTED = "REJECTED";
inline constexpr std::string_view NEEDS_EVIDENCE = "NEEDS_EVIDENCE";
inline constexpr std::array<std::string_view, 4> STATUSES{DRAFT, APPROVED, REJECTED, NEEDS_EVIDENCE};

inline constexpr std::array<std::string_view, 4> ENTITY_TYPES{"", "NPC", "OBJECT", "ITEM"};

inline constexpr std::string_view OP_SAVE_DRAFT = "SAVE_DRAFT";
inline constexpr std::string_view OP_APPROVE = "APPROVE";
inline constexpr std::string_view OP_REJECT = "REJECT";
inline constexpr std::string_view OP_NEEDS_EVIDENCE = "NEEDS_EVIDENCE";
inline constexpr std::array<std::string_view, 4> OPS{OP_SAVE_DRAFT, OP_APPROVE, OP_REJECT, OP_NEEDS_EVIDENCE};

// Two objective points on one map closer than this (in both axes) are duplicates.
inline constexpr double DUP_TOL = 0.004;
// The confidence label of an approved correction side.
inline constexpr std::string_view CONFIDENCE = "USER_APPROVED";

// The base address of the quest-database site the editor links to.
inline constexpr std::string_view WOWHEAD_BASE = "https://www.wowhead.com";
}  // namespace correction

// A map point read from a correction side or objective.
struct CorrectionPoint {
    std::optional<long long> map_id;  // an integer mapID
    std::optional<double> x;          // numeric x
    std::optional<double> y;          // numeric y
};

// One correction record (one per quest).
class QuestCorrection {
public:
    QuestCorrection();  // an empty object
    // Throws ValueError when the document is not an object.
    explicit QuestCorrection(Json document);

    // The blank record of a quest: DRAFT, rev 0, empty sides, no objectives,
    // created and updated now, no history.
    static QuestCorrection blank(long long qid);

    const Json& json() const { return doc_; }
    Json& json() { return doc_; }

    std::optional<long long> qid() const;
    std::string status() const;         // empty text when missing
    long long rev() const;              // 0 when missing
    const Json& pickup() const;         // an empty object when missing
    const Json& turnin() const;
    std::vector<Json> objectives() const;  // the objects of the list, in order
    std::string source_url() const;
    std::string note() const;
    std::optional<std::string> by() const;
    std::optional<std::string> approved_utc() const;
    std::string created_utc() const;
    std::string updated_utc() const;
    const Json& history() const;        // an empty list when missing

    // Setters for the editor and tests; they write the JSON fields.
    QuestCorrection& set_pickup(Json endpoint);
    QuestCorrection& set_turnin(Json endpoint);
    QuestCorrection& set_objectives(Json list);
    QuestCorrection& set_source_url(std::string url);
    QuestCorrection& set_note(std::string note);

    bool operator==(const QuestCorrection& other) const { return doc_ == other.doc_; }

private:
    Json doc_;
};

// An endpoint without entity, name, map or coordinates.
Json empty_endpoint();
// An objective with an empty description and no map or coordinates.
Json empty_objective();
// An endpoint or objective point; absent values are left out.
Json make_endpoint(std::string entity_type, std::optional<long long> entity_id, std::string name,
                   std::optional<long long> map_id, std::optional<double> x, std::optional<double> y);
Json make_objective(std::string desc, std::optional<long long> map_id, std::optional<double> x,
                    std::optional<double> y);

// The point of a side or objective (wrongly typed values read as absent).
CorrectionPoint point_of(const Json& point);

// True for an object with a mapID present and numeric x and y.
bool has_coords(const Json& point);

// "TYPE:id" when the upper-cased entityType is not empty and entityId is an
// integer, else the empty text.
std::string endpoint_entity(const Json& endpoint);

// "UNKNOWN" without x or y, else "map <id> @ 0.5000,0.3000".
std::string point_text(const Json& point);

// One line for diffs and previews: "—" for an absent or empty endpoint, else
// the entity text, the name in curly quotes and the point text.
std::string endpoint_label(const Json& endpoint);

struct RecordSummary {
    std::string pickup;
    std::vector<std::string> objectives;  // "<desc or ?> — <point text>"
    std::string turnin;
};
RecordSummary summarize_record(const QuestCorrection& record);

// The current time in the records' form ("2026-12-21T15:50:14.123456+00:00").
std::string now_utc();

// The quest page and the search page of the quest-database site.
std::string wowhead_quest_url(long long qid);
std::string wowhead_search_url(std::string_view name);

struct CorrectionValidation {
    std::vector<std::string> errors;    // "pickup:ERR_COORDS_ZERO", "objective[1]:ERR_DUP_POINT", ...
    std::vector<std::string> warnings;  // "turnin:WARN_AMBIGUOUS_NAME", ...
    bool ok() const { return errors.empty(); }
};

// Checks a record. `known_maps` absent skips the map-existence check,
// `quest_map` absent the zone comparison. Errors block an approval, never a
// draft; the store itself does not validate.
CorrectionValidation validate_correction(const QuestCorrection& record,
                                         const std::optional<std::set<long long>>& known_maps,
                                         std::optional<long long> quest_map);

}  // namespace helmdeck
