// The profiles page and the profile dialog: the rows a profile gives, the
// dialog's race-dependent classes and its checks, and the page on the demo
// world driven as a player would: create, edit, rename, duplicate and
// delete (with the profile's routes), the active profile, what lands in the
// stores' files, pictures in three languages and no clipped caption.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/profiles/profile_dialog.hpp"
#include "helmdeck/gui/pages/profiles/profiles_page.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/gui/pages/routes/share_dialogs.hpp"
#include "helmdeck/sharing/route_share.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/profiles/profile_store.hpp"
#include "helmdeck/routes/route_store.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Checks that profiles keep their meaning from form to table to file. The early tests call the row
// and parsing helpers directly, the fixture tests drive a dialog on a bare widget, and the page
// tests run a whole hub on a demo world. In the page tests a queue of prepared answers is hooked
// into the hub's dialogs before a button is clicked, because the click opens the dialog and the
// hook completes it. The table then fills through the event loop, so a test waits for it before
// selecting a row or reading the model.
PersonalProfile stored_profile(std::string name, std::string race, std::string klass, int lo, int hi) {
    return make_profile(name, race, klass, lo, hi);
}

// Profiles are paired with routes by id alone: the route of P-9 belongs to neither row, so the
// counts stay at 0 and 2. A profile without zones gives a dash instead of an empty cell, and
// several zones are joined with a comma.
TEST(ProfileRows, DescribeEachProfileWithItsRoutes) {
    ScratchDir dir;
    RouteStore routes(dir / "routes.json");
    Translator tr;
    PersonalProfile tauren = stored_profile("Moo", "TAUREN", "HUNTER", 1, 60);
    tauren.profile_id = "P-1";
    PersonalProfile gnome = stored_profile("Tink", "GNOME", "MAGE", 12, 30);
    gnome.profile_id = "P-2";
    gnome.playstyle = "GROUP";
    gnome.preferred_zones = {"Dun Morogh", "Loch Modan"};
    routes.create("P-2", "a", 1, 10);
    routes.create("P-2", "b", 1, 10);
    routes.create("P-9", "other", 1, 10);

    // The rows keep the order of the given profiles, which is why the cases below can address them
    // by index.
    const std::vector<TableRow> rows = profile_rows({tauren, gnome}, routes, tr);
    ASSERT_EQ(rows.size(), 2u);
    struct Case {
        std::size_t row;
        const char* key;
        std::string text;
    } cases[] = {
        {0, "id", "P-1"},
        {0, "desc", "Horde • Tauren Hunter • SOLO"},
        {0, "levels", "1–60"},
        {0, "zone", "—"},
        {0, "routes", "0 routes"},
        {1, "desc", "Alliance • Gnome Mage • GROUP"},
        {1, "levels", "12–30"},
        {1, "zone", "Dun Morogh, Loch Modan"},
        {1, "routes", "2 routes"},
    };
    for (const Case& c : cases) EXPECT_EQ(table_cell_text(rows[c.row], c.key), c.text) << c.row << " " << c.key;

    // The count takes the form its language gives it: Czech has three.
    const struct {
        const char* lang;
        std::size_t row;
        const char* text;
    } counted[] = {
        {"de", 0, "0 Routen"}, {"de", 1, "2 Routen"}, {"cs", 0, "0 tras"}, {"cs", 1, "2 trasy"},
    };
    // The texts are fixed when the rows are built, so the rows are made anew after the language
    // changes.
    for (const auto& c : counted) {
        tr.set_language(c.lang);
        EXPECT_EQ(table_cell_text(profile_rows({tauren, gnome}, routes, tr)[c.row], "routes"), c.text) << c.lang;
    }
    tr.set_language("de");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // description begins with the translated faction.
    EXPECT_EQ(table_cell_text(profile_rows({tauren}, routes, tr)[0], "desc").rfind(tr.tr("faction.Horde"), 0), 0u);
}

