// The quest-site import dialog on the demo world, driven as a player would:
// a tooltip that answers 404 from the loopback server, a saved quest page
// opened and applied to an editor, another quest's address, a busy runner,
// Cancel before a late result, the location tabs (capture before any
// import, a refused unknown-zone pin, two unselected pickups), and pictures
// in three languages at the default and the minimum size.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <regex>

#include "helmdeck/app/registry/questsite_pages.hpp"
#include "helmdeck/app/registry/review_pages.hpp"
#include "helmdeck/gui/pages/review/quest_verify_dialog.hpp"
#include "helmdeck/questindex/quest_index.hpp"
#include "helmdeck/gui/pages/questsite/wowhead_import_dialog.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/platform/https_client.hpp"
#include "helmdeck/questsite/whfetch_operation.hpp"
#include "helpers/https_server.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;

// Each FakeEditor edits this quest. The 404 route, the expected default address and the saved page
// all carry the same id, so changing it means changing those literals and the fixture too. The
// refusal test uses 777 as the id that does not match.
const std::int64_t QID = 90001;

// The result is a plain string because the tests both hand it to the file picker and compare it
// with the path shown in the dialog's source line.
std::string fixture(const char* name) {
    return (fs::path(HELMDECK_FIXTURES_DIR) / "questsite" / name).string();
}

// Runs the event loop until the condition holds or 30 seconds have passed. Closed dialogs are
// destroyed through the event loop, so a plain check right after a click would come too early.
bool wait_for(const std::function<bool()>& done) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(30000));
}

// The editor's side of the dialog: what it was asked to do.
struct FakeEditor {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Keyed by side name, "pickup" or "turnin". A missing key means the side was never filled, and
    // operator[] would add an empty slot for it, so tests look at count() before reading a side
    // they depend on.
    std::map<std::string, StagedSlot> sides;
    std::map<std::string, std::string> origins;
    // Empty until the dialog replaces the objectives, which keeps "never called" apart from
    // "called with an empty list".
    std::optional<std::vector<StagedObjective>> objectives;
    std::string url, note, status;
    int redraws = 0;
    // The armed target and its callback are kept so that a test can play the map click itself, at
    // the moment it chooses.
    std::optional<ImportPickTarget> armed;
    ImportPickCallback on_click;

    // Every callback records into this object through a captured this, so the FakeEditor must stay
    // at its address and outlive the dialog that was given the link. As a member of ImportWorld it
    // does not move.
    ImportEditor link() {
        ImportEditor e;
        e.window = window.get();
        e.qid = QID;
        e.quest_name = "Selftest Quest";
        e.zones = {{"Mulgore  (1412)", 1412}, {"The Barrens  (1413)", 1413}, {"Orgrimmar  (1454)", 1454},
                   {"Thunder Bluff  (1456)", 1456}, {"Durotar  (1411)", 1411}};
        e.arm_pick = [this](const ImportPickTarget& target, ImportPickCallback callback) {
            armed = target;
            on_click = std::move(callback);
        };
        e.fill_side = [this](const std::string& side, const StagedSlot& slot, const std::string& origin) {
            sides[side] = slot;
            origins[side] = origin;
        };
        e.replace_objectives = [this](const std::vector<StagedObjective>& list) { objectives = list; };
        e.set_url = [this](const std::string& text) { url = text; };
        e.set_note = [this](const std::string& text) { note = text; };
        e.refresh_markers = [this] { ++redraws; };
        e.show_status = [this](const std::string& text) { status = text; };
        return e;
    }
};

// A fetcher that waits until released, to hold the runner.
struct HeldFetcher {
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    // The returned function holds its own reference to the flag, not to the HeldFetcher, so it
    // stays valid on the worker wherever it is copied. It polls every 5 ms and has no time limit:
    // a test has to set released to let the runner go on. After that it reports the error "off"
    // with no tooltip, whatever id was asked for.
    TooltipFetcher fetcher() const {
        auto flag = released;
        return [flag](std::int64_t) {
            while (!*flag) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return TooltipFetch{std::nullopt, std::string("off")};
        };
    }
};

