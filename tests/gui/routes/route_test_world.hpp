#pragma once
// Shared by the route page tests: the demo world's window with one stored
// profile, the hub's route services, bounded waits and picture helpers.

#include <functional>
#include <string>

#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/route_pages.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck::testing_routes {

// Processes events until `done` holds; false after `ms` milliseconds.
inline bool wait_for(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

// The demo world and its window in one language, with an Orc Shaman
// profile (a profile the demo's official bundle routes) stored and current.
struct RouteWorld {
    testing_pages::DemoWorld world;
    std::unique_ptr<testing_pages::Window> window;
    PersonalProfile profile;

    explicit RouteWorld(const std::string& language = "en") {
        testing_qt::app();
        {
            ProfileStore store(world.paths.workspace / PROFILE_STORE_PATH);
            profile = store.upsert(make_profile("Garrosh", "ORC", "SHAMAN", 1, 12));
        }
        window = std::make_unique<testing_pages::Window>(world.paths, language);
    }
    HelmdeckApp& hub() { return *window->hub; }
    RouteServices services() { return route_services(hub()); }
    // Waits until the hub's runner is free (an operation's result routed).
    bool wait_idle() {
        return wait_for([this] { return !hub().runner().running(); });
    }
};

}  // namespace helmdeck::testing_routes