// Professions are split at commas, trimmed and put in capitals, and blank parts are dropped:
// "first aid, , Mining" gives two entries, not three. Zone choices come out sorted and without
// duplicates behind one empty entry, which stands for no zone and is there even when no names are
// given.
TEST(ProfileDialogInputs, ProfessionsAndZoneChoices) {
    EXPECT_EQ(parse_professions("first aid, , Mining"), (std::vector<std::string>{"FIRST AID", "MINING"}));
    EXPECT_EQ(parse_professions(""), std::vector<std::string>{});
    EXPECT_EQ(parse_professions(" ,herbalism,"), std::vector<std::string>{"HERBALISM"});
    EXPECT_EQ(profile_zone_choices({"Elwynn", "", "Durotar", "Elwynn"}),
              (std::vector<std::string>{"", "Durotar", "Elwynn"}));
    EXPECT_EQ(profile_zone_choices({}), std::vector<std::string>{""});
}

struct DialogFixture : ::testing::Test {
    Translator tr;
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    std::unique_ptr<Theme> theme;
    void SetUp() override {
        testing_qt::app();
        theme = std::make_unique<Theme>(std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets/theme/textures");
    }
    // Selects by the translated caption, as a player sees it, so the key must exist in the current
    // language. A failed assertion leaves just this helper; the calling test runs on and reports
    // its own failures too.
    void choose(QComboBox* box, const std::string& key) {
        const int at = box->findText(qtr(tr, key));
        ASSERT_GE(at, 0) << key;
        box->setCurrentIndex(at);
    }
    // Reads the captions in the box's own order, so a comparison with the result checks sorting as
    // well as content.
    std::vector<std::string> items(QComboBox* box) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(ustr(box->itemText(i)));
        return out;
    }
};

// Changing the race rebuilds the class list. Tauren has no priest, so the choice falls to the
// first class, Druid; going back to Dwarf must bring back Priest from the stored profile rather
// than stop at Hunter, the first dwarf class.
TEST_F(DialogFixture, ClassesFollowTheRaceAndTheStoredClassComesBack) {
    PersonalProfile dwarf = stored_profile("Brom", "DWARF", "PRIEST", 3, 20);
    dwarf.profile_id = "P-7";
    ProfileDialog dialog(root.get(), *theme, tr, dwarf, {""});
    EXPECT_EQ(dialog.windowTitle(), "Edit");
    EXPECT_EQ(dialog.chosen_race(), "DWARF");
    EXPECT_EQ(dialog.chosen_class(), "PRIEST");
    EXPECT_EQ(dialog.faction_label()->text(), "Alliance");
    EXPECT_EQ(items(dialog.class_box()),
              (std::vector<std::string>{"Hunter", "Paladin", "Priest", "Rogue", "Shaman", "Warrior"}));

    choose(dialog.race_box(), "race.TAUREN");
    EXPECT_EQ(dialog.faction_label()->text(), "Horde");
    EXPECT_EQ(items(dialog.class_box()), (std::vector<std::string>{"Druid", "Hunter", "Shaman", "Warrior"}));
    EXPECT_EQ(dialog.chosen_class(), "DRUID");
    choose(dialog.race_box(), "race.DWARF");
    EXPECT_EQ(dialog.chosen_class(), "PRIEST");

    // A new profile starts without a race: no faction, no classes.
    ProfileDialog fresh(root.get(), *theme, tr, std::nullopt, {""});
    EXPECT_EQ(fresh.windowTitle(), "Create My Profile");
    EXPECT_EQ(fresh.faction_label()->text(), "—");
    EXPECT_EQ(fresh.class_box()->count(), 0);
    EXPECT_EQ(fresh.level_start_box()->value(), 1);
    EXPECT_EQ(fresh.level_end_box()->value(), 60);
}