// Member order matters: the window is built from world.paths, so the world comes first.
// Destruction runs backwards, so the editor and its widget go before the hub whose theme and
// translator the dialogs were given.
struct ImportWorld {
    DemoWorld world;
    testing_pages::Window window;
    FakeEditor editor;
    explicit ImportWorld(const std::string& lang, TooltipFetcher fetcher = failing_fetcher("off"))
        : window(world.paths, lang) {
        // Puts the test's fetcher in place before open() asks the hub for its import services. The
        // factory borrows the constructor's parameter and moves it away, so it can serve for one
        // run only, within this constructor.
        window.hub->feature<QuestSiteImports>(
            [&] { return std::make_shared<QuestSiteImports>(std::move(fetcher)); });
    }
    HelmdeckApp& hub() { return *window.hub; }
    // The dialog is created with new and owned by nobody here. Closing it leads to its
    // destruction, so a test that looks at it after closing holds a QPointer instead of the
    // returned reference. An empty picker leaves the hub's own file picker in the services.
    WowheadImportDialog& open(OpenFilePicker picker = {}) {
        ImportHubServices services = wowhead_import_services(hub());
        if (picker) services.pick_file = std::move(picker);
        auto* dialog = new WowheadImportDialog(hub().theme(), hub().translator(), editor.link(), std::move(services));
        dialog->show();
        QCoreApplication::processEvents();
        return *dialog;
    }
    // Fetches what the input entry holds and waits for the result.
    void fetch(WowheadImportDialog& dialog, const std::string& input) {
        // The spy has to exist before the click, and wait() then runs the event loop for up to 30
        // seconds until the hub passes the worker's result on.
        QSignalSpy routed(&hub(), &HelmdeckApp::operation_routed);
        dialog.input()->setText(qstr(input));
        QTest::mouseClick(dialog.fetch_button(), Qt::LeftButton);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // the staged result again before they use it.
        ASSERT_TRUE(routed.wait(30000));
    }
};

OpenFilePicker pick(std::string path) {
    return [path](QWidget*, const QString&, const std::vector<FileType>&) -> std::optional<QString> { return qstr(path); };
}

std::string text_of(QLabel* label) { return ustr(label->text()); }

