#pragma once
// How the route pages name a profile and a route draft in their choices.
// Choices are matched back to records by comparing these labels, so the
// simple wizard and the advanced builder share them.

#include <string>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/routes/route_draft.hpp"

namespace helmdeck {

// "Name — Horde Orc Warrior 1–12": the name, a dash, the translated faction,
// race and class, then the level band with an en dash (a missing level shows
// as "?").
std::string profile_label(const PersonalProfile& profile, const Translator& tr);

// "Name  (1–12)".
std::string route_label(const RouteDraft& route);

// The start text of a new route's name: the profile's name and its band,
// "Name 1–12".
std::string new_route_name(const PersonalProfile& profile);

}  // namespace helmdeck