// Three saves on one dialog: an empty form, a reversed level range and a good record. A refused
// save leaves result() empty and the form as typed, so the player can correct one field and press
// Save again.
TEST_F(DialogFixture, SaveChecksTheRecordAndKeepsWhatWasTyped) {
    ProfileDialog dialog(root.get(), *theme, tr, std::nullopt, {"", "Durotar", "Elwynn"});
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_FALSE(dialog.result());
    // Two faults are reported together, joined by a bullet: the missing name, and the record that
    // is invalid without a race and class.
    EXPECT_EQ(ustr(dialog.error_label()->text()),
              tr.tr("profile.name_required") + "  •  " + tr.tr("profile.invalid"));

    QTest::keyClicks(dialog.name_entry(), "  Grom  ");
    // The race has to be chosen before the class, since the class box is empty until a race fills
    // it.
    choose(dialog.race_box(), "race.ORC");
    choose(dialog.class_box(), "class.SHAMAN");
    // Start 20 and end 10 are both accepted by the boxes on their own; the order of the two is
    // checked on saving. With name, race and class now filled in, the level message must stand
    // alone.
    dialog.level_start_box()->setValue(20);
    dialog.level_end_box()->setValue(10);
    dialog.save();
    EXPECT_FALSE(dialog.result());
    EXPECT_EQ(ustr(dialog.error_label()->text()), tr.tr("profile.level_bad"));
    // Trimming happens in the record, not in the entry: the blanks around the name are still in
    // the form here, while the accepted result below holds "Grom".
    EXPECT_EQ(dialog.name_entry()->text(), "  Grom  ");
    EXPECT_EQ(dialog.chosen_class(), "SHAMAN");

    dialog.level_start_box()->setValue(5);
    dialog.level_end_box()->setValue(20);
    // The zone box takes free text, and that text is trimmed like the name before it becomes the
    // single preferred zone.
    dialog.zone_box()->setEditText("  Durotar ");
    dialog.playstyle_box()->setCurrentIndex(1);
    QTest::keyClicks(dialog.professions_entry(), "first aid, , Mining");
    dialog.save();
    ASSERT_TRUE(dialog.result());
    const PersonalProfile& p = *dialog.result();
    EXPECT_EQ(p.name, "Grom");
    EXPECT_EQ(p.race, "ORC");
    EXPECT_EQ(p.klass, "SHAMAN");
    EXPECT_EQ(p.faction, "Horde");
    EXPECT_EQ(p.level_start, 5);
    EXPECT_EQ(p.level_end, 20);
    EXPECT_EQ(p.preferred_zones, std::vector<std::string>{"Durotar"});
    EXPECT_EQ(p.playstyle, "GROUP");
    EXPECT_EQ(p.professions, (std::vector<std::string>{"FIRST AID", "MINING"}));
    // The dialog gives a new profile no id. One is present once the profile has been through the
    // store, as the page tests below show.
    EXPECT_TRUE(p.profile_id.empty());
    // A successful save also clears the message left by the refused one.
    EXPECT_TRUE(dialog.error_label()->text().isEmpty());
}

// Fields without an input in the form, such as the id, the creation time and the extra data, must
// pass through an edit unchanged. The zone is different: the form holds one, so saving {"Durotar",
// "The Barrens"} without touching anything leaves {"Durotar"}.
TEST_F(DialogFixture, EditingKeepsTheStoredFieldsAndOnlyTheFirstZone) {
    PersonalProfile troll = stored_profile("Zul", "TROLL", "PRIEST", 10, 40);
    troll.profile_id = "P-0123456789";
    troll.created_utc = "2026-01-01T00:00:00+00:00";
    troll.preferred_zones = {"Durotar", "The Barrens"};
    troll.extra["note"] = "kept";
    ProfileDialog dialog(root.get(), *theme, tr, troll, {""});
    // The stored zone is shown although the offered choices hold nothing but the empty entry;
    // otherwise an edit without repository zones would lose it.
    EXPECT_EQ(dialog.zone_box()->currentText(), "Durotar");
    dialog.save();
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->profile_id, "P-0123456789");
    EXPECT_EQ(dialog.result()->created_utc, "2026-01-01T00:00:00+00:00");
    EXPECT_EQ(dialog.result()->extra, troll.extra);
    EXPECT_EQ(dialog.result()->preferred_zones, std::vector<std::string>{"Durotar"});
}