// A tooltip that cannot be fetched is still a result: it is staged with no supported field, the
// preview names the HTTP error as its source, and Apply stays off because there is nothing to fill
// in.
TEST(WowheadImportDialog, A404TooltipStagesNothingAndKeepsApplyOff) {
    ScratchDir scratch;
    LoopbackHttpsServer server(scratch / "server", {{"routes", {{"/tooltip/quest/90001", {{"status", 404}}}}}});
    // The client is built on the loopback server's own trust anchor, without which the TLS
    // handshake with its test certificate would fail.
    auto client = std::make_shared<HttpsClient>(server.trust_anchor());
    TooltipFetchOptions options;
    options.base = server.origin();
    options.client = client.get();
    // The options hold only a raw pointer to the client. Capturing the shared pointer beside them
    // keeps the client alive as long as any copy of this function.
    TooltipFetcher loopback = [client, options](std::int64_t qid) { return fetch_tooltip(qid, options); };
    for (const std::string& lang : testing_pages::languages()) {
        ImportWorld w(lang, loopback);
        WowheadImportDialog& dialog = w.open();
        EXPECT_EQ(ustr(dialog.input()->text()), "https://www.wowhead.com/zozezod/quest=90001");
        w.fetch(dialog, std::to_string(QID));
        ASSERT_TRUE(dialog._staged());
        // The preview's first line must equal the status text in every language, while its exact
        // wording is checked for English only.
        const std::string first = ustr(dialog.preview()->toPlainText()).substr(0, ustr(dialog.preview()->toPlainText()).find('\n'));
        if (lang == "en") {
            EXPECT_EQ(first, "Import found 0 supported fields, 4 unsupported/ambiguous.");
            EXPECT_NE(ustr(dialog.preview()->toPlainText()).find("sources: tooltip-api:http_404"), std::string::npos);
        }
        EXPECT_EQ(text_of(dialog.status_label()), first);
        EXPECT_FALSE(dialog.apply_button()->enabled());
        testing_pages::save_picture(dialog, "wowhead_import_404_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang;
        dialog.resize(dialog.minimumSize());
        testing_pages::save_picture(dialog, "wowhead_import_404_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang << " at minimum size";
        dialog.close();
    }
}

TEST(WowheadImportDialog, ASavedQuestPageFillsTheEditor) {
    ImportWorld w("en");
    std::vector<QString> titles;
    // Answers in place of the native file dialog, which would block the test, and checks what the
    // dialog asked for on the way.
    WowheadImportDialog& dialog = w.open([&](QWidget*, const QString& title, const std::vector<FileType>& types) {
        titles.push_back(title);
        EXPECT_EQ(types.front().patterns, "*.html *.htm");
        return std::optional<QString>(qstr(fixture("selftest_quest.html")));
    });
    QSignalSpy routed(&w.hub(), &HelmdeckApp::operation_routed);
    QTest::mouseClick(dialog.open_html_button(), Qt::LeftButton);
    ASSERT_TRUE(routed.wait(30000));
    EXPECT_EQ(titles, std::vector<QString>{"Open HTML file…"});
    EXPECT_EQ(ustr(dialog.source_line()->text()),
              fixture("selftest_quest.html") + "  (" + std::to_string(fs::file_size(fixture("selftest_quest.html"))) + " B)");
    ASSERT_TRUE(dialog.apply_button()->enabled());
    EXPECT_EQ(text_of(dialog.status_label()), "Import found 5 supported fields, 0 unsupported/ambiguous.");
    // Tab 0 is the start tab. It already names the pickup NPC before Apply, from the staged
    // result.
    EXPECT_NE(text_of(dialog._loc_tabs()[0].entity).find("NPC 3412 · Ruga Ragetotem"), std::string::npos);
    QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
    ASSERT_EQ(w.editor.sides.count("pickup"), 1u);
    EXPECT_EQ(w.editor.sides["pickup"].entityId, 3412);
    EXPECT_EQ(w.editor.sides["pickup"].name, "Ruga Ragetotem");
    EXPECT_EQ(w.editor.sides["turnin"].entityId, 3413);
    EXPECT_EQ(w.editor.objectives->size(), 1u);
    // Matched by pattern because the time differs with each run: the word, 12 lowercase hex
    // digits, then a timestamp down to the second with no zone mark.
    EXPECT_TRUE(std::regex_match(w.editor.note, std::regex(R"(^WHIMPORT [0-9a-f]{12} \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$)")))
        << w.editor.note;
    // The first 15 characters are the fixed words with their trailing space; what follows them is
    // left unchecked.
    EXPECT_EQ(w.editor.origins["pickup"].substr(0, 15), "Wowhead import ");
    EXPECT_EQ(w.editor.url, "https://www.wowhead.com/zozezod/quest=90001");
    EXPECT_EQ(w.editor.status, "Wowhead import applied — review, then save.");
    // Two sides and the objectives were filled, yet the markers are redrawn just once for the
    // whole import.
    EXPECT_EQ(w.editor.redraws, 1);
    EXPECT_TRUE(wait_for([&] { return w.editor.window->findChildren<WowheadImportDialog*>().empty(); }))
        << "Apply closes the dialog";
}

// The steps build on each other: two refused inputs that start nothing, then a held fetch for
// quest 777 that makes the runner busy, a second fetch refused meanwhile, and at last the result
// refused for belonging to another quest.
TEST(WowheadImportDialog, AnotherQuestBadInputAndABusyRunnerAreRefused) {
    HeldFetcher held;
    ImportWorld w("en", held.fetcher());
    WowheadImportDialog& dialog = w.open();
    // The address is well formed but names an NPC. Its number must not be taken for a quest id.
    dialog.input()->setText("https://www.wowhead.com/zozezod/npc=3412");
    QTest::mouseClick(dialog.fetch_button(), Qt::LeftButton);
    EXPECT_EQ(text_of(dialog.status_label()), "Not a valid Zozezod quest URL, QID, saved HTML or pasted text.");

    // The paste box is still untouched here, and analyzing it gives the same refusal.
    QTest::mouseClick(dialog.analyze_button(), Qt::LeftButton);
    EXPECT_EQ(text_of(dialog.status_label()), "Not a valid Zozezod quest URL, QID, saved HTML or pasted text.");

    QSignalSpy routed(&w.hub(), &HelmdeckApp::operation_routed);
    // A quest id typed into the paste box moves to the input entry and is fetched.
    dialog.paste_box()->setPlainText("  777\n");
    QTest::mouseClick(dialog.analyze_button(), Qt::LeftButton);
    EXPECT_EQ(ustr(dialog.input()->text()), "777");
    EXPECT_EQ(text_of(dialog.status_label()), "Fetching Wowhead tooltip…");
    EXPECT_TRUE(w.hub().busy());
    // The held fetcher keeps the runner occupied, so this click must be turned down with a message
    // instead of being queued.
    QTest::mouseClick(dialog.fetch_button(), Qt::LeftButton);
    EXPECT_EQ(text_of(dialog.status_label()), "Another dispatcher already holds the queue lock.");
    *held.released = true;
    ASSERT_TRUE(routed.wait(30000));
    // The released fetch ends in the error "off", but the status tells of the wrong quest: the id
    // is compared even when no data came back.
    EXPECT_EQ(text_of(dialog.status_label()), "Source is for QID 777 but this editor is QID 90001 — not applied.");
    EXPECT_FALSE(dialog.apply_button()->enabled());
    // A click on the disabled button must not reach any of the editor's callbacks.
    QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
    EXPECT_TRUE(w.editor.sides.empty());
    EXPECT_TRUE(w.editor.note.empty());
    dialog.close();
}

TEST(WowheadImportDialog, CancelThenALateResultChangesNothing) {
    HeldFetcher held;
    ImportWorld w("en", held.fetcher());
    // A QPointer turns null when the dialog is destroyed, so the checks after Cancel never touch a
    // deleted object.
    QPointer<WowheadImportDialog> dialog(&w.open());
    QSignalSpy routed(&w.hub(), &HelmdeckApp::operation_routed);
    // No address is typed: a new dialog's input entry already holds the address of the editor's
    // quest.
    QTest::mouseClick(dialog->fetch_button(), Qt::LeftButton);
    ASSERT_TRUE(w.hub().busy());
    QTest::mouseClick(dialog->cancel_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog->closed());
    *held.released = true;
    ASSERT_TRUE(routed.wait(30000));
    EXPECT_TRUE(wait_for([&] { return dialog.isNull(); }));
    // The hub still routes the late result, but closing has removed the dialog's receiver, so
    // nobody takes it and the editor stays untouched.
    EXPECT_FALSE(w.hub().has_receiver("whfetch"));
    EXPECT_TRUE(w.editor.sides.empty());
    // Escape closes a dialog as well.
    QPointer<WowheadImportDialog> second(&w.open());
    QTest::keyClick(second.data(), Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return second.isNull(); }));
}

