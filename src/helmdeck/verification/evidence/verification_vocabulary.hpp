#pragma once
// The vocabulary of the field verification: the lineage family of every
// evidence provider, the lineage root of every source family a canonical
// endpoint names, the truth categories of a field verdict and the
// tolerances the verdicts measure positions with. Providers that copy one
// another share a family, so agreement is counted by lineage, never by the
// number of providers.

#include <array>
#include <string>
#include <string_view>

namespace helmdeck::verification {

// provider id -> lineage family; "" for an unknown provider.
std::string_view provider_family(std::string_view provider);
// The pairs of PROVIDER_FAMILY in their table order.
struct ProviderFamily {
    std::string_view provider;
    std::string_view family;
};
inline constexpr std::array<ProviderFamily, 6> PROVIDER_FAMILY = {{
    {"questiedb", "questie"},
    {"everythingquests", "att"},
    {"markers", "att"},
    {"wowforever_builds", "builds"},
    {"owner_client", "client"},
    {"wdb", "client"},
}};

// A canonical endpoint's source-family key -> its lineage root; any key not
// in CANONICAL_FAMILY_ROOT has the root "community:" + key.
std::string canonical_family_root(std::string_view key);
struct FamilyRoot {
    std::string_view key;
    std::string_view root;
};
inline constexpr std::array<FamilyRoot, 9> CANONICAL_FAMILY_ROOT = {{
    {"QUESTIEDB_ZOZEZOD", "questie"},
    {"QUESTIEDB_ZOZEZOD_TRACE", "questie"},
    {"ATT", "att"},
    {"WORLDB_PRIOR", "client"},
    {"WOWHEAD_ZOZEZOD", "wowhead"},
    {"WAYLOFTBETA", "client"},
    {"AZEROTH_CODEX_COMMUNITY", "community:azeroth_codex"},
    {"LOREWARD_COMMUNITY", "community:loreward"},
    {"FORG_ZOZEZOD", "community:forg"},
}};

// The truth categories, in this order.
inline constexpr std::string_view GAME_CONFIRMED = "GAME_CONFIRMED";
inline constexpr std::string_view CORROBORATED = "INDEPENDENT_SOURCE_CORROBORATED";
inline constexpr std::string_view SINGLE_SOURCE = "SINGLE_SOURCE_CANDIDATE";
inline constexpr std::string_view CONFLICT = "CONFLICT";
inline constexpr std::string_view MISSING = "MISSING";
inline constexpr std::string_view NOT_APPLICABLE = "NOT_APPLICABLE";
inline constexpr std::array<std::string_view, 6> TRUTH = {GAME_CONFIRMED, CORROBORATED, SINGLE_SOURCE,
                                                          CONFLICT,       MISSING,      NOT_APPLICABLE};
// The categories that count as verified.
inline constexpr std::array<std::string_view, 2> VERIFIED_TRUTHS = {GAME_CONFIRMED, CORROBORATED};
bool is_verified_truth(std::string_view category);

// Agreement distance in map fractions (Euclidean), and the gap clusters' grid step.
inline constexpr double POS_TOL = 0.015;
// Beyond this distance a point of the same entity contradicts the canonical position.
inline constexpr double CONFLICT_DIST = 0.05;
// Percent of the eligible quests a gate needs.
inline constexpr double GOAL_PERCENT = 99.0;
// The provider cache below the workspace (CACHE).
inline constexpr const char* CACHE_FOLDER = "online_cache";

}  // namespace helmdeck::verification
