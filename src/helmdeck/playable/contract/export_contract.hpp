#pragma once
// What the playable export reads and writes, the licence note each source
// carries, the 56 profiles in the export's own numbering and the legality
// test that decides which profiles may play a quest. The catalogue audit
// uses the same profiles and test for its per-profile counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/gamedata/repo_records.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck::playable {

// In the workspace's "staging" folder unless said otherwise.
inline constexpr std::string_view EXPORT_FILE = "playable_db.json";
inline constexpr std::string_view EXPORT_DIR = "playable_exports";
inline constexpr std::string_view DIFF_FILE = "playable_db_diff.json";
inline constexpr std::string_view QA_REPORT = "playable_db_report.json";
inline constexpr std::string_view T119_IMPORT = "t119_questhelper.json";
inline constexpr std::string_view SYNC_FILE = "quest_location_sync.json";
// "questcache.wdb" in the workspace's "snapshot" folder.
inline constexpr std::string_view WDB_SNAPSHOT_FOLDER = "snapshot";
inline constexpr std::string_view WDB_SNAPSHOT = "questcache.wdb";
inline constexpr std::string_view FORMAT_VERSION = "playable-v1";
inline constexpr std::string_view T119_FORMAT = "t119-import-v1";
inline constexpr double POS_TOL = 0.015;

// The licence note copied into every waypoint source; "unverified" for a
// provider the table does not know.
std::string license_for_provider(std::string_view provider);

// The export's race, class and faction tables are the shared game-rule
// tables (gamedata/masks.hpp): RACE_BIT, CLASS_BIT, legal_by_race() and the
// faction race lists.

// The 56 (race, class, faction) profiles numbered 0 to 55: races in
// alphabetical order of their tokens, each race's classes in their fixed
// order. Every index, count and mask of the export and the audit uses it.
const std::vector<Profile>& PROFILES();

// The masks a QuestieDB source reports for a quest (its required races and
// classes), used as the source gives them; either may be absent.
struct MaskOverlay {
    std::optional<std::int64_t> raceMask;
    std::optional<std::int64_t> classMask;
};

// A mask value as a 64-bit mask: none for a missing value or one that does
// not convert (booleans, hexadecimal text, NaN and infinities); decimal text
// converts modulo 2^64, a real loses its fraction and is reduced exactly; a
// negative mask becomes its two's complement, so -1 admits everything.
std::optional<Mask> mask32(const Json& value);

// Whether one profile may play a quest: a faction restricts unless it is
// "both" or "neutral"; a canonical mask that is absent, unreadable or 0 is
// filled from the overlay; a non-zero mask must share the profile's bit.
bool quest_legal_export(const CatalogRecord& record, const MaskOverlay* overlay, std::string_view race,
                        std::string_view cls, std::string_view faction);

struct ProfileGate {
    int count = 0;
    std::string mask;  // 14 lower-case hexadecimal digits, bit i = profile i
    std::vector<int> legal;
    bool operator==(const ProfileGate&) const = default;
};

ProfileGate profile_gate(const CatalogRecord& record, const MaskOverlay* overlay);
OrderedJson to_json(const ProfileGate& gate);

}  // namespace helmdeck::playable