// One dialog per language goes through the whole sequence, and each step relies on the markers and
// staged data left by the one before. Apply at the end still uses the entity from the saved page
// opened early on.
TEST(WowheadImportDialog, LocationTabsGatherAndChoosePoints) {
    for (const std::string& lang : testing_pages::languages()) {
        ImportWorld w(lang);
        std::string next_file = fixture("selftest_quest.html");
        WowheadImportDialog& dialog = w.open([&](QWidget*, const QString&, const std::vector<FileType>&) {
            // Captured by reference, so assigning next_file later changes what the same picker
            // returns at the next click.
            return std::optional<QString>(qstr(next_file));
        });
        const Translator& tr = w.hub().translator();
        // The tab's buttons are reached by position: 1 reads a saved page, 2 arms a map capture, 3
        // uses the selected marker, 4 clears. Reordering them in the dialog breaks this test.
        const WowheadImportDialog::LocTab& start = dialog._loc_tabs()[0];

        // A capture before any import: a selected manual marker.
        QTest::mouseClick(start.buttons[2], Qt::LeftButton);
        ASSERT_TRUE(w.editor.armed);
        EXPECT_EQ(w.editor.armed->role, "PICKUP");
        // The click comes as fractions of the map and is shown in percent with one decimal: 0.616
        // and 0.202 become 61.6 and 20.2.
        w.editor.on_click(0.616, 0.202, 1413);
        ASSERT_TRUE(dialog._staged());
        ASSERT_EQ(start.list->count(), 1);
        EXPECT_EQ(ustr(start.list->item(0)->text()), "★ [" + tr.tr("qe.whi.vs.manual") + "] z1413 61.6,20.2 · map-click");
        EXPECT_EQ(text_of(dialog.loc_status_label()), tr.tr("qe.whi.loc.captured", {{"x", "61.6"}, {"y", "20.2"}, {"z", 1413}}));

        // The import replaces the assistant's markers.
        QSignalSpy routed(&w.hub(), &HelmdeckApp::operation_routed);
        QTest::mouseClick(dialog.open_html_button(), Qt::LeftButton);
        ASSERT_TRUE(routed.wait(30000));
        EXPECT_EQ(start.list->count(), 0);

        // A saved page whose pin lies on a zone outside the known maps.
        const ScratchDir scratch;
        next_file = (scratch / "elsewhere.html").string();
        // The smallest page that yields a marker: one map call with a single coordinate pair,
        // hence one row in the list.
        write_file_atomic(next_file, std::string(R"(<html><title>Q - Quest</title><script>)") +
                                         "new Mapper({zone: 9999, coords: [[40, 40]]})</script></html>");
        // The list is checked without waiting, so this button has to read the file within the
        // click, unlike the import button above, which goes through the runner.
        QTest::mouseClick(start.buttons[1], Qt::LeftButton);
        ASSERT_EQ(start.list->count(), 1);
        start.list->setCurrentRow(0);
        QTest::mouseClick(start.buttons[3], Qt::LeftButton);
        EXPECT_EQ(text_of(dialog.loc_status_label()),
                  tr.tr("qe.whi.loc.cantuse", {{"s", tr.tr("qe.whi.vs.unknown_zone")}}));
        QTest::mouseClick(start.buttons[4], Qt::LeftButton);  // Clear: the refused pin had the tab's role
        EXPECT_EQ(start.list->count(), 0);

        // Pasted points need a zone; two unselected pickups land nowhere.
        dialog.notebook()->setCurrentIndex(0);
        // Two points in both accepted spellings, comma and slash, parted by a semicolon. The
        // refusal for the missing zone must keep the text, since the Return key below adds the
        // same two points without typing them again.
        start.paste->setText("10, 10; 20/20");
        QTest::mouseClick(start.add, Qt::LeftButton);
        EXPECT_EQ(text_of(dialog.loc_status_label()), tr.tr("qe.whi.loc.needzone"));
        start.zone->setCurrentIndex(1);
        QTest::keyClick(start.paste, Qt::Key_Return);
        EXPECT_EQ(text_of(dialog.loc_status_label()), tr.tr("qe.whi.loc.added", {{"n", 2}}));
        EXPECT_EQ(start.list->count(), 2);
        // Zero counts as out of range, and the refused entry leaves the two earlier points in
        // place.
        start.paste->setText("0, 50");
        QTest::mouseClick(start.add, Qt::LeftButton);
        EXPECT_EQ(text_of(dialog.loc_status_label()), tr.tr("qe.whi.loc.badcoords", {{"e", "out of range: 0.0, 50.0"}}));
        EXPECT_EQ(start.list->count(), 2);
        testing_pages::save_picture(dialog, "wowhead_import_locations_" + lang);
        testing_pages::save_picture(*dialog.notebook(), "wowhead_import_location_tab_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang;
        dialog.resize(dialog.minimumSize());
        testing_pages::save_picture(dialog, "wowhead_import_locations_min_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang << " at minimum size";

        QTest::mouseClick(dialog.apply_button(), Qt::LeftButton);
        ASSERT_EQ(w.editor.sides.count("pickup"), 1u);
        EXPECT_EQ(w.editor.sides["pickup"].entityId, 3412) << "the staged entity still fills the section";
        EXPECT_FALSE(w.editor.sides["pickup"].x) << "two unselected pickup markers land no position";
        EXPECT_FALSE(w.editor.sides["pickup"].mapID);
    }
}

}  // namespace
}  // namespace helmdeck

