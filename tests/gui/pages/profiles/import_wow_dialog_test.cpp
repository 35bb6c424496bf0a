// The import-from-game dialog: the data age, the rows and the preview of
// character snapshots, and the dialog on the demo world's saved variables
// driven as a player would: the scan through the hub, a character imported
// as a new profile with its continuation route, imported again (update,
// keeping the profile), linked, stored without a profile, a file that
// could not be read, a failed scan, a result after closing, Browse, and
// pictures with characters in three languages.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/profiles/import_wow_dialog.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/savedvars/character_imports.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;
using Action = ImportFromWowDialog::Action;

// Turns plain seconds since the clock's epoch into a stamps time point, so the tests can state
// times on the same scale as saved_at. The cast goes through a double duration and cuts off
// whatever is finer than the clock's tick.
stamps::TimePoint at(double seconds) {
    return stamps::TimePoint(std::chrono::duration_cast<stamps::Clock::duration>(std::chrono::duration<double>(seconds)));
}

// Pins down the steps of data_age_text. Under one hour reads as just now, then whole hours are
// shown up to two days, then whole days. Parts are cut off, not rounded: 47.99 hours gives 47 h,
// and 49 hours gives 2 d.
TEST(ImportDataAge, HoursBelowTwoDaysThenDays) {
    Translator tr;
    // A fixed present moment, so the expected texts do not depend on when the test runs.
    const double now = 1'800'000'000;
    struct Case {
        // Empty when the time of the data is not known, which shows as a dash.
        std::optional<double> when;
        std::string text;
    } cases[] = {
        {now - 59 * 60, "just now"},
        {now + 5000, "just now"},  // a time ahead of the clock counts as now
        {now - 3600, "1 h ago"},
        {now - 30 * 3600, "30 h ago"},
        {now - 47.99 * 3600, "47 h ago"},
        {now - 49 * 3600, "2 d ago"},
        {now - 10 * 86400 - 5, "10 d ago"},
        {std::nullopt, "—"},
    };
    for (const Case& c : cases) EXPECT_EQ(data_age_text(c.when, at(now), tr), c.text) << c.text;
}

// Wraps a snapshot as a successful reading with an empty error. The source is copied out first,
// because the snapshot is moved from on the next line and its source could no longer be relied on.
CharacterReading reading(CharacterSnapshot snap) {
    CharacterReading r;
    r.source = snap.source;
    r.snapshot = std::move(snap);
    return r;
}

