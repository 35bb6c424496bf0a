#pragma once
// The steps of the page-building self-check, each run against the one
// window and hub of the run. Each step writes its lines and tags into the
// run's log and catches its own failures; what a step throws past that
// (none of them does on purpose) ends the run as an "app" failure.
//
// The self-check never enters the event loop: after each action a step
// lets the window lay itself out and handles what is pending (settle),
// which is also when the results of background operations arrive.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "helmdeck/app/helmdeck_app.hpp"
#include "helmdeck/app/selftest_gui/selftest_log.hpp"
#include "helmdeck/platform/environment.hpp"

class QWidget;

namespace helmdeck {

struct SelftestRun {
    HelmdeckApp& hub;
    QWidget& window;
    SelftestLog& log;
    EnvLookup env;
    std::filesystem::path logs_dir() const { return hub.paths().logs_dir; }
};

// Handles every pending event, layout requests and posted results included.
void settle();
// Waits until no operation holds the runner (at most `timeout`), then settles.
void settle_after_work(const HelmdeckApp& hub, std::chrono::milliseconds timeout);
// Settles until `done` holds or `timeout` has passed; the value of `done` at the end.
bool settle_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Every page of the registry in order; a page that fails to show, or shows
// the under-development placeholder, fails with its id as the tag.
void selftest_pages(SelftestRun& run);
// "MAP zones_combo_values=N" of the world map page.
void selftest_world_map(SelftestRun& run);
// A picture of the window for each listed page ("SHOT" lines, never a tag).
void selftest_shots(SelftestRun& run, const std::vector<std::string>& page_ids);
// A picture of each zone map with the three sample markers ("MAPSHOT").
void selftest_map_shots(SelftestRun& run, const std::vector<std::int64_t>& map_ids);
// The quest-site import of a saved quest page into the verification editor.
void selftest_wh_import(SelftestRun& run, std::int64_t qid);
// The location import of quest 994: pins, pasted points, NPC pages, a map pick.
void selftest_wh_locations(SelftestRun& run);
// The simple route wizard (only with the isolated state flag).
void selftest_route(SelftestRun& run);
// Whether the review page shows the rows the staged candidates promise.
void selftest_hydrate(SelftestRun& run);
// The location sync of the sample saved variables.
void selftest_sync(SelftestRun& run);
// The field verification pass and its gates.
void selftest_verify99(SelftestRun& run);
// The playable export and its waypoints.
void selftest_playable(SelftestRun& run);

// The environment variable that allows the scenarios that store profiles and routes.
inline constexpr const char* ISOLATED_STATE_FLAG = "WAYLOFT_SELFTEST_ISOLATED";
// How long a scenario waits for the operation it started.
inline constexpr std::chrono::seconds SCENARIO_WAIT{120};
// How long a finished operation's result may take to be posted to the window.
inline constexpr std::chrono::seconds RESULT_POST_WAIT{5};

}  // namespace helmdeck
