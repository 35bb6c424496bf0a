#pragma once
// Validation of release records and whole releases. Every check collects
// codes instead of raising: a value of an unexpected type yields its code
// and the checks go on, so any JSON value can be handed in.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The uiMap ids that a record may name; none given means no map id is
// refused for being unknown.
using KnownMaps = std::set<long long>;

// The codes of one record, in check order ("record:ERR_BAD_QID",
// "pickup:ERR_COORDS_ZERO", "objective[2]:ERR_NO_MAP", ...); empty when clean.
std::vector<std::string> validate_record(const Json& record, const KnownMaps* known_maps = nullptr);

struct ReleaseValidation {
    std::vector<std::string> errors;    // release-level codes, then the prerequisite cycles
    std::vector<std::string> warnings;  // always empty
    // A record's codes under its qid (or, without an integer qid, its
    // position in `records`), as decimal text, in the order of first entry;
    // a later record under the same key replaces the codes.
    std::vector<std::pair<std::string, std::vector<std::string>>> record_errors;
    // `records` and `badRecords`; none for a release that is not a map.
    std::optional<std::size_t> records;
    std::optional<std::size_t> bad_records;

    bool clean() const { return errors.empty() && record_errors.empty(); }
    // {"errors", "warnings", "recordErrors", "counts"}.
    OrderedJson to_json() const;
};

ReleaseValidation validate_release(const Json& release, const KnownMaps* known_maps = nullptr);

// False when a faction is given and the record's faction is neither empty
// nor "Both" nor that faction; otherwise whether the race and class pass the
// record's masks (absent masks count as 0).
bool record_legal_for(const Json& record, std::string_view race, std::string_view cls,
                      std::optional<std::string_view> faction = std::nullopt);

}  // namespace helmdeck