namespace helmdeck {
namespace {

// Runs the import dialog against the real verification editor instead of FakeEditor, to check the
// wiring between them: address, zones, receiver, map pick and shared closing.
TEST(WowheadImportDialog, TheVerificationEditorOpensItForItsQuest) {
    DemoWorld world;
    testing_pages::Window window(world.paths, "en");
    HelmdeckApp& hub = *window.hub;
    // Set before the editor opens, so that no fetch from this test can reach the network.
    hub.feature<QuestSiteImports>([] { return std::make_shared<QuestSiteImports>(failing_fetcher("off")); });
    // Builds the index if needed and copies the id out, so nothing refers to the index once the
    // statement ends.
    const QuestId qid = hub.quest_index_source()()->rows().front().qid;
    auto* editor = new QuestVerifyDialog(hub.page_host(), hub, verify_services(hub), qid);
    editor->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(editor->import_button()->enabled());
    QTest::mouseClick(editor->import_button(), Qt::LeftButton);
    const auto dialogs = editor->findChildren<WowheadImportDialog*>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(ustr(dialogs.front()->input()->text()), canonical_url(qid));
    EXPECT_GT(dialogs.front()->_loc_tabs()[0].zone->count(), 0);
    EXPECT_TRUE(hub.has_receiver("whfetch"));
    // Capture on the start tab arms the editor's pick for its pickup section.
    QTest::mouseClick(dialogs.front()->_loc_tabs()[0].buttons[2], Qt::LeftButton);
    ASSERT_TRUE(editor->armed());
    // The dialog arms with the role "PICKUP", as the FakeEditor test shows; the real editor keeps
    // its own kind, in lower case.
    EXPECT_EQ(editor->armed()->kind, "pickup");
    // The dialog closes with its editor.
    QPointer<WowheadImportDialog> dialog(dialogs.front());
    editor->close();
    EXPECT_TRUE(wait_for([&] { return dialog.isNull(); }));
}

}  // namespace
}  // namespace helmdeck
