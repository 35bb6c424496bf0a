// The simple route wizard on the demo world, driven as a player would in
// simple mode: the four steps with their guards, a route created, filled
// through the quest picker, reordered, trimmed and optimised, saved as a
// draft, exported into a scratch AddOns folder, an export blocked by
// validation, the self-check's sequence, the Take / Do / Turn in lines,
// and pictures of every step in three languages with no caption clipped.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "gui/pages/routes/route_test_world.hpp"
#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/frame/settings.hpp"
#include "helmdeck/gui/pages/easyroute/easy_route_page.hpp"
#include "helmdeck/gui/pages/routes/export_dialog.hpp"
#include "helmdeck/gui/pages/routes/quest_picker.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/nav_rail.hpp"
#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/routes/route_ordering.hpp"
#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/routeview/route_labels.hpp"

namespace helmdeck {
namespace {

using testing_routes::RouteWorld;
using testing_routes::click;
using testing_routes::select_rows;
using testing_routes::wait_for;

// The wizard as simple mode shows it for "routebuilder".
EasyRoutePage& wizard(HelmdeckApp& hub) {
    // Simple mode is set before the page is asked for, because the same name "routebuilder" then
    // leads to the page stored as "routebuilder_easy". A missing or different page throws, so a
    // test stops here and not on a null pointer. The reference is to the page the hub holds, which
    // lets later tests compare addresses after leaving and returning.
    hub.nav()->set_mode(true);
    hub.show_page("routebuilder");
    QCoreApplication::processEvents();
    auto it = hub.pages().find("routebuilder_easy");
    if (it == hub.pages().end()) throw std::runtime_error("no simple route wizard");
    auto* page = qobject_cast<EasyRoutePage*>(it->second.get());
    if (!page) throw std::runtime_error("the simple-mode route builder is not the wizard");
    return *page;
}

// Opens a separate store on the workspace's route file, so the tests see what was written and not
// what the hub's store or the editing session holds in memory. An id that is not in the file makes
// value() throw.
RouteDraft stored(RouteWorld& w, const std::string& id) {
    RouteStore store(w.world.paths.workspace / ROUTE_STORE_PATH);
    return store.get(id).value();
}

// Quest ids of the recommendation scan with the given status, at most n.
std::vector<QuestId> scanned(RouteWorld& w, RecommendationStatus status, std::size_t n) {
    // Keeps the first n matches in scan order for the world's own profile. Fewer may come back
    // when the scan has fewer, so callers that depend on the number check the size or use at().
    std::vector<QuestId> out;
    for (const RecommendationRow& row : w.services().scan(w.profile, {}))
        if (row.status == status && out.size() < n) out.push_back(row.qid);
    return out;
}

// Quest ids the recommendation scan of a profile finds recommended, at most n.
std::vector<QuestId> recommended_for(RouteWorld& w, const PersonalProfile& profile, std::size_t n) {
    // Takes the profile as an argument because the tests below need quests that suit a second
    // character, such as the Troll; quests fit for one profile need not suit another.
    std::vector<QuestId> out;
    for (const RecommendationRow& row : w.services().scan(profile, {}))
        if (row.status == RecommendationStatus::RECOMMENDED && out.size() < n) out.push_back(row.qid);
    return out;
}

// Installs the open route from step 4 into a scratch AddOns folder, as the
// player does (the export dialog's install, its question answered yes),
// and gives the installed "CustomRoutes.lua".
std::string install_from_step4(RouteWorld& w, EasyRoutePage& page) {
    // The folder must exist and be set before the export is started, and the "yes" must be waiting
    // before the install click, since the question comes up while that click is being handled.
    HelmdeckApp& hub = w.hub();
    const std::filesystem::path addons = w.world.dir / "AddOns";
    std::filesystem::create_directories(addons);
    hub.settings().set(setting::wow_addons_path, addons.string());
    click(page.export_button());
    ExportDialog* exporter = page.export_dialog();
    if (!exporter) {
        // ADD_FAILURE is used because a fatal ASSERT cannot stand in a function that returns a
        // value. The issue text says why the export was refused, and the empty result makes the
        // caller's searches fail too.
        ADD_FAILURE() << "no export dialog: " << ustr(page.issue_label()->text());
        return {};
    }
    hub.dialogs().preset_answer(std::string("yes"));
    click(exporter->install_button());
    exporter->close();
    QCoreApplication::processEvents();
    const std::filesystem::path lua = addons / "Wayloft_CustomRoutes" / "CustomRoutes.lua";
    // A file that was not installed gives an empty string, so the test reports missing text and
    // does not stop on a read error.
    return std::filesystem::exists(lua) ? read_file(lua) : std::string();
}

// The picture is saved before the captions are checked, so a failing run still leaves an image to
// look at.
void picture(RouteWorld& w, EasyRoutePage& page, const std::string& name, const std::string& lang) {
    testing_pages::save_picture(*w.window->root, name + "_" + lang);
    EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << name << " " << lang;
}

TEST(EasyRouteSteps, DoTextAndStepLines) {
    Translator tr;
    // An unknown list (no value) and a known but empty list read the same to the player.
    EXPECT_EQ(objective_text(std::nullopt, tr), tr.tr("rb.unknown_location"));
    EXPECT_EQ(objective_text(std::vector<ObjectivePoint>{}, tr), tr.tr("rb.unknown_location"));
    // Coordinates are shown with one decimal: 0.4567 becomes 0.5, and 0.25, an exact tie, becomes
    // 0.2.
    ObjectivePoint wolves{1412, 0.4567, 0.25, "Kill wolves", "HIGH"};
    // A point without text or place still yields "? (?)", so it keeps its position in the joined
    // list. The third point has coordinates but no map, and the expected text keeps the gap where
    // the map id would stand.
    ObjectivePoint somewhere{std::nullopt, std::nullopt, std::nullopt, "", ""};
    ObjectivePoint no_map{std::nullopt, 0.5, 0.5, "Loot", ""};
    EXPECT_EQ(objective_text(std::vector<ObjectivePoint>{wolves, somewhere}, tr), "Kill wolves (map 1412 0.5,0.2); ? (?)");
    EXPECT_EQ(objective_text(std::vector<ObjectivePoint>{no_map}, tr), "Loot (map  0.5,0.5)");

    // The snapshot is left empty on purpose: without a title for 101 or 202 the lines fall back to
    // "Quest 101" and "Quest 202".
    GameDataSnapshot game;
    RouteDraft route = make_route("P-1", "r", 1, 10);
    route.quests = {{101, ""}, {202, ""}};
    EndpointPair sides;
    CanonicalEndpoint giver;
    giver.name = "Guard";
    giver.mapID = 1412;
    giver.x = 0.5;
    giver.y = 0.5;
    sides.pickup = giver;
    // Endpoints and objectives come in through callbacks, so no services are needed. Quest 101 has
    // a pickup but no turn-in and one objective; quest 202 has nothing, which exercises each of
    // the fallbacks.
    const auto lines = route_step_lines(
        route, game, [&](QuestId qid) { return qid == 101 ? sides : EndpointPair{}; },
        [&](QuestId qid) -> std::optional<std::vector<ObjectivePoint>> {
            if (qid == 101) return std::vector<ObjectivePoint>{wolves};
            return std::nullopt;
        },
        tr);
    // A quest takes three lines even when nothing is known about it, so two quests make six lines
    // and the second one starts at index 3. The number counts the position in the route, not the
    // quest id.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "1. Take “Quest 101” — " + canonical_label(sides.pickup));
    EXPECT_EQ(lines[1], "    Do: Kill wolves (map 1412 0.5,0.2)");
    EXPECT_EQ(lines[2], "    Turn in: —");
    EXPECT_EQ(lines[3], "2. Take “Quest 202” — —");
    EXPECT_EQ(lines[4], "    Do: " + tr.tr("rb.unknown_location"));
}

TEST(EasyRoutePage, WithoutAProfileStepOneAsksForOne) {
    testing_qt::app();
    // Uses the plain demo world because RouteWorld brings a stored profile, and this test needs
    // none.
    testing_pages::DemoWorld world;
    testing_pages::Window window(world.paths, "en");
    EasyRoutePage& page = wizard(*window.hub);
    EXPECT_EQ(page.step(), 1);
    EXPECT_EQ(page.step1_message()->text(), "No profiles yet. Create your first character profile.");
    // Continue without a profile keeps the step and replaces the opening hint with a request to
    // choose one.
    click(page.next_button(1));
    EXPECT_EQ(page.step(), 1);
    EXPECT_EQ(page.step1_message()->text(), "Choose or create a character profile first.");
    // The manage button leads to the profiles page.
    click(page.manage_profiles_button());
    EXPECT_EQ(window.hub->active(), std::optional<std::string>("myprofiles"));
}

TEST(EasyRoutePage, TheSelfCheckSequenceLeavesADraftWithThreeQuests) {
    // This test calls the page's own methods instead of clicking, in the order of the self-check.
    // The order matters: a profile is needed to leave step 1, and leaving step 2 creates the
    // session that the later calls work on.
    RouteWorld w;
    EasyRoutePage& page = wizard(w.hub());
    EXPECT_EQ(page.step_label()->text(), "Step 1 of 4   1 Character → 2 Route → 3 Quests → 4 Review & save");
    // The label is set on the box and sync_profile is then called explicitly, so the message is
    // checked after the choice has been taken over.
    page.profile_box()->setCurrentText(qstr(profile_label(w.profile, w.hub().translator())));
    page.sync_profile();
    EXPECT_EQ(page.step1_message()->text(), "Using profile “Garrosh”.");
    page.step1_next();
    ASSERT_EQ(page.step(), 2);
    page.step2_next();
    ASSERT_EQ(page.step(), 3);
    const std::vector<QuestId> three = scanned(w, RecommendationStatus::RECOMMENDED, 3);
    ASSERT_EQ(three.size(), 3u);
    page.add_qids(three);
    // move changes the list held by the session, and save_session then writes it. Moving index 1
    // by -1 turns a, b, c into b, a, c, the order expected from the file below.
    ASSERT_TRUE(page.session()->move(1, -1));
    page.save_session();
    page.goto_step(4);
    page.save_draft();

    const std::vector<RouteDraft> routes = w.hub().route_store().list(w.profile.profile_id);
    ASSERT_EQ(routes.size(), 1u);
    // Read back from the file, so the reordering must have been saved and not just be visible on
    // the page.
    EXPECT_EQ(quest_ids(stored(w, routes[0].route_id)), (std::vector<QuestId>{three[1], three[0], three[2]}));
    EXPECT_EQ(stored(w, routes[0].route_id).status, "DRAFT");
    // The draft bears the name step 2 filled in from the profile, its name and level range. The
    // same sentence goes to the label and to the log.
    EXPECT_EQ(page.saved_label()->text(), "Draft “Garrosh 1–12” saved on this PC.");
    EXPECT_EQ(w.hub().log_buffer().back(), "Draft “Garrosh 1–12” saved on this PC.");
    const QStringList lines = page.preview()->toPlainText().split('\n');
    // Three quests at three lines each.
    ASSERT_EQ(lines.size(), 9);
    EXPECT_TRUE(lines[0].startsWith("1. Take “")) << ustr(lines[0]);
    EXPECT_TRUE(lines[1].startsWith("    Do: ")) << ustr(lines[1]);
    EXPECT_TRUE(lines[2].startsWith("    Turn in: ")) << ustr(lines[2]);
}

TEST(EasyRoutePage, WalkToAnExportedRoute) {
    for (const std::string& lang : testing_pages::languages()) {
        // A new world for each language keeps the routes and settings of one round out of the
        // next; the route count of 1 at the end depends on that.
        RouteWorld w(lang);
        HelmdeckApp& hub = w.hub();
        const Translator& tr = hub.translator();
        EasyRoutePage& page = wizard(hub);

        // Step 1: the stored profile is chosen.
        EXPECT_EQ(page.profile_box()->currentText(), qstr(profile_label(w.profile, tr)));
        picture(w, page, "easy_route_step1", lang);
        click(page.next_button(1));
        ASSERT_EQ(page.step(), 2) << lang;

        // Step 2: prefilled from the profile; the guards answer in the message line.
        EXPECT_EQ(page.name_entry()->text(), "Garrosh 1–12");
        EXPECT_EQ(page.level_start_box()->value(), 1);
        EXPECT_EQ(page.level_end_box()->value(), 12);
        EXPECT_TRUE(page.new_route_radio()->isChecked());
        // There is nothing to open yet, so the list of saved routes is empty and stays disabled
        // while "new route" is chosen.
        EXPECT_EQ(page.route_box()->count(), 0);
        EXPECT_FALSE(page.route_box()->isEnabled());
        picture(w, page, "easy_route_step2", lang);
        // A start of 20 above an end of 10 is refused as a bad range. Putting the start back to 1
        // makes 1 to 10 valid, so the next refusal can come from the empty name alone.
        page.level_start_box()->setValue(20);
        page.level_end_box()->setValue(10);
        click(page.next_button(2));
        EXPECT_EQ(page.step2_message()->text(), qtr(tr, "profile.level_bad"));
        page.level_start_box()->setValue(1);
        page.name_entry()->clear();
        click(page.next_button(2));
        EXPECT_EQ(page.step2_message()->text(), qtr(tr, "val.NAME"));
        // An empty level comes first, before the empty name.
        page.level_end_box()->setFocus();
        // Clearing a spin box removes its text without setting a new number, so the range 1 to 10
        // from before would not by itself explain a refusal.
        page.level_end_box()->clear();
        click(page.next_button(2));
        EXPECT_EQ(page.step2_message()->text(), qtr(tr, "profile.level_bad"));
        page.level_end_box()->setValue(12);
        QTest::keyClicks(page.name_entry(), "Durotar run");
        // None of the refused attempts left a route behind; one is created when the guards pass.
        EXPECT_TRUE(hub.route_store().list().empty());
        click(page.next_button(2));
        ASSERT_EQ(page.step(), 3) << lang;
        ASSERT_NE(page.session(), nullptr);
        // The id is copied because the wizard may replace its session later, while the test
        // follows this one route to the end.
        const std::string route_id = page.session()->route().route_id;
        EXPECT_EQ(stored(w, route_id).name, "Durotar run");
        EXPECT_EQ(hub.settings().get(setting::active_route_id), route_id);
        // Read from the settings file as well as from memory, so the open route would be
        // remembered after a restart.
        EXPECT_EQ(Json::parse(read_file(w.world.paths.settings_path))[setting::active_route_id.key()], route_id);

        // Step 3: an empty route does not go on; quests through the picker.
        click(page.next_button(3));
        EXPECT_EQ(page.step(), 3);
        // The refusal appears in the summary label, which shows the experience estimate once there
        // are quests.
        EXPECT_EQ(page.summary_label()->text(), qtr(tr, "ez.need_quests"));
        click(page.find_button());
        QuestPicker* picker = page.picker();
        ASSERT_NE(picker, nullptr);
        // The picker scans on its own after it opens, so its rows cannot be selected until the
        // scan is done.
        ASSERT_TRUE(wait_for([&] { return picker->scanned(); })) << "the picker never scanned";
        select_rows(*picker->table(), {0, 1, 2, 3});
        std::vector<QuestId> chosen;
        // The ids are read from the selected rows, because it is the picker's own order that
        // decides which quests rows 0 to 3 are.
        for (const TableRow* row : picker->table()->selected_rows()) chosen.push_back(row->find("qid")->get<QuestId>());
        click(picker->add_button());
        picker->close();
        QCoreApplication::processEvents();
        // Adding from the picker has already written the route, in the chosen order and without a
        // separate save.
        ASSERT_EQ(quest_ids(stored(w, route_id)), chosen);
        // The table fills after the change, not during the click. Selecting or counting rows
        // earlier could meet the old content.
        ASSERT_TRUE(wait_for([&] { return page.table()->model()->rowCount() == 4; }));
        // The expected summary is computed from the stored route, so the label and the file have
        // to agree on the four quests.
        const auto xp = xp_estimate(stored(w, route_id), *w.services().game_data()).first;
        EXPECT_EQ(page.summary_label()->text(),
                  qtr(tr, "rb.coverage", {{"xp", static_cast<long long>(xp)}, {"n", 4}}));
        picture(w, page, "easy_route_step3", lang);

        // Move the first down, remove the last, optimise: each lands in the store.
        select_rows(*page.table(), {0});
        click(page.down_button());
        std::vector<QuestId> moved = chosen;
        // With a, b, c, d chosen, moving row 0 down gives b, a, c, d, and removing row 3 then
        // drops d. The expected list goes through the same edits as the page.
        std::swap(moved[0], moved[1]);
        EXPECT_EQ(quest_ids(stored(w, route_id)), moved);
        select_rows(*page.table(), {3});
        click(page.remove_button());
        moved.pop_back();
        EXPECT_EQ(quest_ids(stored(w, route_id)), moved);
        click(page.optimize_button());
        std::vector<QuestId> optimised = quest_ids(stored(w, route_id));
        // The optimiser may choose its own order, so the quests are compared as sets: nothing lost
        // and nothing new. The row count of 3 below also rules out duplicates.
        EXPECT_EQ(std::set<QuestId>(optimised.begin(), optimised.end()), std::set<QuestId>(moved.begin(), moved.end()));
        ASSERT_TRUE(wait_for([&] { return page.table()->model()->rowCount() == 3; }));
        click(page.next_button(3));
        ASSERT_EQ(page.step(), 4);

        // Step 4: three lines per quest; the draft saved; the export into a scratch AddOns folder.
        EXPECT_EQ(page.preview()->toPlainText().split('\n').size(), 9);
        picture(w, page, "easy_route_step4", lang);
        click(page.save_draft_button());
        EXPECT_EQ(page.saved_label()->text(), qtr(tr, "ez.draft_saved", {{"name", "Durotar run"}}));
        // The status marks the progress of the export: DRAFT after saving, VALIDATED once the
        // export dialog has opened, EXPORTED after the install. It is read from the file at each
        // stage.
        EXPECT_EQ(stored(w, route_id).status, "DRAFT");
        const std::filesystem::path addons = w.world.dir / "AddOns";
        std::filesystem::create_directories(addons);
        hub.settings().set(setting::wow_addons_path, addons.string());
        click(page.export_button());
        ExportDialog* exporter = page.export_dialog();
        ASSERT_NE(exporter, nullptr) << ustr(page.issue_label()->text());
        EXPECT_EQ(stored(w, route_id).status, "VALIDATED");
        // Answers the install's question in advance, since the click does not return before it has
        // been answered.
        hub.dialogs().preset_answer(std::string("yes"));
        click(exporter->install_button());
        EXPECT_TRUE(std::filesystem::exists(addons / "Wayloft_CustomRoutes" / "CustomRoutes.lua"));
        // Finding the typed name shows that the installed file holds this route and is not just an
        // empty frame.
        EXPECT_NE(read_file(addons / "Wayloft_CustomRoutes" / "CustomRoutes.lua").find("Durotar run"), std::string::npos);
        EXPECT_EQ(stored(w, route_id).status, "EXPORTED");
        exporter->close();
        QCoreApplication::processEvents();

        // Sharing opens the share window for the saved route.
        click(page.share_button());
        ASSERT_NE(page.share_dialog(), nullptr);
        page.share_dialog()->close();
        QCoreApplication::processEvents();

        // Back to step 2: the saved route can be opened again.
        click(page.back_button(4));
        click(page.back_button(3));
        ASSERT_EQ(page.step(), 2);
        page.open_route_radio()->setChecked(true);
        // The two choices in step 2 exclude each other: opening a saved route enables the list and
        // locks the name, the reverse of the state checked at the start.
        EXPECT_TRUE(page.route_box()->isEnabled());
        EXPECT_FALSE(page.name_entry()->isEnabled());
        EXPECT_EQ(page.route_box()->currentText(), qstr(route_label(stored(w, route_id))));
        click(page.next_button(2));
        ASSERT_EQ(page.step(), 3);
        EXPECT_EQ(page.session()->route().route_id, route_id);
        // Opening the saved route again makes no copy.
        EXPECT_EQ(hub.route_store().list().size(), 1u);
    }
}

TEST(EasyRoutePage, AFailedExportValidationShowsTheIssuesAndKeepsTheStatus) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    EasyRoutePage& page = wizard(hub);
    // The prefilled values of step 2 are good enough to pass, so two clicks create a route named
    // after the profile.
    click(page.next_button(1));
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    const std::string route_id = page.session()->route().route_id;
    std::vector<QuestId> ids = scanned(w, RecommendationStatus::RECOMMENDED, 2);
    // Zero means that no such quest was found. The check after the loop stops the test then, since
    // without a quest of the other faction the export would have nothing to refuse.
    QuestId foreign = 0;
    // Looks at the first reason of a blocked quest, so the chosen one is blocked by faction above
    // anything else.
    for (const RecommendationRow& row : w.services().scan(w.profile, {}))
        if (row.status == RecommendationStatus::BLOCKED && !row.blocked.empty() &&
            row.blocked.front().key == why::OTHER_FACTION) {
            foreign = row.qid;
            break;
        }
    ASSERT_NE(foreign, 0);
    // Two good quests go in with the foreign one, so the refusal is about a single quest and not
    // about an empty route.
    ids.push_back(foreign);
    page.add_qids(ids);
    click(page.next_button(3));
    // Step 3 lets the blocked quest through. Validation takes place at the export, which is why
    // the issues turn up in step 4.
    ASSERT_EQ(page.step(), 4);
    // The refusal is told in a message box, whose "ok" has to be ready before the click.
    hub.dialogs().preset_answer(std::string("ok"));
    click(page.export_button());
    EXPECT_EQ(hub.dialogs().history().back().title, "Export to WoW");
    EXPECT_EQ(hub.dialogs().history().back().message, qtr(hub.translator(), "exp.blocked"));
    EXPECT_TRUE(page.issue_label()->text().contains("Error: quest " + QString::number(foreign)))
        << ustr(page.issue_label()->text());
    // The issue list is kept short, at most six lines however long the route is.
    EXPECT_LE(page.issue_label()->text().split('\n').size(), 6);
    // No export dialog was opened and the route in the file is still a draft, so a refused export
    // leaves no trace in the status.
    EXPECT_EQ(page.export_dialog(), nullptr);
    EXPECT_EQ(stored(w, route_id).status, "DRAFT");
}

TEST(EasyRoutePage, TheRememberedRouteOpensAndASharedRouteGoesToStepThree) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    // The route and the setting that remembers it are prepared before the wizard is first shown,
    // because showing it is what opens the remembered route.
    RouteDraft remembered = hub.route_store().create(w.profile.profile_id, "Remembered", 1, 12);
    hub.settings().set(setting::active_route_id, remembered.route_id);
    EasyRoutePage& page = wizard(hub);
    ASSERT_NE(page.session(), nullptr);
    EXPECT_EQ(page.session()->route().route_id, remembered.route_id);
    EXPECT_EQ(page.step(), 1);  // showing does not move the wizard