// Answers the next profile dialog: fills what `fill` sets, then presses Save
// (or Cancel when `cancel`); records the window title.
struct DialogAnswer {
    // May be empty, in which case the dialog is answered just as it opened.
    std::function<void(ProfileDialog&)> fill;
    bool cancel = false;
};

// Installs the hook on the hub. The two lists are held by reference, so they must outlive the last
// dialog shown while it is in place, and answers may be queued after the call. With a picture name
// the dialog is also saved as an image and checked for clipped captions.
void answer_profile_dialogs(HelmdeckApp& hub, std::vector<DialogAnswer>& answers, std::vector<QString>& titles,
                            const std::string& picture = {}) {
    hub.dialogs().set_on_shown([&answers, &titles, picture](QDialog& shown) {
        // The hook can be called for other kinds of dialog too; those use up no answer and record
        // no title.
        auto* dialog = dynamic_cast<ProfileDialog*>(&shown);
        if (!dialog) return;
        // The title is noted before the queue is checked, so an unexpected dialog still shows up
        // in the list.
        titles.push_back(dialog->windowTitle());
        ASSERT_FALSE(answers.empty()) << "an unexpected profile dialog";
        // Copied out before the erase, which destroys the queued element and would take the
        // function being called with it.
        DialogAnswer answer = answers.front();
        answers.erase(answers.begin());
        if (answer.fill) answer.fill(*dialog);
        if (!picture.empty()) {
            testing_pages::save_picture(*dialog, picture);
            EXPECT_EQ(testing_pages::clipped_captions(*dialog), std::vector<std::string>{}) << picture;
        }
        // The click comes last because it can close the dialog; the filling and the picture need
        // it open.
        QTest::mouseClick(answer.cancel ? dialog->cancel_button() : dialog->save_button(), Qt::LeftButton);
    });
}

// The short form of choose() for use outside the fixture. It makes no check: an unknown caption
// gives index -1, which leaves the box without a selection, and the test then fails on what was
// saved.
void pick(QComboBox* box, const Translator& tr, const std::string& key) { box->setCurrentIndex(box->findText(qtr(tr, key))); }

// Waits up to five seconds for the filling to end and the model to hold n rows. Both are needed:
// the count alone could be right while the table is still at work, and an idle table may still
// show the old rows. A timeout gives false.
bool rows_shown(ProfilesPage& page, std::size_t n) {
    return QTest::qWaitFor([&] { return !page.table()->filling() && page.table()->model()->rowCount() == int(n); },
                           5000);
}

