#pragma once
// The shape of a shared database release: its constants, the closed
// vocabularies of its records, the blank record and the empty sides, and the
// ordering of release versions. Releases are plain JSON values; the checks
// live in release_validation.hpp, hashing and differences in
// release_content.hpp.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

inline constexpr std::string_view RELEASE_KIND = "WAYLOFT_DATASYNC_RELEASE";
inline constexpr std::string_view MANIFEST_KIND = "WAYLOFT_DATASYNC_MANIFEST";
inline constexpr int SCHEMA_VERSION = 1;
// The version of the route addon's registration bridge that this program
// writes packs for; a manifest that demands more is refused.
inline constexpr int BRIDGE_VERSION = 1;
inline constexpr int MAX_LEVEL = 80;

inline constexpr std::array<std::string_view, 4> ENTITY_TYPES{"", "NPC", "OBJECT", "ITEM"};
inline constexpr std::array<std::string_view, 4> FACTIONS{"", "Alliance", "Horde", "Both"};
inline constexpr std::array<std::string_view, 6> CONFIDENCE{"HIGH", "MEDIUM", "LOW", "CANDIDATE", "USER_APPROVED", "UNKNOWN"};
inline constexpr std::array<std::string_view, 3> CONFLICT{"NONE", "OPEN", "RESOLVED"};

// The union of every race bit and of every class bit of the planner tables.
Mask allowed_race_bits();
Mask allowed_class_bits();

// JSON value rules of releases: an integer is a number written without
// fraction or exponent (a boolean never is one); "absent" is a missing key
// or null.
bool is_integer(const Json& value);
bool is_number(const Json& value);
// The member, or nullptr when it is absent (missing or null) or `object` is no map.
const Json* present_member(const Json& object, const char* key);
// The member, or a null value when it is absent, so absent members read alike.
const Json& member_or_null(const Json& object, const char* key);
// The value when it is an integer greater than 0.
std::optional<std::uint64_t> positive_integer(const Json& value);

// A blank record of the quest: empty texts, masks 0, levels absent, empty
// sides, no objectives, confidence "UNKNOWN", conflict "NONE", revision 1.
// It does not validate until a non-blank `source` is set.
Json blank_record(std::uint64_t qid);
// The empty sides (`empty_endpoint`, `empty_objective`) and `has_coords`
// are the ones of the quest corrections, shared by both record kinds.

// The ordering key of a release version: the dotted digit groups, then the
// group after the hyphen (0 when there is none). Groups are kept as digit
// texts without leading zeros, so groups of any length compare exactly.
struct DbVersionKey {
    std::vector<std::string> groups;
};
// Element by element as whole numbers; a proper prefix sorts first.
std::strong_ordering operator<=>(const DbVersionKey& a, const DbVersionKey& b);
bool operator==(const DbVersionKey& a, const DbVersionKey& b);

// The key of "2026.10.18-1" (2026, 10, 18, 1); nothing for a value that is
// not text of the form DIGITS(.DIGITS)*[-DIGITS], surrounding blanks included.
std::optional<DbVersionKey> db_version_key(const Json& value);
std::optional<DbVersionKey> db_version_key(std::string_view text);
inline std::optional<DbVersionKey> db_version_key(const std::string& text) { return db_version_key(std::string_view(text)); }
inline std::optional<DbVersionKey> db_version_key(const char* text) { return db_version_key(std::string_view(text)); }

}  // namespace helmdeck