    // Step 2 lists the profile's routes, newest first.
    click(page.next_button(1));
    EXPECT_EQ(page.route_box()->count(), 1);
    EXPECT_EQ(page.route_box()->currentText(), qstr(route_label(remembered)));

    // A shared route imported from step 4 becomes the open route, in step 3.
    RouteDraft shared = make_route(w.profile.profile_id, "Shared valley", 2, 9);
    shared.quests = {{scanned(w, RecommendationStatus::RECOMMENDED, 1).at(0), ""}};
    // Jumps straight to step 4: the remembered route has no quests, and Continue in step 3 would
    // refuse it.
    page.goto_step(4);
    click(page.import_shared_button());
    ShareImportDialog* importer = page.import_dialog();
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->profile_box()->currentText(), qstr(share_profile_choice(w.profile)));
    // The code must be previewed before it is imported, since the preview is what decodes it into
    // a payload; the assertion shows the dialog's own error if that fails.
    importer->source_box()->setPlainText(qstr(encode_share(shared, w.profile)));
    click(importer->preview_button());
    ASSERT_TRUE(importer->payload().has_value()) << ustr(importer->error_label()->text());
    hub.dialogs().preset_answer(std::string("ok"));  // the import's own information box
    click(importer->import_button());
    QCoreApplication::processEvents();
    ASSERT_EQ(page.step(), 3);
    ASSERT_NE(page.session(), nullptr);
    EXPECT_EQ(page.session()->route().name, "Shared valley");
    // The import is stored under a new id beside the remembered route, which explains the two
    // routes counted below, and it takes over as the active one.
    EXPECT_NE(page.session()->route().route_id, remembered.route_id);
    EXPECT_EQ(hub.settings().get(setting::active_route_id), page.session()->route().route_id);
    EXPECT_EQ(hub.route_store().list(w.profile.profile_id).size(), 2u);
    ASSERT_TRUE(wait_for([&] { return page.table()->model()->rowCount() == 1; }));
}