// One profile's life in a single run, where each step builds on the state left by the one before.
// Changes are checked in the table, in the hub's stores and settings, and at several points in the
// files as well, so a change that stays in memory is noticed.
TEST(ProfilesPage, CreateEditDuplicateAndDeleteOnTheDemoWorld) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    ProfilesPage& page = window.show<ProfilesPage>("myprofiles");
    EXPECT_TRUE(page.table()->rows().empty());
    EXPECT_TRUE(page.empty_label()->isVisibleTo(&page));

    std::vector<DialogAnswer> answers;
    std::vector<QString> titles;
    answer_profile_dialogs(hub, answers, titles);

    // Cancel stores nothing.
    answers.push_back({{}, true});
    QTest::mouseClick(page.new_button(), Qt::LeftButton);
    EXPECT_TRUE(page.table()->rows().empty());
    EXPECT_FALSE(std::filesystem::exists(world.paths.workspace / PROFILE_STORE_PATH));

    const Translator& tr = hub.translator();
    answers.push_back({[&](ProfileDialog& d) {
        QTest::keyClicks(d.name_entry(), "Moo");
        pick(d.race_box(), tr, "race.TAUREN");
        pick(d.class_box(), tr, "class.HUNTER");
        // The demo repository's zone names are offered.
        EXPECT_GT(d.zone_box()->count(), 1);
        // Entry 0 is the empty choice, so 1 is the first real zone. This is what makes the stored
        // profile have exactly one preferred zone.
        d.zone_box()->setCurrentIndex(1);
    }});
    QTest::mouseClick(page.new_button(), Qt::LeftButton);
    ASSERT_TRUE(rows_shown(page, 1));
    EXPECT_FALSE(page.empty_label()->isVisibleTo(&page));
    const std::vector<PersonalProfile> stored = hub.profile_store().list();
    ASSERT_EQ(stored.size(), 1u);
    const PersonalProfile moo = stored.front();
    EXPECT_EQ(moo.faction, "Horde");
    EXPECT_EQ(moo.preferred_zones.size(), 1u);
    // Saving the new profile also made it the active one, in the live settings and, on the next
    // line, in the settings file.
    EXPECT_EQ(hub.settings().get(setting::active_profile_id), moo.profile_id);
    EXPECT_EQ(Json::parse(read_file(world.paths.settings_path))[setting::active_profile_id.key()], moo.profile_id);
    EXPECT_EQ(hub.log_buffer().back(), "Profile “Moo” saved.");
    // The file keeps profiles in an object keyed by their id, not in a list.
    const Json file = Json::parse(read_file(world.paths.workspace / PROFILE_STORE_PATH));
    EXPECT_EQ(file["profiles"][moo.profile_id]["klass"], "HUNTER");

    // Without a selection the row buttons do nothing.
    QTest::mouseClick(page.edit_button(), Qt::LeftButton);
    QTest::mouseClick(page.duplicate_button(), Qt::LeftButton);
    QTest::mouseClick(page.delete_button(), Qt::LeftButton);
    EXPECT_EQ(hub.profile_store().list().size(), 1u);
    // Two titles so far, from the cancelled and the saved creation: the buttons pressed without a
    // selection opened no further dialog.
    EXPECT_TRUE(titles.size() == 2u);

    // Edit: the stored profile in the dialog; the new levels land in the store.
    ASSERT_TRUE(page.select_profile(moo.profile_id));
    answers.push_back({[&](ProfileDialog& d) {
        EXPECT_EQ(d.name_entry()->text(), "Moo");
        d.level_start_box()->setValue(7);
    }});
    QTest::mouseClick(page.edit_button(), Qt::LeftButton);
    // The store is already changed when the click returns, because the dialog is opened and
    // answered within it. The table is the part that needs waiting for.
    EXPECT_EQ(hub.profile_store().get(moo.profile_id)->level_start, 7);
    ASSERT_TRUE(rows_shown(page, 1));
    // Only the start level was set, so the end remains the 60 with which the new dialog began.
    EXPECT_EQ(table_cell_text(page.table()->rows()[0], "levels"), "7–60");

    // Rename: the same dialog under another title.
    ASSERT_TRUE(page.select_profile(moo.profile_id));
    answers.push_back({[&](ProfileDialog& d) {
        d.name_entry()->setText("Moo the Bold");
    }});
    QTest::mouseClick(page.rename_button(), Qt::LeftButton);
    EXPECT_EQ(hub.profile_store().get(moo.profile_id)->name, "Moo the Bold");
    EXPECT_EQ(titles, (std::vector<QString>{"Create My Profile", "Create My Profile", "Edit", "Rename"}));
    // Editing and renaming keep the id, so the active profile still points at the same record.
    EXPECT_EQ(hub.settings().get(setting::active_profile_id), moo.profile_id);

    // Duplicate: a second profile under a new id.
    ASSERT_TRUE(rows_shown(page, 1));
    ASSERT_TRUE(page.select_profile(moo.profile_id));
    QTest::mouseClick(page.duplicate_button(), Qt::LeftButton);
    ASSERT_TRUE(rows_shown(page, 2));
    std::string copy_id;
    // With two profiles stored, the one whose id is not the original's must be the copy.
    for (const PersonalProfile& p : hub.profile_store().list())
        if (p.profile_id != moo.profile_id) copy_id = p.profile_id;
    ASSERT_FALSE(copy_id.empty());
    EXPECT_EQ(hub.profile_store().get(copy_id)->name, "Moo the Bold (copy)");

    // Delete the copy with its three routes: the active profile stays.
    for (const char* name : {"r1", "r2", "r3"}) hub.route_store().create(copy_id, name, 1, 10);
    hub.route_store().create(moo.profile_id, "kept", 1, 10);
    page.refresh_rows();
    ASSERT_TRUE(rows_shown(page, 2));
    ASSERT_TRUE(page.select_profile(copy_id));
    // The answer has to be preset before the click, which asks the question. A "no" must leave the
    // profile in place.
    hub.dialogs().preset_answer(std::string("no"));
    QTest::mouseClick(page.delete_button(), Qt::LeftButton);
    EXPECT_TRUE(hub.profile_store().get(copy_id));
    // The question names the number of routes that would go with the profile: 3, although 4 are
    // stored, since the one called "kept" belongs to the original.
    EXPECT_EQ(hub.dialogs().history().back().message, "Delete profile “Moo the Bold (copy)” and 3 saved route(s)?");
    hub.dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(page.delete_button(), Qt::LeftButton);
    EXPECT_FALSE(hub.profile_store().get(copy_id));
    EXPECT_EQ(hub.route_store().count_for_profile(copy_id), 0u);
    EXPECT_EQ(hub.route_store().count_for_profile(moo.profile_id), 1u);
    EXPECT_EQ(hub.settings().get(setting::active_profile_id), moo.profile_id);
    const Json routes_file = Json::parse(read_file(world.paths.workspace / ROUTE_STORE_PATH));
    // Of the 4 routes the copy's 3 are gone from the file as well, and the original's one is left.
    EXPECT_EQ(routes_file["routes"].size(), 1u);

    // Deleting the active profile clears the setting; the empty state returns.
    ASSERT_TRUE(rows_shown(page, 1));
    ASSERT_TRUE(page.select_profile(moo.profile_id));
    hub.dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(page.delete_button(), Qt::LeftButton);
    EXPECT_TRUE(hub.profile_store().list().empty());
    EXPECT_EQ(hub.route_store().list().size(), 0u);
    EXPECT_FALSE(hub.settings().get(setting::active_profile_id));
    EXPECT_TRUE(Json::parse(read_file(world.paths.settings_path))[setting::active_profile_id.key()].is_null());
    EXPECT_TRUE(page.empty_label()->isVisibleTo(&page));
    // An answer left over would mean that an expected dialog never opened.
    EXPECT_TRUE(answers.empty());
}

