#pragma once
// A quest-site import for one quest before it is applied: the staged quest
// facts with an honest account of what was found and what was not, the
// provenance of the raw source and the location markers. It lives in
// memory only; the import dialog applies it to the verification editor.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/questsite/location_marker.hpp"
#include "helmdeck/questsite/page/mapper_blocks.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// Labels of `supported` and `unsupported`.
namespace import_label {
inline constexpr const char* NAME = "name";
inline constexpr const char* LEVEL = "level";
inline constexpr const char* MIN_LEVEL = "minLevel";
inline constexpr const char* PICKUP = "pickup";
inline constexpr const char* TURNIN = "turnin";
inline constexpr const char* OBJECTIVES = "objectives";
inline constexpr const char* PINS_UNMAPPED = "pins(unmapped)";
inline constexpr const char* PINS_AMBIGUOUS = "pins(ambiguous)";
inline constexpr const char* PICKUP_XY = "pickup.xy";
inline constexpr const char* TURNIN_XY = "turnin.xy";
}  // namespace import_label
// "objectives[3]" and "objective[0].xy".
std::string objectives_label(std::size_t count);
std::string objective_xy_label(std::size_t index);

// One endpoint of the staged fields; positions are fractions of the map.
struct StagedSlot {
    std::string entityType;
    std::optional<std::int64_t> entityId;
    std::string name;
    std::optional<std::int64_t> mapID;
    std::optional<double> x;
    std::optional<double> y;
};

struct StagedObjective {
    std::string desc;  // at most 160 characters
    std::optional<std::int64_t> mapID;
    std::optional<double> x;
    std::optional<double> y;
};

struct StagedFields {
    std::optional<std::string> name;
    std::optional<std::int64_t> level;
    std::optional<std::int64_t> minLevel;
    std::optional<StagedSlot> pickup;
    std::optional<StagedSlot> turnin;
    std::optional<std::vector<StagedObjective>> objectives;
    // Raw pin blocks not yet promoted into markers (removed by promote_pins).
    std::optional<std::vector<PinBlock>> pin_blocks;
    // Whether any quest fact is staged (pending pins do not count).
    bool empty() const;
};

struct ImportProvenance {
    std::string kind;
    std::string sha256;  // 64 lower-case hex digits over the raw source; empty for none
    std::string observedUtc;
    std::optional<std::string> url;
    std::vector<std::string> sources;
};

struct StagedImport {
    std::optional<std::int64_t> qid;
    std::optional<std::string> url;
    StagedFields fields;
    std::vector<std::string> supported;
    std::vector<std::string> unsupported;
    ImportProvenance provenance;
    std::string client = client_build::ZOZEZOD;
    std::optional<std::vector<LocationMarker>> markers;
};

// The quest's page address on the site.
std::string canonical_url(std::int64_t qid);
// The import the dialog makes when locations come before any import.
StagedImport empty_staged_import(std::optional<std::int64_t> qid);

// As JSON, for hk-probe and tests (absent values as null).
OrderedJson staged_to_json(const StagedImport& staged);
OrderedJson marker_to_json(const LocationMarker& marker);

}  // namespace helmdeck
