#pragma once
// Community observations: one anonymised record of a candidate quest that
// the player may export, by explicit opt-in, to pass on to the curators of
// the shared database. Only permitted fields enter a payload (the quest id
// and name, the client build, map ids and fractions, each point's role,
// entity and provider, and minimal evidence); the safety check refuses any
// payload that names a character, account, machine, credential,
// saved-variables content or log, at any depth.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/discovery/candidate_record.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// A refused observation; the message is the code ("ERR_EMPTY",
// "ERR_FORBIDDEN_FIELD:Player_Name", "ERR_COORDS:0:x", ...).
HELMDECK_ERROR_TYPE(CommunityError, HelmdeckError);

namespace community {
inline constexpr std::string_view OBS_KIND = "WAYLOFT_COMMUNITY_OBS";
inline constexpr int OBS_SCHEMA_VERSION = 1;
inline constexpr std::string_view ERR_FORBIDDEN_FIELD = "ERR_FORBIDDEN_FIELD:";
inline constexpr std::string_view ERR_KIND = "ERR_KIND";
inline constexpr std::string_view ERR_QID = "ERR_QID";
inline constexpr std::string_view ERR_EMPTY = "ERR_EMPTY";
inline constexpr std::string_view ERR_COORDS = "ERR_COORDS:";
inline constexpr std::string_view ERR_OPTIN_REQUIRED = "ERR_OPTIN_REQUIRED";
inline constexpr std::string_view ERR_DUPLICATE = "ERR_DUPLICATE";
inline constexpr std::string_view ERR_RATE_LIMIT = "ERR_RATE_LIMIT";
}  // namespace community

// Keys that never enter a payload, compared after lower-casing and dropping
// every "_" and "-".
inline constexpr std::array<std::string_view, 33> FORBIDDEN_KEYS = {
    "account",   "accountid",   "accountname", "api_key",  "apikey",        "battlenet", "bnet",
    "character", "charactername", "chatlog",   "cookie",   "credential",    "credentials", "email",
    "guild",     "hardwareid",  "hwid",        "ip",       "ipaddress",     "log",       "logs",
    "passwd",    "password",    "player",      "playerid", "playername",    "realm",     "saved vars",
    "savedvariables", "secret", "server",      "session",  "token",
};

// Whether a key, as written, names forbidden content.
bool is_forbidden_key(std::string_view key);

// Source revisions of a pass: provider id -> revision.
using SourceShas = std::map<std::string, std::string>;

// The payload (`CommunityObservation`) of one candidate, keys in their fixed
// order: kind, schemaVersion, qid, name, zozezodBuild, zone, observations
// (`ObservationRow`s: the pickup, then the turn-in), evidence, observedUtc.
// `observed_utc` none: the current time. Throws CommunityError when the
// payload would be refused (no point at all: "ERR_EMPTY").
OrderedJson build_observation(const CandidateRecord& candidate, std::optional<std::int64_t> build = std::nullopt,
                              const std::optional<SourceShas>& source_shas = std::nullopt,
                              const std::optional<std::string>& observed_utc = std::nullopt);

// The observation row of one role from its slot; none when the slot holds
// no pin or the pin has neither position, map nor entity id.
std::optional<OrderedJson> observation_row(const EndpointSlot& slot, std::string_view role);

// A coordinate as the payload holds it: a value above 1 is percent; a
// result outside (0, 1] is none; else rounded to four decimals.
std::optional<double> normalise_coordinate(std::optional<double> value);

// Throws CommunityError for a payload that must not be written: a forbidden
// key anywhere (values are not inspected), then kind, qid, observations and
// each row's x before its y.
void check_payload_safe(const OrderedJson& payload);

// An integer member of a payload (booleans and reals are none).
std::optional<std::int64_t> payload_int(const OrderedJson& value);

// The first 16 hex digits of the SHA-256 of the canonical payload without
// `observedUtc`: two exports of one candidate share it whatever their times.
std::string observation_fingerprint(const OrderedJson& payload);

}  // namespace helmdeck