// The failure must surface twice, as an error box and as a log line with the page's name in front,
// and must not escape from the click as an exception.
TEST(ProfilesPage, AFailingStoreIsShownAndTheProgramGoesOn) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    ProfilesPage& page = window.show<ProfilesPage>("myprofiles");
    // The store's folder is taken by a file: saving the new profile fails.
    std::filesystem::remove_all(world.paths.workspace / "state");
    // The folder is removed first because a file cannot take the place of a directory that still
    // exists.
    write_file_atomic(world.paths.workspace / "state", "not a folder");
    std::vector<DialogAnswer> answers;
    std::vector<QString> titles;
    answer_profile_dialogs(hub, answers, titles);
    answers.push_back({[&](ProfileDialog& d) {
        d.name_entry()->setText("Brom");
        // No class is picked here: filling the class box for a race also selects one, which is
        // enough for the form to pass its own checks and reach the store.
        pick(d.race_box(), hub.translator(), "race.DWARF");
    }});
    hub.dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page.new_button(), Qt::LeftButton);
    ASSERT_FALSE(hub.dialogs().history().empty());
    EXPECT_EQ(hub.dialogs().history().back().kind, "error");
    EXPECT_NE(hub.log_buffer().back().find("My Profiles: "), std::string::npos);
}

// The import dialog must start on the profile selected in the table, and the draft must end up
// with that profile whatever id the shared text carries.
TEST(ProfilesPage, ImportSharedRouteForTheSelectedProfile) {
    testing_qt::app();
    DemoWorld world;
    PersonalProfile orc;
    {
        // The inner block closes this store before the window is made, so the hub finds both
        // profiles on its start. Two are needed: with a single one, the check of the importer's
        // preselected profile would prove nothing.
        ProfileStore profiles(world.paths.workspace / PROFILE_STORE_PATH);
        profiles.upsert(make_profile("Able", "HUMAN", "MAGE", 1, 10));
        orc = profiles.upsert(make_profile("Zug", "ORC", "SHAMAN", 1, 12));
    }
    Window window(world.paths, "en");
    ProfilesPage& page = window.show<ProfilesPage>("myprofiles");
    ASSERT_TRUE(rows_shown(page, 2));
    ASSERT_TRUE(page.select_profile(orc.profile_id));
    QTest::mouseClick(page.share_import_button(), Qt::LeftButton);
    // The click returns while this dialog is still open, unlike the profile dialog, so it is
    // looked up among the root's children and driven from here.
    const auto dialogs = window.root->findChildren<ShareImportDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    ShareImportDialog& importer = *dialogs.front();
    EXPECT_EQ(importer.profile_box()->currentText(), qstr(share_profile_choice(orc)));
    // The route is shared under a profile id that does not exist in this world; the count below
    // shows that it is replaced by the chosen one.
    RouteDraft shared = make_route("P-ELSEWHERE", "Valley", 1, 12);
    // The quest is taken from the demo catalog, so the shared route refers to one that the loaded
    // game data knows.
    shared.quests = {{window.hub->game_data().refresh()->catalog.begin()->first, ""}};
    importer.source_box()->setPlainText(qstr(encode_share(shared, orc)));
    QTest::mouseClick(importer.preview_button(), Qt::LeftButton);
    // Preview turns the pasted text into the payload. It is asserted before the import so that
    // unreadable text fails here and not as a wrong count later.
    ASSERT_TRUE(importer.payload().has_value());
    window.hub->dialogs().preset_answer(std::string("ok"));  // the import's own information box
    QTest::mouseClick(importer.import_button(), Qt::LeftButton);
    QCoreApplication::processEvents();
    // The imported draft belongs to the chosen profile; the rows show it.
    EXPECT_EQ(window.hub->route_store().count_for_profile(orc.profile_id), 1u);
    ASSERT_TRUE(rows_shown(page, 2));
    for (const TableRow& row : page.table()->rows())
        EXPECT_EQ(table_cell_text(row, "routes"), table_cell_text(row, "id") == orc.profile_id ? "1 route" : "0 routes");
}