// The wizard compiles and shares the open route for the profile that owns
// it: after a shared route was imported into another profile, and after
// another profile was made active on My Profiles behind the wizard.
TEST(EasyRoutePage, ExportAndShareUseTheProfileThatOwnsTheOpenRoute) {
    // Both cases end with a second profile in play, but the owner differs: the imported route
    // belongs to the Troll, while the other route stays with the profile it was made for even
    // though the Troll is active by then.
    struct Case {
        const char* what;
        bool import_into_other;  // else: the other profile is created (and made active) on My Profiles
    } cases[] = {{"a shared route imported into another profile", true},
                 {"another profile made active on My Profiles", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteWorld w;
        HelmdeckApp& hub = w.hub();
        const Translator& tr = hub.translator();
        hub.settings().set(setting::active_profile_id, w.profile.profile_id);
        EasyRoutePage& page = wizard(hub);
        click(page.next_button(1));
        click(page.next_button(2));
        ASSERT_EQ(page.step(), 3);
        // The expected owner starts as the world's profile and is replaced in the import case
        // alone, so the checks at the end are the same for both.
        PersonalProfile owner = w.profile;
        if (c.import_into_other) {
            const PersonalProfile troll = hub.profile_store().upsert(make_profile("Zuljin", "TROLL", "HUNTER", 1, 12));
            RouteDraft shared = make_route(troll.profile_id, "Troll valley", 1, 12);
            // The quests are picked for the Troll, the profile the export will validate them
            // against. Quests suited to the first profile could be refused.
            for (QuestId qid : recommended_for(w, troll, 3)) shared.quests.push_back({qid, ""});
            ASSERT_EQ(shared.quests.size(), 3u);
            // The open route is still empty here, so the test jumps to step 4 and does not use
            // Continue.
            page.goto_step(4);
            click(page.import_shared_button());
            ShareImportDialog* importer = page.import_dialog();
            ASSERT_NE(importer, nullptr);
            // The target profile is picked by its label. A label that is not in the list would
            // give -1 and leave the box without a choice, and the check of the route's owner below
            // would then fail.
            importer->profile_box()->setCurrentIndex(
                importer->profile_box()->findText(qstr(share_profile_choice(troll))));
            importer->source_box()->setPlainText(qstr(encode_share(shared, troll)));
            click(importer->preview_button());
            hub.dialogs().preset_answer(std::string("ok"));
            click(importer->import_button());
            QCoreApplication::processEvents();
            ASSERT_EQ(page.step(), 3);
            // The open route belongs to the Troll, so from here on the wizard works for a profile
            // other than the one it started with.
            ASSERT_EQ(page.session()->route().profile_id, troll.profile_id);
            // Step 1 shows the profile the wizard now works for.
            EXPECT_EQ(page.profile_box()->currentText(), qstr(profile_label(troll, tr)));
            owner = troll;
        } else {
            // The quests are added while the first profile is still the active one, so the route
            // is complete before the change behind the wizard's back.
            page.add_qids(recommended_for(w, w.profile, 3));
            // A Troll profile made on My Profiles becomes the active one.
            hub.dialogs().set_on_shown([&](QDialog& shown) {
                auto* dialog = dynamic_cast<ProfileDialog*>(&shown);
                if (!dialog) return;
                dialog->name_entry()->setText("Zuljin");
                dialog->race_box()->setCurrentIndex(dialog->race_box()->findText(qtr(tr, "race.TROLL")));
                QTest::mouseClick(dialog->save_button(), Qt::LeftButton);
            });
            auto& profiles = w.window->show<ProfilesPage>("myprofiles");
            QTest::mouseClick(profiles.new_button(), Qt::LeftButton);
            // The callback is removed again so that the export and share dialogs below open
            // without it.
            hub.dialogs().set_on_shown({});
            ASSERT_EQ(hub.profile_store().list().size(), 2u);
            // Confirms the premise: another profile really is active now. Otherwise the export
            // would name the right owner by chance.
            ASSERT_NE(hub.settings().get(setting::active_profile_id), std::optional<std::string>(w.profile.profile_id));
            // The same page object comes back, so the route opened earlier is the one that gets
            // exported.
            ASSERT_EQ(&wizard(hub), &page);
        }
        click(page.next_button(3));
        ASSERT_EQ(page.step(), 4);
        const std::string lua = install_from_step4(w, page);
        // The installed file is searched for the owner's id, race and class. Using the active
        // profile instead would put the Troll's values there in the second case.
        EXPECT_NE(lua.find("userProfileId=\"" + owner.profile_id + "\""), std::string::npos) << lua;
        EXPECT_NE(lua.find("userRace=\"" + owner.race + "\""), std::string::npos) << lua;
        EXPECT_NE(lua.find("userClass=\"" + owner.klass + "\""), std::string::npos) << lua;

        // The share code carries the owner too.
        click(page.share_button());
        ASSERT_NE(page.share_dialog(), nullptr);
        ASSERT_TRUE(page.share_dialog()->code().has_value());
        // The code is decoded again, so the check covers what a receiving player would get and not
        // what the dialog displays.
        const SharePayload shared = decode_share(*page.share_dialog()->code());
        EXPECT_EQ(shared.race, owner.race);
        EXPECT_EQ(shared.klass, owner.klass);
        page.share_dialog()->close();
        QCoreApplication::processEvents();
    }
}

// A route whose profile was deleted on My Profiles is closed: going back to
// the wizard shows no open route, and nothing writes the route again.
TEST(EasyRoutePage, ARouteWhoseProfileWasDeletedIsClosedAndNeverWrittenAgain) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    // A second profile is stored so that one remains after the deletion, and the wizard has a
    // character to turn to.
    const PersonalProfile other = hub.profile_store().upsert(make_profile("Thrall", "ORC", "WARRIOR", 1, 12));
    hub.settings().set(setting::active_profile_id, w.profile.profile_id);
    EasyRoutePage& page = wizard(hub);
    click(page.next_button(1));
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    const std::string route_id = page.session()->route().route_id;
    page.add_qids(recommended_for(w, w.profile, 2));
    click(page.next_button(3));
    ASSERT_EQ(page.step(), 4);

    auto& profiles = w.window->show<ProfilesPage>("myprofiles");
    // The profile list may still be filling when the page appears, so the selection is tried again
    // for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return profiles.select_profile(w.profile.profile_id); }, 5000));
    // The deletion asks for confirmation, and the "yes" has to be waiting before the click.
    hub.dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(profiles.delete_button(), Qt::LeftButton);
    ASSERT_FALSE(hub.profile_store().get(w.profile.profile_id));

    ASSERT_EQ(&wizard(hub), &page);
    EXPECT_EQ(page.session(), nullptr);
    // Steps 3 and 4 work on an open route, so without one the wizard must stand at step 1 or 2.
    EXPECT_LE(page.step(), 2);
    // With no session, saving reports false. The two calls after it must do nothing either, and
    // they come before the file is read so that a route they wrote would be found.
    EXPECT_FALSE(page.save_session());
    page.save_draft();
    page.add_qids(recommended_for(w, other, 1));
    // The raw file is searched as well as the store, so an entry the store does not list could not
    // go unnoticed.
    const Json file = Json::parse(read_file(w.world.paths.workspace / ROUTE_STORE_PATH));
    EXPECT_FALSE(file["routes"].contains(route_id)) << file.dump();
    EXPECT_FALSE(hub.route_store().get(route_id));
    // The remembered id must not name the deleted route, or the wizard would look for it the next
    // time it is shown. Having no id at all is fine.
    EXPECT_NE(hub.settings().get(setting::active_route_id), std::optional<std::string>(route_id));
}