// Feeds three readings through the row, preview and warning builders without a dialog: a complete
// character, one with gaps, and a file that failed to load.
TEST(ImportRows, RowsPreviewAndWarnings) {
    Translator tr;
    CharacterSnapshot full;
    full.name = "Aldren";
    full.realm = "Demo";
    full.faction = "Alliance";
    full.race = "HUMAN";
    full.klass = "PRIEST";
    full.level = 12;
    full.xp = 10;
    full.xp_max = 100;
    full.identity = "full";
    full.completeness = "FULL";
    full.completed_quest_ids = {1, 2, 3};
    full.active_quest_ids = {4};
    full.guid = "Player-1";
    full.saved_at = 1'000;

    // Has no name, realm, race, class or save time. The row falls back to the directory name for
    // the character, while the preview shows a question mark instead.
    CharacterSnapshot partial;
    partial.char_dir = "Mirelle";
    partial.faction = "Horde";
    partial.identity = "partial";
    partial.completeness = "IDENTITY_ONLY";
    partial.errors = {"race not recognised"};
    partial.level = 5;

    // Carries an error and no snapshot, so its row can draw on nothing but the source.
    CharacterReading broken;
    broken.source.char_dir = "Cracked";
    broken.error = "LuaDataError: unexpected end";

    // The full snapshot was saved at second 1000 and the clock stands at 8200, so its age is 7200
    // seconds, shown as 2 h ago. Both snapshots are passed by value and stay usable for the
    // preview checks below.
    const std::vector<TableRow> rows = import_rows({reading(full), reading(partial), broken}, at(1'000 + 7200), tr);
    // Must stop here on a mismatch, since the loop uses the row number to index the expected
    // cells.
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::vector<std::string>> expected = {
        {"Aldren", "Demo", "Alliance HUMAN PRIEST", "12", "2 h ago", "FULL"},
        {"Mirelle", "?", "Horde", "5", "—", "IDENTITY_ONLY"},
        {"Cracked", "?", "—", "—", "—", "?"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<std::string> cells;
        for (const char* key : {"name", "realm", "desc", "level", "age", "hist"}) cells.push_back(table_cell_text(rows[i], key));
        EXPECT_EQ(cells, expected[i]) << i;
        // The id cell holds the position of the reading as text, which ties a table row back to
        // the reading it came from.
        EXPECT_EQ(table_cell_text(rows[i], "id"), std::to_string(i));
    }

    EXPECT_EQ(import_preview_text(full, tr),
              "Aldren  —  Demo\nLevel 12  ·  XP 10/100\nTurned in: 3 quest(s)\nIn quest log: 1\nGUID Player-1");
    EXPECT_EQ(import_warning_text(full, tr), tr.tr("imp.full_ok"));
    // Without a maximum the XP part gives way to "(observed)", and the quest log and GUID lines
    // are left out when empty. The turned-in line stays, even at zero.
    EXPECT_EQ(import_preview_text(partial, tr), "?  —  ?\nLevel 5 (observed)\nTurned in: 0 quest(s)");
    // The parts are joined by blank lines in a fixed order: completeness first, then identity,
    // then the errors noted while reading.
    EXPECT_EQ(import_warning_text(partial, tr),
              tr.tr("imp.identity_only") + "\n\n" + tr.tr("imp.identity_partial") + "\n\nrace not recognised");
    // With the identity made full and the errors cleared, the completeness warning has to stand
    // alone, with no separators left over.
    partial.completeness = "PARTIAL";
    partial.identity = "full";
    partial.errors.clear();
    EXPECT_EQ(import_warning_text(partial, tr), tr.tr("imp.partial_warn"));
    // XP without a maximum shows the level alone.
    full.xp_max = 0;
    EXPECT_NE(import_preview_text(full, tr).find("Level 12 (observed)"), std::string::npos);
}

// Builds one recommendation row. Blocked outranks active in the status, yet wow_active keeps its
// value, so a quest can be in the character's log and blocked at the same time. The all-blocked
// case below depends on that.
RecommendationRow scan_row(QuestId qid, bool active, bool blocked) {
    RecommendationRow row;
    row.qid = qid;
    row.wow_active = active;
    if (blocked) row.blocked.add(why::OTHER_FACTION);
    row.status = blocked ? RecommendationStatus::BLOCKED
                 : active ? RecommendationStatus::ACTIVE_QUEST
                          : RecommendationStatus::AVAILABLE;
    return row;
}

// Runs seed_continuation_route against real stores in a scratch directory, with progress and
// recommendations supplied by the test. The refusals come first, then one route that is made.
TEST(ContinuationRoute, SeedsFromLiveQuestsOrSaysWhyNot) {
    ScratchDir dir;
    ProfileStore profiles(dir / "profiles.json");
    RouteStore routes(dir / "routes.json");
    profiles.upsert(make_profile("Ann", "HUMAN", "MAGE", 8, 40));
    // Read back from the store, since its profile_id is what the seeding looks up.
    const PersonalProfile ann = profiles.list().front();

    // The service callbacks capture these two variables by reference, so assigning to them between
    // calls changes what the next seeding sees.
    std::optional<LinkedProgress> progress;
    std::vector<RecommendationRow> rows;
    ImportServices services;
    services.profiles = [&]() -> ProfileStore& { return profiles; };
    services.routes = [&]() -> RouteStore& { return routes; };
    services.progress_for = [&](const std::string&) { return progress; };
    services.recommend = [&](const PersonalProfile&, const LinkedProgress* p) {
        // The recommender must get a null pointer exactly when there is no linked progress, not a
        // pointer to an empty one.
        EXPECT_EQ(p != nullptr, progress.has_value());
        return rows;
    };

    struct Case {
        const char* what;
        bool with_progress;
        std::vector<RecommendationRow> rows;
        std::string reason;
        // Quests active in the game, blocked ones included: the last case expects 2 although
        // neither can enter a route.
        std::size_t live;
    } cases[] = {
        {"no progress", false, {scan_row(1, false, false)}, "imp.route.no_progress", 0},
        {"nothing live", true, {scan_row(1, false, false), scan_row(2, false, true)}, "imp.route.no_active", 0},
        {"all live blocked", true, {scan_row(1, true, true), scan_row(2, true, true), scan_row(3, false, false)},
         "imp.route.all_blocked", 2},
    };
    for (const Case& c : cases) {
        // An empty LinkedProgress is enough to count as linked, because the quests come from the
        // rows and not from it.
        progress = c.with_progress ? std::optional<LinkedProgress>(LinkedProgress{}) : std::nullopt;
        rows = c.rows;
        const ContinuationRoute result = seed_continuation_route(services, ann.profile_id);
        EXPECT_FALSE(result.created) << c.what;
        EXPECT_EQ(result.reason, c.reason) << c.what;
        EXPECT_EQ(result.live, c.live) << c.what;
    }
    // A refusal must leave nothing behind in the route store.
    EXPECT_TRUE(routes.list().empty());
    // Progress and rows still hold the values of the last case, so the unknown profile id has to
    // be what decides the reason.
    EXPECT_EQ(seed_continuation_route(services, "P-GONE").reason, "imp.route.no_profile");

    progress = LinkedProgress{};
    // Quests 7 and 9 are live and free, while 8 is merely available. The route therefore takes two
    // quests, 7 then 9, in row order.
    rows = {scan_row(7, true, false), scan_row(8, false, false), scan_row(9, true, false)};
    const ContinuationRoute made = seed_continuation_route(services, ann.profile_id);
    // Stops the test if no route was made, as the lookup by route_id below is dereferenced without
    // a check.
    ASSERT_TRUE(made.created);
    // The name joins the profile's name and its level range, here 8 to 40, and the stored route
    // takes over the same range.
    EXPECT_EQ(made.name, "Ann — continue 8–40");
    EXPECT_EQ(made.quests, 2u);
    const RouteDraft stored = *routes.get(made.route_id);
    EXPECT_EQ(quest_ids(stored), (std::vector<QuestId>{7, 9}));
    EXPECT_EQ(stored.level_start, 8);
    EXPECT_EQ(stored.level_end, 40);
}

// The profiles page of the demo world with its import dialog open and filled.
struct ImportWorld {
    // Declared before the window, which is built on its paths. Members are destroyed in reverse
    // order, so the window goes first and the world it uses outlives it.
    DemoWorld world;
    std::unique_ptr<Window> window;
    // Points at the page shown by the window and is valid for as long as the window lives.
    ProfilesPage* page = nullptr;

    // The application object comes first because Qt widgets cannot be created without one. The
    // language is passed on to the window, which the picture test uses to run through the
    // translations.
    explicit ImportWorld(const std::string& lang = "en") {
        testing_qt::app();
        window = std::make_unique<Window>(world.paths, lang);
        page = &window->show<ProfilesPage>("myprofiles");
    }
    HelmdeckApp& hub() { return *window->hub; }
    // Clicks the page's import button and returns the dialog once an operation result has been
    // routed, so callers find the readings filled. The spy is set up before the click so that the
    // signal cannot slip past it.
    ImportFromWowDialog& open() {
        QSignalSpy routed(window->hub, &HelmdeckApp::operation_routed);
        QTest::mouseClick(page->import_wow_button(), Qt::LeftButton);
        ImportFromWowDialog* dialog = page->import_dialog();
        EXPECT_NE(dialog, nullptr);
        // A reference cannot be returned for a missing dialog, and ASSERT is not usable in a
        // function that returns a value, so an exception ends the test.
        if (!dialog) throw std::runtime_error("no import dialog");
        // Waits up to 30 seconds while running the event loop. A timeout is recorded as a failure,
        // but the dialog is still returned.
        EXPECT_TRUE(routed.wait(30000)) << "the character scan did not finish";
        return *dialog;
    }
    // Finds a character by the name shown in the table and returns its index, which serves both
    // the readings and the rows since they share one order. An unknown name records a failure and
    // yields 0, so the caller carries on with the first row.
    std::size_t row_of(ImportFromWowDialog& dialog, const std::string& name) {
        for (std::size_t i = 0; i < dialog.readings().size(); ++i)
            if (table_cell_text(dialog.table()->rows()[i], "name") == name) return i;
        ADD_FAILURE() << "no character " << name;
        return 0;
    }
    void select(ImportFromWowDialog& dialog, const std::string& name) {
        const std::size_t row = row_of(dialog, name);
        // Polls for up to five seconds, until the table accepts the selection. The ASSERT leaves
        // this helper alone, so the calling test continues after a failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.select_row(row); }, 5000)) << name;
    }
    // Needs at least one box to have been shown, because back() on an empty history is undefined.
    const Dialogs::Record& last_box() { return hub().dialogs().history().back(); }
};

// Follows one character through the whole path: scan, preview, import as a new profile, the files
// and summary that result, a second import answered with an update, and a third one cancelled.
TEST(ImportFromWowDialog, ImportsACharacterAsAProfileWithItsContinuationRoute) {
    ImportWorld w;
    HelmdeckApp& hub = w.hub();
    const Translator& tr = hub.translator();
    ImportFromWowDialog& dialog = w.open();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.note_label()->text(), "");
    EXPECT_TRUE(dialog.confirm_button()->enabled());
    EXPECT_EQ(ustr(dialog.folder_box()->currentText()), w.world.game().string());
    // A lower bound, so characters can be added to the demo world without touching this test.
    EXPECT_GE(dialog.readings().size(), 4u);
    // Nothing is written before Import.
    EXPECT_FALSE(std::filesystem::exists(imports_path(w.world.paths.state_dir)));

    w.select(dialog, "Aldren");
    const std::string preview = ustr(dialog.preview_label()->text());
    // rfind with position 0 tests for a prefix. The lines after the quest count are left
    // unchecked.
    EXPECT_EQ(preview.rfind("Aldren  —  Zozezod Demo\nLevel 12  ·  XP 4210/8800\nTurned in: 25 quest(s)", 0), 0u)
        << preview;
    EXPECT_EQ(ustr(dialog.warning_label()->text()), tr.tr("imp.full_ok"));
    // A character with race and class starts in create mode, where the link box has no use and is
    // disabled, and the route seeding is ticked by default.
    EXPECT_EQ(dialog.action(), Action::create);
    EXPECT_FALSE(dialog.link_box()->isEnabled());
    EXPECT_TRUE(dialog.seed_box()->isChecked());

    // The answer has to be queued before the click, because the import shows its summary box while
    // the click is still being handled.
    hub.dialogs().preset_answer(std::string("close"));
    QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    // The profile, made active.
    const std::vector<PersonalProfile> profiles = hub.profile_store().list();
    ASSERT_EQ(profiles.size(), 1u);
    const PersonalProfile aldren = profiles.front();
    EXPECT_EQ(aldren.name, "Aldren");
    EXPECT_EQ(aldren.race, "HUMAN");
    EXPECT_EQ(aldren.klass, "PRIEST");
    // The range starts at the character's own level, 12, and a new profile ends at 60.
    EXPECT_EQ(aldren.level_start, 12);
    EXPECT_EQ(aldren.level_end, 60);
    EXPECT_EQ(aldren.playstyle, "SOLO");
    EXPECT_EQ(hub.settings().get(setting::active_profile_id), aldren.profile_id);
    // The snapshot on disk, linked to it.
    const CharacterImports stored = load_imports(imports_path(w.world.paths.state_dir));
    ASSERT_EQ(stored.imports.size(), 1u);
    EXPECT_EQ(stored.imports[0].linked_profile_id, aldren.profile_id);
    EXPECT_EQ(stored.imports[0].snapshots.size(), 1u);
    // The continuation route from the live quests.
    const std::vector<RouteDraft> routes = hub.route_store().list(aldren.profile_id);
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].name, "Aldren — continue 12–60");
    EXPECT_EQ(routes[0].level_start, 12);
    EXPECT_EQ(routes[0].level_end, 60);
    EXPECT_FALSE(routes[0].quests.empty());
    // Reads the workspace file directly, to show that the route reached the disk and not just the
    // store in memory. Routes are keyed there by their id.
    const Json file = Json::parse(read_file(w.world.paths.workspace / ROUTE_STORE_PATH));
    EXPECT_EQ(file["routes"][routes[0].route_id]["quests"].size(), routes[0].quests.size());

    // The summary over the profiles page, and the run log.
    const Dialogs::Record& summary = w.last_box();
    EXPECT_EQ(summary.title, "Character import complete");
    EXPECT_EQ(summary.keys, (std::vector<std::string>{"open", "build", "close"}));
    const std::string text = ustr(summary.message);
    EXPECT_EQ(text.rfind("Character: Aldren — Zozezod Demo (HUMAN PRIEST, level 12)\nSnapshot saved: ", 0), 0u) << text;
    // The 25 done quests are the same ones the preview counted as turned in.
    EXPECT_NE(text.find("Done: 25 • In quest log: 3 • Ready to turn in: 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Profile created: Aldren (" + aldren.profile_id + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("Continuation route created: Aldren — continue 12–60 (" +
                        std::to_string(routes[0].quests.size()) + " quests)."),
              std::string::npos)
        << text;
    const auto& log = hub.log_buffer();
    EXPECT_NE(std::find(log.begin(), log.end(), "Imported Aldren (Zozezod Demo) — 25 quest(s) known."), log.end());
    // The page shows the new profile with its route.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.page->table()->model()->rowCount() == 1; }, 5000));
    EXPECT_EQ(table_cell_text(w.page->table()->rows()[0], "routes"), "1 route");

    // Imported again in create mode: the question, then an update of the same profile.
    PersonalProfile raised = aldren;
    raised.level_start = 20;
    raised.level_end = 25;
    hub.profile_store().upsert(raised);
    ImportFromWowDialog& again = w.open();
    w.select(again, "Aldren");
    // Answers are used in the order they were queued: the first goes to the already-imported
    // question, the second to the summary.
    hub.dialogs().preset_answer(std::string("update"));
    hub.dialogs().preset_answer(std::string("close"));
    QTest::mouseClick(again.confirm_button(), Qt::LeftButton);
    const auto& history = hub.dialogs().history();
    ASSERT_GE(history.size(), 2u);
    // The summary is the last box, so the question is the one before it. The size check above
    // keeps the unsigned subtraction from wrapping.
    const Dialogs::Record& ask = history[history.size() - 2];
    EXPECT_EQ(ask.title, "Character already imported");
    EXPECT_EQ(ustr(ask.message), "Aldren (Zozezod Demo) is already imported and linked to profile \"Aldren\".\n\n"
                                 "Update the existing profile, create a separate one, or cancel?");
    EXPECT_EQ(ask.keys, (std::vector<std::string>{"update", "separate", "cancel"}));
    ASSERT_EQ(hub.profile_store().list().size(), 1u);
    const PersonalProfile updated = *hub.profile_store().get(aldren.profile_id);
    EXPECT_EQ(updated.level_start, 12);  // also when lower than before
    EXPECT_EQ(updated.level_end, 25);
    EXPECT_NE(ustr(w.last_box().message).find("Profile updated: Aldren"), std::string::npos);
    // The second import adds a snapshot to the existing entry, whose history grows from one to
    // two.
    EXPECT_EQ(load_imports(imports_path(w.world.paths.state_dir)).imports[0].snapshots.size(), 2u);
    // Seeding was still ticked, so the update made another continuation route beside the first.
    EXPECT_EQ(hub.route_store().count_for_profile(aldren.profile_id), 2u);

    // Cancel on the question stores nothing more.
    ImportFromWowDialog& third = w.open();
    w.select(third, "Aldren");
    hub.dialogs().preset_answer(std::string("cancel"));
    QTest::mouseClick(third.confirm_button(), Qt::LeftButton);
    // Cancelling returns to the open dialog, and the snapshot count of 2 shows that nothing was
    // added.
    EXPECT_TRUE(third.isVisible());
    EXPECT_EQ(load_imports(imports_path(w.world.paths.state_dir)).imports[0].snapshots.size(), 2u);
    third.close();
}

// Covers the ways an import can go other than a new profile: refused for lack of identity, refused
// for a damaged file, linked to an existing profile, and stored by itself.
TEST(ImportFromWowDialog, LinkStoreOnlyPartialIdentityAndUnreadableFiles) {
    ImportWorld w;
    HelmdeckApp& hub = w.hub();
    const Translator& tr = hub.translator();
    // Stored before the dialog opens, so that it is there to be offered as a link target. The
    // returned copy is used for its id.
    const PersonalProfile human = hub.profile_store().upsert(make_profile("Guard", "HUMAN", "WARRIOR", 5, 20));
    ImportFromWowDialog& dialog = w.open();

    // A character without race and class: the action turns to link.
    std::optional<std::size_t> partial, unreadable;
    for (std::size_t i = 0; i < dialog.readings().size(); ++i) {
        const auto& snap = dialog.readings()[i].snapshot;
        // value_or keeps an index that is already set, so the first match of each kind is the one
        // used.
        if (!snap) unreadable = unreadable.value_or(i);
        else if (snap->identity == "partial") partial = partial.value_or(i);
    }
    // Both indexes are dereferenced below, so the test stops if the demo data lacks either
    // character.
    ASSERT_TRUE(partial) << "the demo saved variables hold a character without race and class";
    ASSERT_TRUE(unreadable) << "the demo saved variables hold a damaged file";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.select_row(*partial); }, 5000));
    // Selecting the row is enough to switch the action, as a profile needs the race and class this
    // character lacks. The one stored profile is already picked.
    EXPECT_EQ(dialog.action(), Action::link);
    EXPECT_TRUE(dialog.link_box()->isEnabled());
    EXPECT_EQ(dialog.link_box()->currentIndex(), 0);
    EXPECT_EQ(dialog.link_box()->currentText(), "Guard — HUMAN WARRIOR 5–20");
    EXPECT_NE(ustr(dialog.warning_label()->text()).find(tr.tr("imp.identity_partial")), std::string::npos);
    // Creating a profile from it is refused with the dialog left open.
    dialog.set_action(Action::create);
    EXPECT_FALSE(dialog.link_box()->isEnabled());
    hub.dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
    EXPECT_EQ(w.last_box().message, qtr(tr, "imp.no_ident"));
    EXPECT_TRUE(dialog.isVisible());
    // The refusal comes before any write, so the imports file does not exist yet.
    EXPECT_FALSE(std::filesystem::exists(imports_path(w.world.paths.state_dir)));

    // A file that could not be read shows its failure and imports nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.select_row(*unreadable); }, 5000));
    const std::string error = dialog.readings()[*unreadable].error;
    EXPECT_FALSE(error.empty());
    // The failure text takes the place of the warning, and the same text appears in the box when
    // Import is clicked.
    EXPECT_EQ(ustr(dialog.warning_label()->text()), error);
    hub.dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
    EXPECT_EQ(ustr(w.last_box().message), error);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(std::filesystem::exists(imports_path(w.world.paths.state_dir)));

    // Brakka linked to the Human profile, without a continuation route.
    w.select(dialog, "Brakka");
    dialog.set_action(Action::link);
    dialog.seed_box()->setChecked(false);
    // Answers the summary with its build button, whose effect on the active profile and page is
    // checked further down.
    hub.dialogs().preset_answer(std::string("build"));
    QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);
    std::string text = ustr(w.last_box().message);
    EXPECT_NE(text.find("Linked to existing profile: Guard (" + human.profile_id + ")"), std::string::npos) << text;
    // With seeding unticked the summary says nothing about a route at all, neither that one was
    // made nor why one was not.
    EXPECT_EQ(text.find("Continuation route"), std::string::npos) << text;
    EXPECT_EQ(text.find("No continuation route"), std::string::npos) << text;
    EXPECT_NE(text.find("• " + tr.tr("imp.partial_warn")), std::string::npos) << text;
    EXPECT_EQ(hub.route_store().count_for_profile(human.profile_id), 0u);
    CharacterImports stored = load_imports(imports_path(w.world.paths.state_dir));
    ASSERT_EQ(stored.imports.size(), 1u);
    EXPECT_EQ(stored.imports[0].linked_profile_id, human.profile_id);
    // Build route makes the linked profile the active one and shows the route builder.
    EXPECT_EQ(hub.settings().get(setting::active_profile_id), human.profile_id);
    EXPECT_EQ(hub.active(), std::optional<std::string>("routebuilder"));
    // The build answer left the route builder showing, so the profiles page is brought back before
    // its import button is clicked again.
    hub.show_page("myprofiles");

    // Store progress only, the check box left on: no profile, no route.
    ImportFromWowDialog& second = w.open();
    w.select(second, "Vessa");
    second.set_action(Action::none);
    // Without a profile there is nothing to attach a route to, so the box is disabled. Its tick is
    // kept, which is why the summary explains the missing route.
    EXPECT_FALSE(second.seed_box()->isEnabled());
    EXPECT_TRUE(second.seed_box()->isChecked());
    hub.dialogs().preset_answer(std::string("close"));
    QTest::mouseClick(second.confirm_button(), Qt::LeftButton);
    text = ustr(w.last_box().message);
    // Opening a profile or building a route makes no sense here, so closing is the one answer
    // offered.
    EXPECT_EQ(w.last_box().keys, std::vector<std::string>{"close"});
    EXPECT_NE(text.find("No profile created (record-only import)."), std::string::npos) << text;
    EXPECT_NE(text.find("No continuation route was created — no profile was created or linked."), std::string::npos)
        << text;
    stored = load_imports(imports_path(w.world.paths.state_dir));
    ASSERT_EQ(stored.imports.size(), 2u);
    // Two entries are stored, Brakka and Vessa. The comparison demands a link on the entry not
    // named Vessa and none on hers.
    for (const CharacterImportEntry& entry : stored.imports)
        EXPECT_EQ(entry.linked_profile_id.has_value(), entry.name != std::optional<std::string>("Vessa")) << entry.key;
    EXPECT_EQ(hub.profile_store().list().size(), 1u);
}

