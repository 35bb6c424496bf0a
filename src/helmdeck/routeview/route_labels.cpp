/*
 * Builds the display names of profiles and routes from their name and level band.
 */
#include "helmdeck/routeview/route_labels.hpp"

namespace helmdeck {

namespace {

const char* const EN_DASH = "\u2013";

// Only an absent level becomes "?"; a stored 0 is shown as "0".
std::string level_text(const std::optional<int>& level) { return level ? std::to_string(*level) : "?"; }

std::string band(const PersonalProfile& profile) {
    return level_text(profile.level_start) + EN_DASH + level_text(profile.level_end);
}

// The catalogue text of prefix + token; an empty token stays empty.
std::string token_text(const Translator& tr, const std::string& prefix, const std::string& token) {
    // Prefix "race." with token "ORC" looks up "race.ORC".
    return token.empty() ? std::string() : tr.tr(prefix + token);
}

}  // namespace

std::string profile_label(const PersonalProfile& profile, const Translator& tr) {
    std::string label = profile.name + " \u2014";
    // Empty parts are skipped together with their space, so a profile without a race reads "Name —
    // Horde Warrior 1–12", with no gap.
    for (const std::string& part : {token_text(tr, "faction.", profile.faction), token_text(tr, "race.", profile.race),
                                    token_text(tr, "class.", profile.klass)})
        if (!part.empty()) label += " " + part;
    return label + " " + band(profile);
}

std::string route_label(const RouteDraft& route) {
    // A draft's levels are plain numbers, so unlike a profile's band this one has no "?" form.
    return route.name + "  (" + std::to_string(route.level_start) + EN_DASH + std::to_string(route.level_end) + ")";
}

std::string new_route_name(const PersonalProfile& profile) { return profile.name + " " + band(profile); }

}  // namespace helmdeck
