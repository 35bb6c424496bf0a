#pragma once
// A compiled personal route (its registration table and wire rows) and the
// "CustomRoutes.lua" text that registers compiled routes with the route
// addon. The Lua text holds data only: route, quest and correction texts
// reach it solely inside quoted meta strings and the long-bracket payload.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The registration table of one compiled route.
struct RouteMeta {
    std::string name;  // display name
    std::string faction;
    std::string profile = "MY_ROUTES";
    std::optional<std::string> enabled_for;  // enabledFor
    std::optional<std::string> default_for;  // defaultfor
    int level_min = 0;
    int level_max = 0;
    bool section = true;
    std::string entry_mode = "INDEPENDENT_ENTRY";
    std::vector<std::int64_t> zone_map_ids;
    std::string provenance = "WAYLOFT_HELMDECK";
    std::string planner = "helmdeck-1";
    bool custom_route = true;
    std::string user_profile_id;
    std::string user_route_id;
    std::string user_race;
    std::string user_class;

    // The plain map handed to the route-section normalizer: every key, absent
    // values as null.
    OrderedJson to_json() const;
};

struct CompiledRoute {
    RouteMeta meta;
    std::vector<std::string> lines;  // wire rows in order
    std::string payload;             // rows joined by line feeds, no final one
    std::vector<std::int64_t> zone_map_ids;
    std::vector<std::int64_t> unknown;  // quest ids missing from the catalogue
};

// "HUMAN" -> "Human", "HIGH_ORDER_SKYBORNE" -> "High_Order_Skyborne".
std::string token_title(const std::string& token);

// The route's stripped name ("Custom Route" when empty) when it begins with a
// level range ("10-15", "10 - 15"); else "<start>-<end> <name>".
std::string route_display_name(const std::string& name, int level_start, int level_end);

// The one writer of Lua string literals: the text between double quotes,
// each backslash and double quote preceded by a backslash, and every control
// character (line breaks, CR, NUL, DEL and the rest) written as a
// three-digit decimal escape ("\\010"), since a raw line break ends the
// string and makes the file unloadable. The record and unit separators 0x1E
// and 0x1F stay raw: packed endpoint rows are joined by them, and Lua reads
// them raw.
std::string lua_quoted(const std::string& text);

std::string emit_meta_lua(const RouteMeta& meta);
std::string emit_lua(const std::vector<CompiledRoute>& routes);

}  // namespace helmdeck
