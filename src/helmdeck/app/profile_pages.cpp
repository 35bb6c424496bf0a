// The registry entries of the profile pages: the profiles page ("myprofiles")
// and what it is handed of the hub.

#include <stdexcept>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/page_registry.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"

namespace helmdeck {

namespace {

HelmdeckApp& profile_hub(PageHost& host) {
    auto* hub = dynamic_cast<HelmdeckApp*>(&host);
    if (!hub) throw std::logic_error("this page is built by the application hub only");
    return *hub;
}

ProfilesServices profiles_services(HelmdeckApp& hub) {
    ProfilesServices s;
    s.settings = &hub.settings();
    s.save_settings = [&hub] { hub.save_settings_quietly("profiles"); };
    s.profiles = [&hub]() -> ProfileStore& { return hub.profile_store(); };
    s.routes = [&hub]() -> RouteStore& { return hub.route_store(); };
    s.zone_names = [&hub] {
        std::vector<std::string> names;
        try {
            for (const auto& [id, name] : hub.game_data().refresh()->zones.u2n.ordered()) names.push_back(name);
        } catch (const std::exception&) {
            // Without readable game data the zone choice offers only the empty entry.
        }
        return names;
    };
    return s;
}

}  // namespace

void register_profile_pages(PageRegistry& registry) {
    PageEntry& profiles = registry["myprofiles"];
    profiles.factory = [](QWidget* parent, PageHost& host) -> Page* {
        return make_page<ProfilesPage>(parent, host, profiles_services(profile_hub(host)));
    };
}

}  // namespace helmdeck