// Back from step 3 and Continue again goes on with the open route instead
// of making a twin; twins made on purpose (equal labels) open as picked in
// "Open a saved route".
TEST(EasyRoutePage, BackKeepsTheOpenRouteAndTwinRoutesOpenAsPicked) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    hub.settings().set(setting::active_profile_id, w.profile.profile_id);
    EasyRoutePage& page = wizard(hub);
    click(page.next_button(1));
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    const std::string made = page.session()->route().route_id;
    click(page.back_button(3));
    ASSERT_EQ(page.step(), 2);
    // Once a route is open, step 2 switches to "open a saved route" by itself. That is why a plain
    // Continue goes back to it and the count stays at 1.
    EXPECT_TRUE(page.open_route_radio()->isChecked());
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    EXPECT_EQ(page.session()->route().route_id, made);
    EXPECT_EQ(hub.route_store().list(w.profile.profile_id).size(), 1u);

    click(page.back_button(3));
    // Asking for a new route explicitly and leaving the prefilled values alone gives a second
    // route with the same name and levels, hence the same label.
    page.new_route_radio()->setChecked(true);
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    ASSERT_NE(page.session()->route().route_id, made);
    click(page.back_button(3));
    // The store's order is taken as the order of the list box, so position 0 or 1 in the box
    // stands for the same position here.
    const std::vector<RouteDraft> listed = hub.route_store().list(w.profile.profile_id);
    ASSERT_EQ(listed.size(), 2u);
    ASSERT_EQ(page.route_box()->count(), 2);
    // Equal texts are the premise of the test: a lookup by label would find the first twin for
    // both, so the choice has to go by position.
    ASSERT_EQ(page.route_box()->itemText(0), page.route_box()->itemText(1));
    // The sequence 0, 1, 0 moves away from the first twin and back again, so keeping the previous
    // route or taking a fixed one would fail at some round.
    for (int pick : {0, 1, 0}) {
        SCOPED_TRACE(pick);
        page.open_route_radio()->setChecked(true);
        page.route_box()->setCurrentIndex(pick);
        click(page.next_button(2));
        ASSERT_EQ(page.step(), 3);
        EXPECT_EQ(page.session()->route().route_id, listed[static_cast<std::size_t>(pick)].route_id);
        // The remembered id follows each pick into the settings file, not just into the open
        // session.
        EXPECT_EQ(Json::parse(read_file(w.world.paths.settings_path))[setting::active_route_id.key()],
                  listed[static_cast<std::size_t>(pick)].route_id);
        click(page.back_button(3));
    }
    // Opening the twins in turn made no further copies.
    EXPECT_EQ(hub.route_store().list(w.profile.profile_id).size(), 2u);
}