// The same stored world is opened once per language with a new window. The two profiles differ in
// whether they have a route and a zone, so the pictures show filled and empty cells.
TEST(ProfilesPage, PicturesInThreeLanguages) {
    testing_qt::app();
    DemoWorld world;
    {
        ProfileStore profiles(world.paths.workspace / PROFILE_STORE_PATH);
        RouteStore routes(world.paths.workspace / ROUTE_STORE_PATH);
        const PersonalProfile a = profiles.upsert(stored_profile("Moo", "TAUREN", "HUNTER", 1, 60));
        PersonalProfile b = stored_profile("Tink", "GNOME", "MAGE", 12, 30);
        b.preferred_zones = {"Dun Morogh"};
        profiles.upsert(b);
        routes.create(a.profile_id, "Mulgore", 1, 12);
    }
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        ProfilesPage& page = window.show<ProfilesPage>("myprofiles");
        ASSERT_TRUE(rows_shown(page, 2)) << lang;
        testing_pages::save_picture(*window.root, "profiles_page_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;

        // The dialog is cancelled without being filled, so nothing is stored and the next language
        // starts from the same two profiles.
        std::vector<DialogAnswer> answers{{{}, true}};
        std::vector<QString> titles;
        ASSERT_TRUE(page.select_profile(page.table()->rows()[0].values["id"].get<std::string>()));
        answer_profile_dialogs(*window.hub, answers, titles, "profile_dialog_" + lang);
        QTest::mouseClick(page.edit_button(), Qt::LeftButton);
        // One title proves that the dialog opened and the hook ran; without this check a missing
        // dialog would skip the picture and the caption check unnoticed.
        EXPECT_EQ(titles.size(), 1u);
    }
}

}  // namespace
}  // namespace helmdeck
