// The route step of the page-building self-check: the simple route wizard
// walked as a player walks it, from the profile to a saved draft of three
// quests. It stores a profile and a route, so it runs only where the
// isolated state flag says the workspace is a throwaway one.

#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include "helmdeck/app/selftest_gui/selftest_steps.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/easyroute/easy_route_page.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/widgets/window_capture.hpp"
#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {
namespace {

// Reuses the first stored profile and creates one only when there is none, so a second run in the
// same workspace adds no further profile.
PersonalProfile first_or_new_profile(HelmdeckApp& hub) {
    ProfileStore& profiles = hub.profile_store();
    const std::vector<PersonalProfile> stored = profiles.list();
    if (!stored.empty()) return stored.front();
    return profiles.upsert(make_profile("Selftest", "TAUREN", "HUNTER", 1, 7));
}

std::vector<QuestId> lowest_quest_ids(HelmdeckApp& hub, std::size_t count) {
    // Holding the shared pointer keeps the snapshot alive while its catalogue is walked.
    const std::shared_ptr<const GameDataSnapshot> game = hub.game_data().refresh();
    std::vector<QuestId> out;
    for (const auto& [qid, record] : game->catalog) {
        if (out.size() == count) break;
        out.push_back(qid);
    }
    // Stops here with a clear message, because the step's last check expects exactly as many
    // stored quests as were asked for.
    if (out.size() < count) throw HelmdeckError("the catalogue holds fewer than " + std::to_string(count) + " quests");
    return out;
}

std::string id_list(const std::vector<QuestId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i) out += ',';
        out += std::to_string(ids[i]);
    }
    out += ']';
    return out;
}

}  // namespace

void selftest_route(SelftestRun& run) {
    // A run without an environment lookup, a missing flag and an empty value are all treated as
    // not set. Skipping adds a line but no tag, so the run can still pass.
    const std::optional<std::string> flag = run.env ? run.env(ISOLATED_STATE_FLAG) : std::nullopt;
    if (!flag || flag->empty()) {
        run.log.line("ROUTE: SKIP (isolated state flag not set)");
        return;
    }
    run.log.guard("ROUTE", "route", [&] {
        HelmdeckApp& hub = run.hub;
        // Has to come before show_page(): in this mode the hub answers "routebuilder" with the
        // page whose id carries EASY_SUFFIX, and that is the one looked up below.
        hub.nav()->set_mode(true, false);
        const PersonalProfile profile = first_or_new_profile(hub);
        hub.show_page("routebuilder");
        settle();
        auto* wizard = dynamic_cast<EasyRoutePage*>(hub.built_page("routebuilder" + std::string(EASY_SUFFIX)));
        // Both conditions are needed: the wizard may have been built earlier while the hub now
        // shows another view.
        if (!wizard || hub.active_view() != "routebuilder" + std::string(EASY_SUFFIX))
            throw HelmdeckError("routebuilder did not build EasyRoutePage");

        // Step 1: the profile, chosen and confirmed.
        const int index = wizard->profile_box()->findData(qstr(profile.profile_id));
        if (index < 0) throw HelmdeckError("the wizard does not offer the profile " + profile.profile_id);
        wizard->profile_box()->setCurrentIndex(index);
        wizard->sync_profile();
        wizard->step1_next();
        settle();
        // Step 2: a new route over the profile's levels.
        if (wizard->name_entry()->text().trimmed().isEmpty()) wizard->name_entry()->setText("Selftest route");
        wizard->step2_next();
        settle();
        if (!wizard->session()) throw HelmdeckError("the wizard opened no route at step 2");
        // Step 3: three quests, the second moved up by one.
        const std::vector<QuestId> qids = lowest_quest_ids(hub, 3);
        wizard->add_qids(qids);
        settle();
        // Rows count from zero, so row 1 is the second quest. Moving it by -1 turns the order a,
        // b, c into b, a, c, which the logged ids make visible.
        wizard->table()->tree()->selectRow(1);
        settle();
        wizard->move_selected(-1);
        // The session is saved explicitly before the last step, so a failing save is reported as
        // such and not as a missing draft.
        if (!wizard->save_session()) throw HelmdeckError("the route session could not be saved");
        // Step 4: the draft.
        wizard->goto_step(4);
        wizard->save_draft();
        settle();
        const std::filesystem::path shot = run.logs_dir() / "selftest_route_flow.png";
        _grab_window(run.window, shot);

        std::vector<QuestId> stored;
        const std::vector<RouteDraft> routes = hub.route_store().list(profile.profile_id);
        // Gathers the quests of every route of this profile, not just the new one. With a route of
        // three already stored the total would be 6 and the check below would fail, so the profile
        // has to start without routes.
        for (const RouteDraft& route : routes)
            for (const QuestRow& row : route.quests) stored.push_back(row.qid);
        run.log.line("ROUTE: routes=" + std::to_string(routes.size()) + " quests=" + id_list(stored) +
                     " shot=" + shot.string());
        if (stored.size() != 3) run.log.fail("route");
    });
}

}  // namespace helmdeck
