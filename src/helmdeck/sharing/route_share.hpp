#pragma once
// Route sharing: one payload in two forms, the clipboard code "WLR1:" +
// Base85 (RFC 1924) of the zlib-compressed canonical JSON, and the
// ".wlroute" file holding the same payload as indented JSON. The payload is
// read as data only; its checksum (SHA-256 of the canonical body) detects
// damage and proves no author. An import always makes a new draft.
//
// Refusals throw ShareError whose message is the code ("ERR_JSON"...).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

HELMDECK_ERROR_TYPE(ShareError, HelmdeckError);

inline constexpr std::string_view SHARE_PREFIX = "WLR1:";
inline constexpr const char* SHARE_KIND = "WAYLOFT_SHARED_ROUTE";
inline constexpr std::size_t MAX_CHARS = 16000;        // longest code written; longest code text read
inline constexpr std::size_t MAX_INPUT_CHARS = 128000;  // longest input read
// Longest input read in bytes: MAX_INPUT_CHARS characters of four bytes
// each, blanks around the code included.
inline constexpr std::size_t MAX_INPUT_BYTES = 4 * MAX_INPUT_CHARS;
inline constexpr std::size_t MAX_RAW = 64000;           // largest inflated payload in bytes
inline constexpr std::size_t MAX_QUESTS = 1000;
inline constexpr std::int64_t MAX_QUEST_ID = 2000000;
inline constexpr std::size_t MAX_ROUTE_NAME = 100;
inline constexpr std::size_t MAX_AUTHOR = 60;

// Warning of preview and import: ids known only through the player's
// corrections, which route validation will refuse until the catalogue has them.
inline constexpr const char* WARN_CORRECTION_ONLY = "WARN_CORRECTION_ONLY_QUESTS";

struct SharePayload {
    std::string author;  // empty when absent
    // The creation time as the payload holds it: text, or null when absent
    // (a received value of another type is kept, as the checksum covers it).
    Json created_utc;
    std::string race;
    std::string klass;
    std::string faction;
    std::string playstyle;
    std::string name;
    int level_start = 1;
    int level_end = 60;
    std::vector<QuestId> quests;
    std::string checksum;

    bool operator==(const SharePayload&) const = default;
};

// The payload object in the share file's key order, checksum included.
OrderedJson payload_to_json(const SharePayload& payload);
// The body the checksum covers: the payload without `checksum`, `author`
// and `createdUtc` as empty text when absent.
Json payload_body(const Json& payload);
// SHA-256 hex of the canonical body.
std::string checksum_of(const Json& payload);
std::string checksum_of(const SharePayload& payload);

// The payload of a draft and its profile with its checksum; checks nothing.
SharePayload make_payload(const RouteDraft& route, const PersonalProfile& profile, std::string_view author = {});

// Checks a decoded object and gives the payload; ShareError on the first failure.
SharePayload check_payload(const Json& payload);

// Checks and encodes a payload; ERR_TOO_LARGE when the code would be longer
// than max_chars.
std::string encode_payload(const SharePayload& payload, std::size_t max_chars = MAX_CHARS);
// make_payload + encode_payload.
std::string encode_share(const RouteDraft& route, const PersonalProfile& profile, std::string_view author = {});
// The share file text of a checked payload (indented, one trailing line feed).
std::string wlroute_text(const SharePayload& payload);
// Makes, checks and writes the share file (no size limit); returns the path.
std::filesystem::path write_wlroute(const RouteDraft& route, const PersonalProfile& profile,
                                    const std::filesystem::path& path, std::string_view author = {});

// A share code or share-file text to a checked payload.
SharePayload decode_share(std::string_view text);

// Reads share input from a stream, at most MAX_INPUT_BYTES + 1 bytes:
// ERR_TOO_LARGE as soon as the stream holds more, without reading the rest.
std::string read_share_input(std::istream& in);

// The quest ids known on the receiving side: the canonical catalogue's and
// those with an approved correction of the player.
struct KnownQuests {
    std::unordered_set<QuestId> catalogue;
    std::unordered_set<QuestId> corrections;
    bool contains(QuestId qid) const { return catalogue.contains(qid) || corrections.contains(qid); }
    bool correction_only(QuestId qid) const { return !catalogue.contains(qid) && corrections.contains(qid); }
};

struct ResolvedQuests {
    std::vector<QuestId> usable;          // known ids, payload order
    std::vector<QuestId> unknown;         // skipped ids, payload order
    std::vector<QuestId> correction_only; // usable ids known only through corrections
};
ResolvedQuests resolve_quests(const SharePayload& payload, const KnownQuests& known);

struct SharePreview {
    std::string name, race, klass, faction, playstyle, author;
    int level_start = 0;
    int level_end = 0;
    std::size_t quest_total = 0;
    std::size_t quest_usable = 0;
    std::vector<QuestId> quest_unknown;
    std::vector<QuestId> quest_correction_only;
    std::vector<std::string> warnings;
    // {name, race, klass, faction, playstyle, levelStart, levelEnd,
    //  questTotal, questUsable, questUnknown, author, questCorrectionOnly, warnings}
    OrderedJson to_json() const;
};
SharePreview preview(const SharePayload& payload, const KnownQuests& known);

struct ShareImport {
    RouteDraft route;  // the stored new draft
    std::vector<QuestId> skipped;
    std::vector<QuestId> correction_only;
    std::vector<std::string> warnings;
};
// Checks again, refuses ERR_NO_KNOWN_QUESTS when no id is known, else
// stores a new draft of the usable ids under the local profile.
ShareImport import_route(const SharePayload& payload, const std::string& profile_id, RouteStore& store,
                         const KnownQuests& known);

}  // namespace helmdeck