// A failed save in step 3 is shown in an error box, and the table still
// shows what the editing session holds; once saving works the session's
// list lands in the store.
TEST(EasyRoutePage, AfterAFailedSaveTheTableShowsWhatTheSessionHolds) {
    RouteWorld w;
    HelmdeckApp& hub = w.hub();
    hub.settings().set(setting::active_profile_id, w.profile.profile_id);
    EasyRoutePage& page = wizard(hub);
    click(page.next_button(1));
    click(page.next_button(2));
    ASSERT_EQ(page.step(), 3);
    const std::string route_id = page.session()->route().route_id;
    const std::vector<QuestId> q = recommended_for(w, w.profile, 4);
    ASSERT_EQ(q.size(), 4u);
    page.add_qids(q);
    // Waits until the table has finished filling, since rows read earlier could be old or
    // incomplete, and then gives the quest ids in display order.
    auto shown = [&] {
        EXPECT_TRUE(wait_for([&] { return !page.table()->filling(); }));
        std::vector<QuestId> ids;
        for (const TableRow& row : page.table()->rows()) ids.push_back(row.find("id")->get<QuestId>());
        return ids;
    };
    ASSERT_EQ(shown(), q);
    // A folder stands where the store would put its temporary file, so a save cannot create that
    // file and fails. The inner folder keeps it from being empty, so it cannot be cleared away by
    // a plain remove.
    const std::filesystem::path blocker = w.world.paths.workspace / "state" / "personal_routes.tmp";
    std::filesystem::create_directories(blocker / "held");
    // The edits build on each other: from a, b, c, d the first gives b, a, c, d, and the second
    // drops row 3 of that, leaving b, a, c. A failed save therefore does not undo the session's
    // change.
    struct Edit {
        ThemedButton* button;
        int row;
        std::vector<QuestId> session;
    } edits[] = {{page.down_button(), 0, {q[1], q[0], q[2], q[3]}}, {page.remove_button(), 3, {q[1], q[0], q[2]}}};
    for (const Edit& e : edits) {
        select_rows(*page.table(), {e.row});
        // The error box waits for an "ok", so each edit needs its own answer before the click.
        hub.dialogs().preset_answer(std::string("ok"));
        click(e.button);
        ASSERT_FALSE(hub.dialogs().history().empty());
        EXPECT_EQ(hub.dialogs().history().back().kind, "error");
        // Three places are compared after each failure: the file still holds the four quests as
        // first added, while the session and the table both hold the edited list.
        EXPECT_EQ(quest_ids(stored(w, route_id)), q);
        EXPECT_EQ(quest_ids(page.session()->route()), e.session);
        EXPECT_EQ(shown(), e.session);
    }
    // With the folder gone the temporary file can be written again, and the next edit is saved
    // normally.
    std::filesystem::remove_all(blocker);
    select_rows(*page.table(), {0});
    click(page.down_button());
    // Moving row 0 of b, a, c down gives a, b, c. The fourth quest is gone from the file too,
    // though its removal could not be saved at the time: a save writes the session's whole list,
    // not just the latest edit.
    const std::vector<QuestId> now = {q[0], q[1], q[2]};
    EXPECT_EQ(quest_ids(stored(w, route_id)), now);
    EXPECT_EQ(shown(), now);
}

}  // namespace
}  // namespace helmdeck
