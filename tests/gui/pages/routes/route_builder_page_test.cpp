// The route builder page on the demo world, driven as a player would: a new
// route filled through the quest picker, moved, undone and redone, validated
// (issues shown and the export blocked), exported into a scratch AddOns
// folder and as a ZIP, shared as a code and a file and imported again as a
// new draft; renaming, duplicating and deleting; the answers without a
// profile; and pictures of the page with its map and of the export dialog
// in three languages with no caption clipped.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/frame/settings.hpp"
#include <QHeaderView>

#include "helmdeck/gui/pages/routes/route_builder_page.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/map/map_view.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/routeview/route_labels.hpp"
#include "route_test_world.hpp"

namespace helmdeck {
namespace {

using testing_routes::RouteWorld;
using testing_routes::wait_for;

// Sends a real left-button press and release, so the widget's own event handling runs. The ASSERT
// leaves only this helper when the button is null: the failure is recorded and the calling test
// goes on, which is why callers check the outcome themselves.
void click(ThemedButton* button) {
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the table's selection with the given rows, counted from 0 in the order of the view's
// model. The rows can be picked only once filling has ended, so the helper waits first; on a
// timeout it records a failure and leaves the selection as it was.
void select_rows(DataTable& table, std::initializer_list<int> rows) {
    ASSERT_TRUE(wait_for([&] { return !table.filling(); })) << "the table never filled";
    QTableView* view = table.tree();
    view->clearSelection();
    // Select without a clearing flag adds to the selection, so the old one is cleared above and
    // several rows can be chosen together. Rows widens the index of column 0 to the whole row.
    for (int r : rows)
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Opens a new RouteStore on the workspace path for each call, so the answer comes from what was
// saved and not from the page's session. An id that is not in the store makes value() throw, which
// fails the test.
RouteDraft stored(RouteWorld& w, const std::string& id) {
    RouteStore store(w.world.paths.workspace / ROUTE_STORE_PATH);
    return store.get(id).value();
}

// Opens the picker from the page, lets `choose` set it up and select rows,
// adds them and closes the picker.
void add_through_picker(RouteBuilderPage& page, const std::function<void(QuestPicker&)>& choose) {
    click(page.button("rb.add"));
    QuestPicker* picker = page.picker();
    ASSERT_NE(picker, nullptr);
    // The choice has to wait for the scan, because the callback selects among the rows that the
    // scan brings.
    ASSERT_TRUE(wait_for([&] { return picker->scanned(); })) << "the picker never scanned";
    choose(*picker);
    click(picker->add_button());
    // The picker is closed and the queued events are run before the caller goes on, so the next
    // look at the page does not race with what the close left behind.
    picker->close();
    QCoreApplication::processEvents();
}

// A world with the page shown and one new, empty route made through the New button. The page
// pointer is borrowed from the window inside w. If no route opened, route_id stays empty and ids()
// would throw, so the longer tests assert page->session() before they use it.
struct Started {
    RouteWorld w;
    RouteBuilderPage* page = nullptr;
    std::string route_id;

    explicit Started(const std::string& lang = "en") : w(lang) {
        page = &w.window->show<RouteBuilderPage>("routebuilder");
        // The name prompt takes this answer, so it must be set before the click that opens the
        // prompt. The same order holds wherever a test presets an answer.
        w.hub().dialogs().preset_answer(std::string("Valley run"));
        click(page->button("rb.new"));
        if (page->session()) route_id = page->session()->route().route_id;
    }
    // Reads the order from the store, so a comparison with ids() also proves that the edit was
    // saved, not merely shown.
    std::vector<QuestId> ids() { return quest_ids(stored(w, route_id)); }
};

// One scenario whose steps build on each other. The list in moved, set early on, stays the
// expected order through undo, validation, export, sharing and import, so a step added in between
// has to put that order back.
TEST(RouteBuilderPage, BuildValidateExportShareAndImportARoute) {
    Started s;
    RouteBuilderPage& page = *s.page;
    RouteWorld& w = s.w;
    const Translator& tr = w.hub().translator();
    ASSERT_NE(page.session(), nullptr) << "New Route opened nothing";
    EXPECT_EQ(page.session()->route().name, "Valley run");
    EXPECT_EQ(page.profile_box()->currentText(), qstr(profile_label(w.profile, tr)));
    EXPECT_EQ(page.route_box()->currentText(), qstr(route_label(page.session()->route())));
    // Creating a route also makes it the remembered one; a later showing of the page relies on
    // this setting to open it.
    EXPECT_EQ(w.hub().settings().get(setting::active_route_id), s.route_id);
    EXPECT_EQ(page.badge_label()->text(), "DRAFT");

    // Five recommended quests through the picker, saved at once.
    std::vector<QuestId> chosen;
    add_through_picker(page, [&](QuestPicker& picker) {
        select_rows(*picker.table(), {0, 1, 2, 3, 4});
        // The ids are noted inside the callback, while the picker still shows its selection.
        // Picker rows carry the quest id under "qid", rows of the route table under "id".
        for (const TableRow* row : picker.table()->selected_rows()) chosen.push_back(row->find("qid")->get<QuestId>());
    });
    // Stops the test here if fewer rows were taken, since the swap of moved[0] and moved[1] and
    // the later row number 5 rest on five quests.
    ASSERT_EQ(chosen.size(), 5u);
    EXPECT_EQ(s.ids(), chosen);
    EXPECT_EQ(page.table()->rows().size(), 5u);
    const auto& log = w.hub().log_buffer();
    // Searches the whole buffer, because other lines may have been logged after this one; checks
    // that use back() demand the last line instead.
    EXPECT_NE(std::find(log.begin(), log.end(), "Added 5 quest(s) to \u201cValley run\u201d."), log.end());
    EXPECT_TRUE(page.summary_label()->text().endsWith("5 quests")) << ustr(page.summary_label()->text());

    // Move the first quest down, undo, redo: each step is in the store.
    select_rows(*page.table(), {0});
    click(page.button("rb.down"));
    // With quests a b c d e, moving row 0 down gives b a c d e, which the swap builds by hand.
    std::vector<QuestId> moved = chosen;
    std::swap(moved[0], moved[1]);
    EXPECT_EQ(s.ids(), moved);
    click(page.button("rb.undo"));
    EXPECT_EQ(s.ids(), chosen);
    click(page.button("rb.redo"));
    EXPECT_EQ(s.ids(), moved);

    // A recommended route validates.
    w.hub().dialogs().preset_answer(std::string("ok"));
    click(page.button("rb.validate"));
    ASSERT_FALSE(w.hub().dialogs().history().empty());
    EXPECT_EQ(w.hub().dialogs().history().back().message, qtr(tr, "rb.validation_ok")) << ustr(page.issues_label()->text());
    // Validation writes its result into the stored route, and the badge has to follow it.
    EXPECT_EQ(stored(w, s.route_id).status, "VALIDATED");
    EXPECT_EQ(page.badge_label()->text(), "VALIDATED");

    // A quest of the other faction: validation shows its error and blocks the export.
    QuestId foreign = 0;
    add_through_picker(page, [&](QuestPicker& picker) {
        // setCurrentIndex from code does not emit activated, which Qt keeps for a choice by the
        // user, so the signal is emitted by hand to make the picker react as it would to a player.
        picker.preset_box()->setCurrentIndex(0);
        emit picker.preset_box()->activated(0);
        QTest::keyClicks(picker.search_entry(), "OTHER_FACTION");
        ASSERT_FALSE(picker.shown_rows().empty());
        foreign = picker.shown_rows().front()->qid;
        select_rows(*picker.table(), {0});
        // This id replaces the one read from shown_rows() above. It belongs to the row that is
        // selected after the table has filled, and so to the quest that the Add button takes.
        foreign = picker.table()->selected_row()->find("qid")->get<QuestId>();
    });
    // The new quest is appended after the five, at index 5, the row that is removed again further
    // down.
    ASSERT_EQ(s.ids().size(), 6u);
    EXPECT_EQ(s.ids().back(), foreign);
    EXPECT_EQ(stored(w, s.route_id).status, "DRAFT");  // every edit makes a draft
    w.hub().dialogs().preset_answer(std::string("ok"));
    click(page.button("rb.validate"));
    // The count n is 1: the foreign quest is the single error, although the issue text may hold
    // other lines as well.
    EXPECT_EQ(w.hub().dialogs().history().back().message, qtr(tr, "rb.validation_fail", {{"n", 1}}))
        << ustr(page.issues_label()->text());
    // The error among the validator's lines names the quest.
    EXPECT_TRUE(page.issues_label()->text().contains("Error: quest " + QString::number(foreign)))
        << ustr(page.issues_label()->text());
    w.hub().dialogs().preset_answer(std::string("ok"));
    click(page.button("rb.export"));
    EXPECT_EQ(w.hub().dialogs().history().back().title, qtr(tr, "exp.title"));
    EXPECT_EQ(w.hub().dialogs().history().back().message, qtr(tr, "exp.blocked"));
    // A blocked export answers with a message and opens no dialog, and the failed validation
    // leaves the stored status at DRAFT.
    EXPECT_EQ(page.export_dialog(), nullptr);
    EXPECT_EQ(stored(w, s.route_id).status, "DRAFT");

    // Remove it again (the last row) and export into a scratch AddOns folder.
    select_rows(*page.table(), {5});
    click(page.button("rb.remove"));
    EXPECT_EQ(s.ids(), moved);
    const std::filesystem::path addons = w.world.dir / "AddOns";
    std::filesystem::create_directories(addons);
    // The folder exists and the setting is in place before Export is clicked, because the checks
    // below expect the freshly opened dialog to name it as the destination and to have its install
    // button enabled.
    w.hub().settings().set(setting::wow_addons_path, addons.string());
    click(page.button("rb.export"));
    ExportDialog* exporter = page.export_dialog();
    ASSERT_NE(exporter, nullptr);
    EXPECT_TRUE(without_wrap_points(exporter->destination_label()->text()).contains(qstr(addons.string())));
    EXPECT_TRUE(exporter->install_button()->enabled());
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(exporter->install_button());
    EXPECT_EQ(w.hub().dialogs().history().back().title, qtr(tr, "exp.install"));
    const std::filesystem::path addon = addons / "Wayloft_CustomRoutes";
    EXPECT_TRUE(std::filesystem::exists(addon / "CustomRoutes.lua"));
    EXPECT_TRUE(without_wrap_points(exporter->output_label()->text()).startsWith("Installed 1 route(s) to ")) << ustr(without_wrap_points(exporter->output_label()->text()));
    // Installing moves the status on from VALIDATED to EXPORTED. The ZIP step below depends on
    // this: reopening the export validates again and sets the status back.
    EXPECT_EQ(stored(w, s.route_id).status, "EXPORTED");
    // rfind with position 0 can match at index 0 alone, so a result of 0 means that the line
    // starts with this text.
    EXPECT_EQ(w.hub().log_buffer().back().rfind("Installed 1 route(s)", 0), 0u);
    // A second install keeps a backup of the first.
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(exporter->install_button());
    EXPECT_TRUE(without_wrap_points(exporter->output_label()->text()).contains("backed up")) << ustr(without_wrap_points(exporter->output_label()->text()));
    // Declining the consent writes nothing new.
    const auto before = std::filesystem::last_write_time(addon / "CustomRoutes.lua");
    w.hub().dialogs().preset_answer(std::string("no"));
    click(exporter->install_button());
    EXPECT_EQ(std::filesystem::last_write_time(addon / "CustomRoutes.lua"), before);
    // The ZIP goes where the player chose and leaves the status alone.
    const std::filesystem::path zip = w.world.dir / "out" / "routes.zip";
    std::filesystem::create_directories(zip.parent_path());
    // Replaces the save picker so that no file dialog waits for a person. The lambda checks the
    // proposed name and hands back the path; it holds zip by reference and is therefore usable
    // only while this test body runs.
    page.set_file_pickers({}, [&](QWidget*, const SaveRequest& request) -> std::optional<QString> {
        EXPECT_EQ(request.proposed_name, "Wayloft_CustomRoutes.zip");
        return qstr(zip.string());
    });
    // The first dialog is closed and its events are run before Export is clicked again, so the
    // checks that follow look at the dialog of the second click.
    exporter->close();
    QCoreApplication::processEvents();
    click(page.button("rb.export"));
    ASSERT_NE(page.export_dialog(), nullptr);
    click(page.export_dialog()->zip_button());
    EXPECT_TRUE(std::filesystem::exists(zip));
    EXPECT_TRUE(without_wrap_points(page.export_dialog()->output_label()->text()).startsWith("ZIP written to "));
    EXPECT_EQ(stored(w, s.route_id).status, "VALIDATED");  // the export's own validation, no install
    page.export_dialog()->close();
    QCoreApplication::processEvents();

    // Share: the code to the clipboard and a .wlroute file.
    const std::filesystem::path share_file = w.world.dir / "out" / "valley.wlroute";
    page.set_file_pickers({}, [&](QWidget*, const SaveRequest& request) -> std::optional<QString> {
        EXPECT_EQ(request.proposed_name, "Valley run.wlroute");
        return qstr(share_file.string());
    });
    click(page.button("share.button"));
    ShareExportDialog* share = page.share_dialog();
    ASSERT_NE(share, nullptr);
    // code() is an optional. When it is empty the dialog's message goes into the failure text, and
    // the test stops before the value is dereferenced below.
    ASSERT_TRUE(share->code().has_value()) << ustr(share->message_label()->text());
    EXPECT_EQ(share->code()->rfind("WLR1:", 0), 0u);
    click(share->copy_button());
    EXPECT_EQ(QApplication::clipboard()->text(), qstr(*share->code()));
    EXPECT_EQ(share->message_label()->text(), qtr(tr, "share.copied"));
    click(share->save_button());
    EXPECT_TRUE(std::filesystem::exists(share_file));
    EXPECT_EQ(without_wrap_points(share->message_label()->text()), qtr(tr, "share.saved", {{"path", share_file.string()}}));
    // Copied out before the dialog closes, since the import step needs the code after share can no
    // longer be relied on.
    const QString code = qstr(*share->code());
    share->close();
    QCoreApplication::processEvents();

    // Import the code again: a new draft beside the old one.
    click(page.button("share.import"));
    ShareImportDialog* import = page.import_dialog();
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->profile_box()->currentText(), qstr(share_profile_choice(w.profile)));
    // Import stays disabled until a preview has succeeded, so nothing can be imported that was not
    // shown first.
    EXPECT_FALSE(import->import_button()->enabled());
    import->source_box()->setPlainText("\n\n  " + code + "  \n\n");
    // The preview has to read the code in spite of the blank lines and spaces pasted around it.
    click(import->preview_button());
    // The line describes the shared route: n is 5 because the foreign quest was removed before
    // sharing, and the levels 1 to 12 come from the route.
    EXPECT_EQ(import->info_label()->text(),
              qtr(tr, "share.preview_line",
                  {{"name", "Valley run"}, {"race", "ORC"}, {"klass", "SHAMAN"}, {"lo", 1}, {"hi", 12}, {"n", 5}}));
    EXPECT_TRUE(import->import_button()->enabled()) << ustr(import->error_label()->text());
    w.hub().dialogs().preset_answer(std::string("ok"));
    click(import->import_button());
    QCoreApplication::processEvents();
    EXPECT_EQ(page.import_dialog(), nullptr);  // closed
    EXPECT_EQ(w.hub().dialogs().history().back().message, qtr(tr, "share.done", {{"name", "Valley run"}}));
    RouteStore store(w.world.paths.workspace / ROUTE_STORE_PATH);
    const auto all = store.list(w.profile.profile_id);
    ASSERT_EQ(all.size(), 2u);
    // Two routes are listed and one of them has s.route_id, so the search finds the other one and
    // copy can be dereferenced without a check against end().
    const auto copy = std::find_if(all.begin(), all.end(), [&](const RouteDraft& r) { return r.route_id != s.route_id; });
    EXPECT_TRUE(copy->imported_from_share);
    EXPECT_EQ(quest_ids(*copy), moved);
    EXPECT_EQ(page.route_box()->count(), 2);
    EXPECT_EQ(page.session()->route().route_id, s.route_id);  // the open route stays open
}

// The selection has to follow the quest and not the row number; otherwise the second click would
// move whichever quest had taken its old place.
TEST(RouteBuilderPage, AMovedQuestStaysSelectedAndMovesOn) {
    Started s;
    RouteBuilderPage& page = *s.page;
    ASSERT_NE(page.session(), nullptr);
    add_through_picker(page, [&](QuestPicker& picker) { select_rows(*picker.table(), {0, 1, 2, 3}); });
    const std::vector<QuestId> before = s.ids();
    ASSERT_EQ(before.size(), 4u);

    // The last quest, moved up three times by three clicks, comes first.
    select_rows(*page.table(), {3});
    for (int i = 0; i < 3; ++i) {
        click(page.button("rb.up"));
        // A move refills the table, and the selection can be read reliably only after that has
        // ended.
        ASSERT_TRUE(wait_for([&] { return !page.table()->filling(); }));
        const TableRow* selected = page.table()->selected_row();
        ASSERT_NE(selected, nullptr) << "the moved quest lost its selection after move " << i + 1;
        EXPECT_EQ(selected->find("id")->get<QuestId>(), before[3]);
        // "n" is the position counted from 1. The quest starts at 4, so the three moves show 3, 2
        // and 1.
        EXPECT_EQ(selected->find("n")->get<int>(), 3 - i);
    }
    // With a b c d, the steps are a b d c, then a d b c, then d a b c: the other three keep their
    // order.
    EXPECT_EQ(s.ids(), (std::vector<QuestId>{before[3], before[0], before[1], before[2]}));

    // Moving down walks it back; past the end nothing moves and nothing is saved.
    select_rows(*page.table(), {2});
    const QuestId third = s.ids()[2];
    // From index 2 of four quests one step reaches the end, so the second click already finds
    // nothing to move. The third click below then checks that the stored order stays the same.
    click(page.button("rb.down"));
    click(page.button("rb.down"));
    EXPECT_EQ(s.ids().back(), third);
    const std::vector<QuestId> at_end = s.ids();
    click(page.button("rb.down"));
    EXPECT_EQ(s.ids(), at_end);
}

TEST(RouteBuilderPage, OptimizeRenameDuplicateAndDelete) {
    Started s;
    RouteBuilderPage& page = *s.page;
    RouteWorld& w = s.w;
    const Translator& tr = w.hub().translator();
    ASSERT_NE(page.session(), nullptr);
    // Taking every third row needs at least 16 rows in the picker and gives six quests, enough for
    // an order that Optimize can improve.
    add_through_picker(page, [&](QuestPicker& picker) { select_rows(*picker.table(), {0, 3, 6, 9, 12, 15}); });
    ASSERT_EQ(s.ids().size(), 6u);

    // Reversed order, then Optimize; Undo brings the reversed order back; a
    // second Optimize of an optimal route says so and records nothing.
    std::vector<QuestId> reversed = s.ids();
    std::reverse(reversed.begin(), reversed.end());
    // Reverses the list by single moves. Pass i carries the top quest down 5 - i places: a b c d e
    // f becomes b c d e f a, then c d e f b a, and so on, 15 clicks in all. The row is selected
    // anew before each click, so the loop does not lean on the selection following the quest.
    for (int i = 0; i < 5; ++i) {
        for (int at = 0; at < 5 - i; ++at) {
            select_rows(*page.table(), {at});
            click(page.button("rb.down"));
        }
    }
    ASSERT_EQ(s.ids(), reversed);
    click(page.button("rb.optimize"));
    const std::vector<QuestId> optimal = s.ids();
    EXPECT_NE(optimal, reversed);
    EXPECT_EQ(w.hub().log_buffer().back().rfind("Route optimized: ", 0), 0u);
    // Read after the first Optimize. The same depth after the second one means that it left no
    // step behind, and therefore the single Undo below reaches the reversed order.
    const std::size_t depth = page.session()->undo_depth();
    click(page.button("rb.optimize"));
    EXPECT_EQ(page.issues_label()->text(), qtr(tr, "rb.already_optimal"));
    EXPECT_EQ(page.session()->undo_depth(), depth);
    click(page.button("rb.undo"));
    EXPECT_EQ(s.ids(), reversed);

    // Rename.
    w.hub().dialogs().preset_answer(std::string("Evening run"));
    click(page.button("rb.rename"));
    EXPECT_EQ(stored(w, s.route_id).name, "Evening run");
    EXPECT_TRUE(page.route_box()->currentText().startsWith("Evening run  ("));

    // Duplicate opens the copy.
    click(page.button("rb.duplicate"));
    ASSERT_NE(page.session(), nullptr);
    const std::string copy_id = page.session()->route().route_id;
    EXPECT_NE(copy_id, s.route_id);
    EXPECT_EQ(page.session()->route().name, "Evening run (copy)");
    // The copy has the order that was current after the undo, the reversed one, under an id of its
    // own.
    EXPECT_EQ(quest_ids(stored(w, copy_id)), reversed);
    EXPECT_EQ(page.route_box()->count(), 2);

    // Delete asks first; "no" keeps it, "yes" removes it and opens the other.
    w.hub().dialogs().preset_answer(std::string("no"));
    click(page.button("rb.delete"));
    // The question is in the history even though the answer was "no", and its n counts the six
    // quests that would be lost.
    EXPECT_EQ(w.hub().dialogs().history().back().message,
              qtr(tr, "rb.delete_confirm", {{"name", "Evening run (copy)"}, {"n", 6}}));
    EXPECT_EQ(page.route_box()->count(), 2);
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(page.button("rb.delete"));
    RouteStore store(w.world.paths.workspace / ROUTE_STORE_PATH);
    EXPECT_FALSE(store.get(copy_id).has_value());
    EXPECT_EQ(page.route_box()->count(), 1);
    ASSERT_NE(page.session(), nullptr);
    // After the delete the page opens the remaining route by itself instead of staying empty.
    EXPECT_EQ(page.session()->route().route_id, s.route_id);
    // Deleting the last route leaves no route open.
    w.hub().dialogs().preset_answer(std::string("yes"));
    click(page.button("rb.delete"));
    EXPECT_EQ(page.session(), nullptr);
    EXPECT_EQ(page.summary_label()->text(), qtr(tr, "rb.no_route"));
    EXPECT_TRUE(page.table()->rows().empty());
}

// The remembered route is created between two others, so a page that simply opened the oldest or
// the newest would fail here.
TEST(RouteBuilderPage, ARememberedRouteOpensAtTheFirstShowing) {
    RouteWorld w;
    RouteDraft route;
    {
        // The store object lives only in this block, so the page, shown later, works from what was
        // saved and not from a store the test still holds.
        RouteStore store(w.world.paths.workspace / ROUTE_STORE_PATH);
        store.create(w.profile.profile_id, "Older", 1, 12);
        route = store.create(w.profile.profile_id, "Remembered", 1, 12);
        // One quest sets this route apart from its two empty neighbours: the single table row at
        // the end can come from no other.
        route.quests = {{1, ""}};
        // upsert returns the route as stored, and the label check below uses that version.
        route = store.upsert(route);
        store.create(w.profile.profile_id, "Newest", 1, 12);
    }
    // Both settings are written before the page is shown, because the first showing is where they
    // are read.
    w.hub().settings().set(setting::active_profile_id, w.profile.profile_id);
    w.hub().settings().set(setting::active_route_id, route.route_id);
    RouteBuilderPage& page = w.window->show<RouteBuilderPage>("routebuilder");
    ASSERT_NE(page.session(), nullptr);
    EXPECT_EQ(page.session()->route().route_id, route.route_id);
    EXPECT_EQ(page.route_box()->currentText(), qstr(route_label(route)));
    EXPECT_EQ(page.table()->rows().size(), 1u);
}

// Choices between entries with equal labels act on the entry picked: the
// second of two twin profiles, then the second of two twin routes.
TEST(RouteBuilderPage, ChoicesBetweenEqualLabelsOpenTheOnePicked) {
    RouteWorld w;
    const Translator& tr = w.hub().translator();
    PersonalProfile twin;
    RouteDraft first, second;
    {
        ProfileStore profiles(w.world.paths.workspace / PROFILE_STORE_PATH);
        twin = profiles.upsert(make_profile("Garrosh", "ORC", "SHAMAN", 1, 12));
        RouteStore routes(w.world.paths.workspace / ROUTE_STORE_PATH);
        first = routes.create(twin.profile_id, "Twin", 1, 12);
        // Only the first twin gets a quest, an id taken from the catalog so that it exists in the
        // game data. The row count at the end then tells the two routes apart, which their labels
        // cannot.
        first.quests = {{w.services().game_data()->catalog.begin()->first, ""}};
        first = routes.upsert(first);
        second = routes.create(twin.profile_id, "Twin", 1, 12);
        routes.create(w.profile.profile_id, "Other", 1, 12);
    }
    // These two checks guard the setup: if the labels differed, picking by text would work too and
    // the test would prove nothing.
    ASSERT_EQ(profile_label(twin, tr), profile_label(w.profile, tr));
    ASSERT_EQ(route_label(first), route_label(second));
    w.hub().settings().set(setting::active_profile_id, w.profile.profile_id);
    RouteBuilderPage& page = w.window->show<RouteBuilderPage>("routebuilder");

    // One choice to make: the combo box, the id that its entry carries as item data, and a word
    // for the failure trace.
    struct Pick {
        QComboBox* box;
        std::string id;
        const char* what;
    };
    // The profile comes first, because the route box lists the routes of the chosen profile. Then
    // the second route is picked and after it the first, so at least the last pick must change the
    // open route whichever one was opened to begin with.
    for (const Pick& pick :
         {Pick{page.profile_box(), twin.profile_id, "profile"}, Pick{page.route_box(), second.route_id, "route"},
          Pick{page.route_box(), first.route_id, "route"}}) {
        SCOPED_TRACE(pick.what);
        // Looks for the entry by its item data. findText would stop at the first of two equal
        // labels, and an id that is missing leaves -1, which the ASSERT catches.
        int index = -1;
        for (int i = 0; i < pick.box->count(); ++i)
            if (ustr(pick.box->itemData(i).toString()) == pick.id) index = i;
        ASSERT_GE(index, 0);
        pick.box->setCurrentIndex(index);
        emit pick.box->activated(index);
        // If the page refills the box while handling the choice, the current entry must not jump
        // to the twin with the same label.
        EXPECT_EQ(pick.box->currentIndex(), index);
        if (pick.box == page.route_box()) {
            ASSERT_NE(page.session(), nullptr);
            EXPECT_EQ(page.session()->route().route_id, pick.id);
        }
    }
    EXPECT_EQ(w.hub().settings().get(setting::active_profile_id), twin.profile_id);
    ASSERT_NE(page.session(), nullptr);
    EXPECT_EQ(page.session()->route().route_id, first.route_id);
    EXPECT_EQ(page.table()->rows().size(), 1u);
    // Parses the settings file itself, so the choices are proven to be on disk and not just in
    // memory.
    const Json settings = Json::parse(read_file(w.world.paths.settings_path));
    EXPECT_EQ(settings[setting::active_profile_id.key()], twin.profile_id);
    EXPECT_EQ(settings[setting::active_route_id.key()], first.route_id);
}

TEST(RouteBuilderPage, AProfileWithoutRoutesShowsItsStartZoneAndNoRoute) {
    RouteWorld w;
    const Translator& tr = w.hub().translator();
    PersonalProfile elf;
    {
        ProfileStore profiles(w.world.paths.workspace / PROFILE_STORE_PATH);
        elf = profiles.upsert(make_profile("Ael", "NIGHTELF", "DRUID", 1, 10));
        RouteStore routes(w.world.paths.workspace / ROUTE_STORE_PATH);
        // The other profile gets a route, so that the switch below has an open route, rows and
        // markers to clear away.
        RouteDraft route = routes.create(w.profile.profile_id, "Orc run", 1, 12);
        route.quests = {{w.services().game_data()->catalog.begin()->first, ""}};
        routes.upsert(route);
    }
    // Artwork for 1438, the map expected after the switch, is written before the page is shown so
    // that has_artwork() can hold.
    testing_routes::write_artwork(w.world, 1438);
    w.hub().settings().set(setting::active_profile_id, w.profile.profile_id);
    RouteBuilderPage& page = w.window->show<RouteBuilderPage>("routebuilder");
    ASSERT_NE(page.session(), nullptr);  // the profile's only route opens
    ASSERT_EQ(page.profile_box()->count(), 2);

    // The Night Elf has no route: no route open, no markers, her start zone.
    const int index = page.profile_box()->findText(qstr(profile_label(elf, tr)));
    ASSERT_GE(index, 0);
    page.profile_box()->setCurrentIndex(index);
    emit page.profile_box()->activated(index);
    EXPECT_EQ(w.hub().settings().get(setting::active_profile_id), elf.profile_id);
    EXPECT_EQ(page.session(), nullptr);
    EXPECT_EQ(page.route_box()->count(), 0);
    EXPECT_TRUE(page.table()->rows().empty());
    EXPECT_EQ(page.summary_label()->text(), qtr(tr, "rb.no_route"));
    EXPECT_TRUE(page.map_view()->markers().empty());
    EXPECT_EQ(page.map_view()->map_id(), 1438);
    EXPECT_TRUE(page.map_view()->has_artwork());
    w.hub().dialogs().preset_answer(std::string("ok"));
    // Adding without an open route answers with a message and must not leave a picker behind.
    click(page.button("rb.add"));
    EXPECT_EQ(w.hub().dialogs().history().back().message, qtr(tr, "rb.no_route"));
    EXPECT_EQ(page.picker(), nullptr);
}

// Built from a plain DemoWorld, because RouteWorld brings a profile of its own.
TEST(RouteBuilderPage, WithoutAProfileActionsAnswerAndChangeNothing) {
    testing_pages::DemoWorld world;
    // The application object has to exist before the window, since Qt cannot create widgets
    // without it.
    testing_qt::app();
    testing_pages::Window window(world.paths, "en");
    RouteBuilderPage& page = window.show<RouteBuilderPage>("routebuilder");
    const Translator& tr = window.hub->translator();
    EXPECT_EQ(page.summary_label()->text(), qtr(tr, "rb.need_profile"));
    EXPECT_EQ(page.profile_box()->count(), 0);
    for (const char* key : {"rb.new", "rb.add", "rb.optimize", "rb.validate", "rb.export", "share.button"}) {
        // A fresh answer is set for each click, as each of these buttons is expected to ask once.
        window.hub->dialogs().preset_answer(std::string("ok"));
        click(page.button(key));
        ASSERT_FALSE(window.hub->dialogs().history().empty()) << key;
        EXPECT_EQ(window.hub->dialogs().history().back().message, qtr(tr, "rb.need_profile")) << key;
    }
    // Edits without a route do nothing and ask nothing.
    const std::size_t asked = window.hub->dialogs().history().size();
    for (const char* key : {"rb.up", "rb.down", "rb.remove", "rb.undo", "rb.redo", "rb.rename", "rb.duplicate",
                            "rb.delete"})
        click(page.button(key));
    EXPECT_EQ(window.hub->dialogs().history().size(), asked);
    // Even the store file must not appear: a button that merely created an empty store would fail
    // here.
    EXPECT_FALSE(std::filesystem::exists(world.paths.workspace / ROUTE_STORE_PATH));
}

TEST(RouteBuilderPage, PicturesOfARouteWithItsMapAndTheExportDialog) {
    for (const std::string& lang : testing_pages::languages()) {
        // Each language gets a world, a window and a route of its own, so no setting or dialog
        // carries over from the one before.
        Started s(lang);
        RouteBuilderPage& page = *s.page;
        ASSERT_NE(page.session(), nullptr) << lang;
        add_through_picker(page, [&](QuestPicker& picker) { select_rows(*picker.table(), {0, 1, 2, 3, 4, 5, 6, 7}); });
        // Artwork for the map the route ends on.
        const auto gd = s.w.services().game_data();
        const auto sides = s.w.services().sides(gd);
        // Works out the expected map from the stored route apart from the page, so the check of
        // map_id() below compares two separate results. A route without a map stops the test here.
        const auto shown = route_map_id(stored(s.w, s.route_id), sides);
        ASSERT_TRUE(shown.has_value()) << lang;
        testing_routes::write_artwork(s.w.world, *shown);
        // The page was shown before the artwork existed, so it has to be told to load the map
        // again.
        page.refresh_map_route();
        EXPECT_EQ(page.map_view()->map_id(), *shown) << lang;
        EXPECT_TRUE(page.map_view()->has_artwork()) << lang;
        ASSERT_FALSE(page.map_view()->markers().empty()) << lang;
        for (const MapMarker& m : page.map_view()->markers()) {
            EXPECT_EQ(m.map_id, *shown) << lang;  // only the shown map's markers
            // With no quest selected the markers show the route's order, so each has to carry a
            // number.
            EXPECT_TRUE(m.order.has_value()) << lang;
        }
        testing_pages::save_picture(*s.w.window->root, "route_builder_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
        // Every column of the route table is in view without scrolling, the
        // location cell (the last one) included.
        QTableView* view = page.table()->tree();
        const int last = view->model()->columnCount() - 1;
        // columnViewportPosition gives the left edge of the last column within the viewport;
        // adding its width gives the right edge. If that lies beyond the viewport's width, the
        // player has to scroll to see it.
        EXPECT_LE(view->columnViewportPosition(last) + view->columnWidth(last), view->viewport()->width())
            << lang << ": the last columns of the route table are scrolled out of view";
        // Column 1 must not be squeezed below 90 pixels to make the others fit.
        EXPECT_GE(view->columnWidth(1), 90) << lang;

        // A selected quest: its lines and its own markers, without numbers.
        select_rows(*page.table(), {0});
        EXPECT_TRUE(page.info_label()->text().contains("(QID ")) << lang;
        // Selecting a quest changes the map from the numbered route to that quest's markers, at
        // most two, and all of them on the map being shown.
        EXPECT_FALSE(page.map_view()->numbered()) << lang;
        EXPECT_LE(page.map_view()->markers().size(), 2u) << lang;
        for (const MapMarker& m : page.map_view()->markers()) EXPECT_EQ(m.map_id, page.map_view()->map_id()) << lang;

        const std::filesystem::path addons = s.w.world.dir / "AddOns";
        std::filesystem::create_directories(addons);
        s.w.hub().settings().set(setting::wow_addons_path, addons.string());
        click(page.button("rb.export"));
        // If validation blocked the export there is no dialog, so the issue text is printed to say
        // why.
        ASSERT_NE(page.export_dialog(), nullptr) << lang << ": " << ustr(page.issues_label()->text());
        testing_pages::save_picture(*page.export_dialog(), "export_dialog_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(*page.export_dialog()), std::vector<std::string>{}) << lang;
        page.export_dialog()->close();
        click(page.button("share.button"));
        ASSERT_NE(page.share_dialog(), nullptr) << lang;
        testing_pages::save_picture(*page.share_dialog(), "share_dialog_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(*page.share_dialog()), std::vector<std::string>{}) << lang;
        page.share_dialog()->close();
        click(page.button("share.import"));
        ASSERT_NE(page.import_dialog(), nullptr) << lang;
        testing_pages::save_picture(*page.import_dialog(), "share_import_dialog_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(*page.import_dialog()), std::vector<std::string>{}) << lang;
        page.import_dialog()->close();
        // Runs the events left by the closed dialogs while the page still exists; Started is
        // destroyed at the end of this pass.
        QCoreApplication::processEvents();
    }
}

// The quest ids of the route table's rows, top to bottom, once it has filled.
std::vector<QuestId> shown_ids(DataTable& table) {
    // EXPECT and not ASSERT, because a fatal assertion can stand only in a function that returns
    // void. After a timeout the ids of whatever rows are present are returned.
    EXPECT_TRUE(wait_for([&] { return !table.filling(); }));
    std::vector<QuestId> ids;
    for (const TableRow& row : table.rows()) ids.push_back(row.find("id")->get<QuestId>());
    return ids;
}

// Saves that fail (the store's temporary file cannot be made) are shown,
// and the table still shows what the editing session holds, so each next
// edit acts on the rows the player sees; once saving works the session's
// list lands in the store.
TEST(RouteBuilderPage, AfterAFailedSaveTheTableShowsWhatTheSessionHolds) {
    Started s;
    RouteBuilderPage& page = *s.page;
    RouteWorld& w = s.w;
    add_through_picker(page, [&](QuestPicker& picker) { select_rows(*picker.table(), {0, 1, 2, 3}); });
    const std::vector<QuestId> q = s.ids();
    ASSERT_EQ(q.size(), 4u);
    const std::filesystem::path blocker = w.world.paths.workspace / "state" / "personal_routes.tmp";
    // A directory stands where the store wants to write its temporary file, so opening that file
    // fails. The folder inside keeps it from being cleared away by a plain remove, which refuses a
    // directory that is not empty.
    std::filesystem::create_directories(blocker / "held");
    // A button to press, the row selected for it and the list the session must hold afterwards.
    // The edits build on each other: a b c d becomes b a c d by moving row 0 down, then b a c by
    // removing row 3, although neither was saved.
    struct Edit {
        const char* button;
        int row;
        std::vector<QuestId> session;
    } edits[] = {{"rb.down", 0, {q[1], q[0], q[2], q[3]}}, {"rb.remove", 3, {q[1], q[0], q[2]}}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.button);
        select_rows(*page.table(), {e.row});
        click(page.button(e.button));
        EXPECT_FALSE(page.issues_label()->text().isEmpty());
        EXPECT_NE(w.hub().log_buffer().back().find("Route builder ("), std::string::npos)
            << w.hub().log_buffer().back();
        // The store keeps the four quests from before the failures, while the session and the
        // table have moved on.
        EXPECT_EQ(s.ids(), q);
        EXPECT_EQ(quest_ids(page.session()->route()), e.session);
        EXPECT_EQ(shown_ids(*page.table()), e.session);
    }
    std::filesystem::remove_all(blocker);
    select_rows(*page.table(), {0});
    click(page.button("rb.down"));
    // Moving row 0 of b a c down gives a b c. The missing fourth quest shows that this save also
    // carries the removal that failed to save earlier.
    const std::vector<QuestId> now = {q[0], q[1], q[2]};
    EXPECT_EQ(s.ids(), now);
    EXPECT_EQ(shown_ids(*page.table()), now);
}

// After a validation with many issue lines the route table keeps its rows
// in sight: the issues take at most three lines' height and scroll.
TEST(RouteBuilderPage, ManyIssueLinesScrollInsteadOfSqueezingTheTable) {
    Started s;
    RouteBuilderPage& page = *s.page;
    RouteWorld& w = s.w;
    std::vector<QuestId> foreign;
    // Collects the first eight quests that the scan reports as blocked for this profile, so that
    // validating them yields plenty of issue lines.
    for (const RecommendationRow& row : w.services().scan(w.profile, {}))
        if (row.status == RecommendationStatus::BLOCKED && foreign.size() < 8) foreign.push_back(row.qid);
    ASSERT_EQ(foreign.size(), 8u);
    // Adds the quests directly and not through the picker, since how they get into the route does
    // not matter here.
    page.add_quests(foreign);
    ASSERT_TRUE(wait_for([&] { return !page.table()->filling(); }));
    // Lets the layout settle, so that the height read next is the final one; the same is done
    // after validation.
    QCoreApplication::processEvents();
    const int rows_before = page.table()->tree()->viewport()->height();
    w.hub().dialogs().preset_answer(std::string("ok"));
    click(page.button("rb.validate"));
    QCoreApplication::processEvents();
    const int lines = page.issues_label()->text().split('\n').size();
    // The limit is three lines, so with at least five the text cannot fit and the scrolling is
    // really put to the test.
    ASSERT_GE(lines, 5) << ustr(page.issues_label()->text());
    const int line = QFontMetrics(page.issues_label()->font()).lineSpacing();
    // The table may give up three text lines and 10 pixels for margins. With a line spacing of 16
    // that is 58 pixels, where nine unlimited lines would take 144.
    EXPECT_LE(rows_before - page.table()->tree()->viewport()->height(), 3 * line + 10);
    // A scroll area puts its content widget inside its viewport, so the area is the label's
    // grandparent. The cast gives null if the layout is ever changed.
    auto* area = qobject_cast<QScrollArea*>(page.issues_label()->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    // A scroll bar maximum above 0 means that the content is taller than the visible part, so the
    // remaining lines can be reached.
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{});
}

}  // namespace
}  // namespace helmdeck
