#include "helmdeck/compilation/route_lua.hpp"

#include <cctype>
#include <cstdio>

#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

OrderedJson RouteMeta::to_json() const {
    OrderedJson j;
    j["name"] = name;
    j["faction"] = faction;
    j["profile"] = profile;
    j["enabledFor"] = optional_json(enabled_for);
    j["defaultfor"] = optional_json(default_for);
    j["levelMin"] = level_min;
    j["levelMax"] = level_max;
    j["section"] = section;
    j["entryMode"] = entry_mode;
    j["zoneMapIDs"] = zone_map_ids;
    j["provenance"] = provenance;
    j["planner"] = planner;
    j["customRoute"] = custom_route;
    j["userProfileId"] = user_profile_id;
    j["userRouteId"] = user_route_id;
    j["userRace"] = user_race;
    j["userClass"] = user_class;
    return j;
}

std::string token_title(const std::string& token) {
    std::string out;
    bool in_letters = false;
    for (unsigned char c : token) {
        if (std::isalpha(c)) {
            out.push_back(static_cast<char>(in_letters ? std::tolower(c) : std::toupper(c)));
            in_letters = true;
        } else {
            out.push_back(static_cast<char>(c));
            in_letters = false;
        }
    }
    return out;
}

namespace {

bool begins_with_level_range(const std::string& s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i > start;
    };
    const auto blanks = [&] {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    };
    if (!digits()) return false;
    blanks();
    if (i >= s.size() || s[i] != '-') return false;
    ++i;
    blanks();
    return digits();
}

}  // namespace

std::string route_display_name(const std::string& name, int level_start, int level_end) {
    std::string stripped = unicode::trim(name);
    if (stripped.empty()) stripped = "Custom Route";
    if (begins_with_level_range(stripped)) return stripped;
    return std::to_string(level_start) + "-" + std::to_string(level_end) + " " + stripped;
}

std::string lua_quoted(const std::string& text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if ((byte < 0x20 && byte != 0x1E && byte != 0x1F) || byte == 0x7F) {
            // Always three digits: a shorter escape would swallow digits that follow.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03u", static_cast<unsigned>(byte));
            out += escape;
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

std::string emit_meta_lua(const RouteMeta& meta) {
    std::string out = "{\n";
    const std::pair<const char*, const std::optional<std::string>> texts[] = {
        {"name", meta.name},
        {"faction", meta.faction},
        {"profile", meta.profile},
        {"enabledFor", meta.enabled_for},
        {"defaultfor", meta.default_for},
        {"entryMode", meta.entry_mode},
        {"provenance", meta.provenance},
        {"planner", meta.planner},
        {"userProfileId", meta.user_profile_id},
        {"userRouteId", meta.user_route_id},
        {"userRace", meta.user_race},
        {"userClass", meta.user_class},
    };
    for (const auto& [key, value] : texts)
        if (value && !value->empty()) out += std::string(" ") + key + "=" + lua_quoted(*value) + ",\n";
    out += " levelMin=" + std::to_string(meta.level_min) + ",\n";
    out += " levelMax=" + std::to_string(meta.level_max) + ",\n";
    if (meta.section) out += " section=true,\n";
    if (meta.custom_route) out += " customRoute=true,\n";
    if (!meta.zone_map_ids.empty()) {
        out += " zoneMapIDs={";
        for (std::size_t i = 0; i < meta.zone_map_ids.size(); ++i) {
            if (i) out += ",";
            out += std::to_string(meta.zone_map_ids[i]);
        }
        out += "},\n";
    }
    out += "}";
    return out;
}

std::string emit_lua(const std::vector<CompiledRoute>& routes) {
    std::vector<std::string> lines = {
        "-- Wayloft_CustomRoutes \u2014 personal routes exported by",
        "-- Wayloft Helmdeck. Generated file; do not edit.",
        "-- Data only: meta tables + wire payloads, no executable user text.",
        "",
        "WayloftCustomRoutes = WayloftCustomRoutes or {}",
        "WayloftCustomRoutesReport = {}",
        "",
        "if not (WayloftGuides and WayloftGuides.RegisterGeneratedRoute) then",
        " return end",
        "",
    };
    for (const auto& route : routes) {
        lines.push_back("do");
        lines.push_back(" local ok,err = WayloftGuides.RegisterGeneratedRoute(" + emit_meta_lua(route.meta) + ",");
        lines.push_back("[==[");
        lines.push_back(route.payload);
        lines.push_back("]==])");
        lines.push_back(" WayloftCustomRoutesReport[" + lua_quoted(route.meta.name) + "] = {ok=ok, err=err}");
        lines.push_back("end");
        lines.push_back("");
    }
    lines.push_back("");
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

}  // namespace helmdeck