// The dialog is not modal: profiles made or deleted on the page behind it
// while a link target is chosen. The link goes to the profile picked, or,
// when that one is gone, nowhere (the choice is read again).
TEST(ImportFromWowDialog, TheLinkGoesToThePickedProfileWhateverChangedBehindTheDialog) {
    // Both cases share the steps up to the choice of Guard and differ in what then happens to the
    // profile store.
    struct Case {
        const char* what;
        bool delete_picked;
    } cases[] = {{"a profile made behind the dialog, listed before the picked one", false},
                 {"the picked profile deleted behind the dialog", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportWorld w;
        HelmdeckApp& hub = w.hub();
        // Guard is the profile to be picked, and Zed is the one left over when Guard is deleted.
        const PersonalProfile guard = hub.profile_store().upsert(make_profile("Guard", "HUMAN", "WARRIOR", 5, 20));
        hub.profile_store().upsert(make_profile("Zed", "HUMAN", "MAGE", 5, 20));
        // The profiles went straight into the store, so the page is told to read them again.
        w.page->refresh_rows();
        ImportFromWowDialog& dialog = w.open();
        w.select(dialog, "Brakka");
        dialog.set_action(Action::link);
        dialog.seed_box()->setChecked(false);
        // findText gives -1 for an unknown caption, which would clear the box, so the next line
        // confirms that Guard really is chosen.
        dialog.link_box()->setCurrentIndex(dialog.link_box()->findText("Guard — HUMAN WARRIOR 5–20"));
        ASSERT_EQ(dialog.link_box()->currentText(), "Guard — HUMAN WARRIOR 5–20");

        if (c.delete_picked) {
            // Deletes through the page as a player would, with the confirmation answered in
            // advance, while the import dialog stays open.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.page->select_profile(guard.profile_id); }, 5000));
            hub.dialogs().preset_answer(std::string("yes"));
            QTest::mouseClick(w.page->delete_button(), Qt::LeftButton);
            ASSERT_FALSE(hub.profile_store().get(guard.profile_id));
        } else {
            // Aaron is listed ahead of Guard, so a link made by list position would now reach the
            // wrong profile.
            hub.profile_store().upsert(make_profile("Aaron", "HUMAN", "PALADIN", 1, 10));
            w.page->refresh_rows();
        }
        // Serves whichever box the click brings up: the summary when the link succeeds, or the
        // message when the picked profile is gone.
        hub.dialogs().preset_answer(std::string("close"));
        QTest::mouseClick(dialog.confirm_button(), Qt::LeftButton);

        const std::filesystem::path file = imports_path(w.world.paths.state_dir);
        if (c.delete_picked) {
            // Nothing was linked (not to the profile listed first now); the
            // choice was read again and holds only stored profiles.
            EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_TRUE(dialog.isVisible());
            // The count is asserted before item 0 is read. Zed must be the sole entry, so the
            // deleted Guard is no longer on offer.
            ASSERT_EQ(dialog.link_box()->count(), 1);
            EXPECT_EQ(dialog.link_box()->itemText(0), "Zed — HUMAN MAGE 5–20");
        } else {
            const CharacterImports stored = load_imports(file);
            ASSERT_EQ(stored.imports.size(), 1u);
            EXPECT_EQ(stored.imports[0].linked_profile_id, guard.profile_id);
            EXPECT_NE(ustr(w.last_box().message).find("Linked to existing profile: Guard (" + guard.profile_id + ")"),
                      std::string::npos);
        }
        // A successful import closes the dialog by itself, while the refused one leaves it open.
        // It is closed here before this round's world is torn down.
        if (dialog.isVisible()) dialog.close();
    }
}

// Feeds the dialog results it did not expect, some made by hand and sent through the hub, and
// replaces the folder picker so that Browse runs without a system dialog.
TEST(ImportFromWowDialog, ScanFailuresLateResultsAndBrowse) {
    ImportWorld w;
    HelmdeckApp& hub = w.hub();
    ImportFromWowDialog& dialog = w.open();
    // Remembered so that the failed scan can be shown to leave the earlier rows in place.
    const std::size_t rows = dialog.readings().size();

    // A failed scan: its text in the note, the rows kept.
    OpResult failed;
    failed.name = "wowimport_scan";
    failed.ok = false;
    failed.error = "IoError: folder cannot be listed";
    hub.dialogs().preset_answer(std::string("ok"));  // the hub's own error box
    // Delivers the made-up result through the hub, the way a finished operation arrives, under the
    // scan's operation name.
    hub.op_done(failed);
    EXPECT_EQ(dialog.note_label()->text(), "IoError: folder cannot be listed");
    EXPECT_EQ(dialog.readings().size(), rows);

    // Browse scans the chosen folder alone: the second flavour holds one character.
    std::vector<QString> titles;
    const std::filesystem::path era = w.world.game() / "_classic_era_";
    ASSERT_TRUE(std::filesystem::is_directory(era));
    // The picker records the title it was given and returns the folder at once. It holds
    // references to local variables, so they must outlive its use.
    dialog.set_folder_picker([&](QWidget*, const QString& title) -> std::optional<QString> {
        titles.push_back(title);
        return qstr(era.string());
    });
    // Created after the failed result was sent, so that one is not counted. The same spy serves
    // the next scan too, because wait() looks for a new signal after it is called.
    QSignalSpy routed(&hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(dialog.browse_button(), Qt::LeftButton);
    ASSERT_TRUE(routed.wait(30000));
    EXPECT_EQ(titles, std::vector<QString>{"WoW folder"});
    // The scan replaces the earlier rows instead of adding to them.
    ASSERT_EQ(dialog.readings().size(), 1u);
    EXPECT_EQ(table_cell_text(dialog.table()->rows()[0], "name"), "Vessa");

    // A folder without characters.
    const std::filesystem::path empty = w.world.dir / "no_game";
    std::filesystem::create_directories(empty);
    dialog.set_folder_picker([&](QWidget*, const QString&) -> std::optional<QString> { return qstr(empty.string()); });
    QTest::mouseClick(dialog.browse_button(), Qt::LeftButton);
    ASSERT_TRUE(routed.wait(30000));
    EXPECT_EQ(dialog.note_label()->text(), "No Wayloft character data found.");
    // With no reading to import, the confirm button is switched off.
    EXPECT_FALSE(dialog.confirm_button()->enabled());

    // A result after the dialog was closed is dropped.
    dialog.close();
    OpResult late;
    late.name = "wowimport_scan";
    late.ok = true;
    // The result claims success but holds an empty value, so a closed dialog that still tried to
    // unpack it would find no readings there.
    late.value = std::any{};
    hub.op_done(late);
    // The note from the empty folder is unchanged, which shows the late result did not reach the
    // dialog.
    EXPECT_EQ(dialog.note_label()->text(), "No Wayloft character data found.");
    // Opening again while one is open only raises it.
    ImportFromWowDialog& reopened = w.open();
    QTest::mouseClick(w.page->import_wow_button(), Qt::LeftButton);
    // The addresses are compared: the second click must leave the same dialog in place and not
    // build another.
    EXPECT_EQ(w.page->import_dialog(), &reopened);
}

// Opens the filled dialog in each test language, saves a picture of it and checks that no caption
// is cut off, since translated texts differ in length.
TEST(ImportFromWowDialog, PicturesWithCharactersInThreeLanguages) {
    for (const std::string& lang : testing_pages::languages()) {
        ImportWorld w(lang);
        ImportFromWowDialog& dialog = w.open();
        w.select(dialog, "Aldren");
        // Lets pending layout and paint events run, so the picture shows the selected character's
        // preview.
        QCoreApplication::processEvents();
        testing_pages::save_picture(dialog, "import_wow_dialog_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang;
        dialog.close();
    }
}

}  // namespace
}  // namespace helmdeck
