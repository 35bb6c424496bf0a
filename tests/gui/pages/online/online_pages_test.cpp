// The online pages on the demo world, driven as a player would: the Add
// database dialog's checks, a real online check against the loopback server
// started from the Online page (a source added through the dialog, the
// results, the detail line, search and "Remove source"), the Online page and
// the changes-and-conflicts page over a fixture report in three languages,
// and the new-quests table page.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/app/registry/online_pages.hpp"
#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/gui/pages/online/add_database_dialog.hpp"
#include "helmdeck/gui/pages/online/conflicts_page.hpp"
#include "helmdeck/gui/pages/online/online_display.hpp"
#include "helmdeck/gui/pages/online/online_page.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/header.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/online/online_check.hpp"
#include "helmdeck/online/provider_registry.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/unicode.hpp"
#include "helpers/https_server.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace fs = std::filesystem;

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// Hands the condition to the Qt event helper with a limit in milliseconds. Callers need the
// returned bool: a timeout gives false and raises no failure of its own.
bool wait_for(const std::function<bool()>& done, int ms = 30000) {
    return testing_qt::wait_for_events(done, std::chrono::milliseconds(ms));
}

// The rows of a table in display order, once it has finished filling.
std::vector<const TableRow*> shown_rows(DataTable& table) {
    // An EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one. After a timeout the rows present so far are still returned, with
    // the failure already recorded.
    EXPECT_TRUE(wait_for([&] { return !table.filling(); })) << "the table never finished filling";
    return table.sorted_rows();
}

// Selects the first shown row for which `match` holds; false when none does.
bool select_row(DataTable& table, const std::function<bool(const TableRow&)>& match) {
    // The position in the sorted list doubles as the row number of the view, so this works only
    // while sorted_rows() and the view keep the same order.
    const auto rows = shown_rows(table);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (match(*rows[i])) {
            table.tree()->selectRow(static_cast<int>(i));
            // Lets queued selection work run before returning, so callers can read the detail line
            // or a button's state straight after the call.
            QCoreApplication::processEvents();
            return true;
        }
    return false;
}

// Goes through shown_rows, so it also waits for a table that is still filling. It returns null
// when no row has this id, and most callers assert on that before reading cells.
const TableRow* provider_row(DataTable& table, const std::string& id) {
    for (const TableRow* row : shown_rows(table))
        if (table_cell_text(*row, "provider") == id) return row;
    return nullptr;
}

// Types into an entry (text the key simulation cannot type is inserted as an input method would).
void type_into(QLineEdit* entry, const QString& text) {
    entry->clear();
    bool ascii = true;
    // One character outside ASCII switches the whole text to insert(), so "ééé" goes in as one
    // piece. Empty text leaves the flag true, and typing nothing after the clear leaves an empty
    // entry.
    for (QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(entry, text);
    else
        entry->insert(text);
}

// Fills the dialog as a player would and presses "Add source".
void fill_and_save(AddDatabaseDialog& dialog, const QString& name, const QString& address, int parser, bool trust) {
    type_into(dialog.name_entry(), name);
    type_into(dialog.url_entry(), address);
    dialog.parser_choice()->setCurrentIndex(parser);
    // A click toggles the box, so it is made only when the present state differs from the wanted
    // one. An unconditional click would untick a box that is already ticked.
    if (dialog.trust_box()->isChecked() != trust) QTest::mouseClick(dialog.trust_box(), Qt::LeftButton);
    // Saving can be refused, which leaves the dialog open with an error. This helper does not look
    // at the outcome; the caller checks it or goes on to cancel.
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
}

// Runs a table of entries through the dialog, one new dialog per case, over a single demo world.
// Sources accepted by earlier cases therefore stay registered while later ones run, so each
// accepted case needs an id of its own.
TEST(AddDatabaseDialog, ChecksTheEntriesAndRegistersOnlyWhatTheRegistryAccepts) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    const Translator& tr = window.hub->translator();
    // The first four members are what the player enters, the last three what must come of it.
    // Refusals expect either a bare ERR_ code, the same in any language, or a sentence looked up
    // through the translator.
    const struct {
        const char* name;
        const char* address;
        int parser;  // index in PARSER_CHOICES
        bool trust;
        QString error;  // empty: registered
        // The id is derived from the name: "My Source" becomes my_source, with lower case and an
        // underscore for the space, while the hyphen in "EQ turn-ins" survives as eq_turn-ins.
        // Refused cases leave it empty.
        std::string id;
        // A short address is split after its second part:
        // someone/eq/Data/QuestAvailable_Zozezod.lua gives the repo someone/eq and the file
        // Data/QuestAvailable_Zozezod.lua. A full https address is kept whole under urls. The key
        // inside depends on the parser and the file name: data, quest, turnin or available.
        OrderedJson source;  // repo and files, or urls
    } cases[] = {
        {"Untrusted", "owner/name/data/quests.lua", 0, false, "ERR_TRUST", "", nullptr},
        {"x", "owner/name/data/quests.lua", 0, true, "ERR_ID", "", nullptr},
        {"ééé", "owner/name/data/quests.lua", 0, true, "ERR_ID", "", nullptr},
        {"Plain http", "http://example.org/data/q.lua", 0, true, "ERR_REPO", "", nullptr},
        {"  ", "owner/name/data/quests.lua", 0, true, qtr(tr, "online.add.err_name"), "", nullptr},
        {"No address", "  ", 0, true, qtr(tr, "online.add.err_url"), "", nullptr},
        {"Too short", "owner/name", 0, true, qtr(tr, "online.add.err_url"), "", nullptr},
        {"No slash", "quests.lua", 0, true, qtr(tr, "online.add.err_url"), "", nullptr},
        {"Generic address", "https://example.org/q.lua", 0, true, "", "generic_address",
         {{"urls", {{"data", "https://example.org/q.lua"}}}}},
        {"My Source", "owner/name/data/quests.lua", 0, true, "", "my_source",
         {{"repo", "owner/name"}, {"files", {{"data", "data/quests.lua"}}}}},
        {"Questie mirror", "https://example.org/db/zozezodQuestDB.lua", 1, true, "", "questie_mirror",
         {{"urls", {{"quest", "https://example.org/db/zozezodQuestDB.lua"}}}}},
        {"EQ turn-ins", "https://example.org/QuestTurnIn_Zozezod.lua", 2, true, "", "eq_turn-ins",
         {{"urls", {{"turnin", "https://example.org/QuestTurnIn_Zozezod.lua"}}}}},
        {"EQ names", "someone/eq/Data/QuestAvailable_Zozezod.lua", 2, true, "", "eq_names",
         {{"repo", "someone/eq"}, {"files", {{"available", "Data/QuestAvailable_Zozezod.lua"}}}}},
    };
    for (const auto& c : cases) {
        AddDatabaseDialog dialog(window.root.get(), window.hub->theme(), tr, world.paths.state_dir);
        dialog.show();
        // Earlier cases ticked the box and chose other parsers, so these two checks also show that
        // a new dialog does not inherit the previous one's choices.
        EXPECT_FALSE(dialog.trust_box()->isChecked()) << c.name;
        EXPECT_EQ(dialog.parser_choice()->currentText(), "generic_records");
        fill_and_save(dialog, QString::fromUtf8(c.name), c.address, c.parser, c.trust);
        // Builds a new registry from the state folder, so the checks see what the dialog stored
        // there and not what it holds in memory.
        const OrderedJson stored = ProviderRegistry(world.paths.state_dir).custom_providers();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(dialog.error_label()->text(), c.error) << c.name;
            EXPECT_FALSE(dialog.finished()) << c.name;
            EXPECT_FALSE(dialog.result_name().has_value());
            // A refused case has no id or source to compare, so the checks on the stored
            // description are skipped.
            continue;
        }
        EXPECT_TRUE(dialog.finished()) << c.name << ": " << ustr(dialog.error_label()->text());
        EXPECT_EQ(dialog.result_name(), unicode::trim(c.name));
        // This has to be an ASSERT: stored is const, and indexing a const JSON object by a key it
        // lacks is undefined behaviour.
        ASSERT_TRUE(stored.contains(c.id)) << c.name << " " << stored.dump();
        const OrderedJson& description = stored[c.id];
        EXPECT_EQ(description["title"], unicode::trim(c.name));
        EXPECT_EQ(description["trusted"], true);
        EXPECT_EQ(description["parser"], std::string(PARSER_CHOICES[c.parser]));
        // Compares only the keys the case names, so the stored description may carry others
        // without failing.
        for (const auto& [key, value] : c.source.items()) EXPECT_EQ(description[key], value) << c.name << " " << key;
    }
    // The id that the first case would have received had its missing trust tick not stopped it.
    EXPECT_FALSE(ProviderRegistry(world.paths.state_dir).custom_providers().contains("untrusted"));

    // Escape closes the dialog without a result; it sits 120 and 90 pixels from the window's corner.
    AddDatabaseDialog dialog(window.root.get(), window.hub->theme(), tr, world.paths.state_dir);
    dialog.show();
    EXPECT_EQ(dialog.pos(), window.root->frameGeometry().topLeft() + QPoint(120, 90));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // A cancelled dialog counts as finished too. What tells it from a saved one is the empty
    // result_name(), so a caller must test that and not finished() alone.
    EXPECT_TRUE(dialog.finished());
    EXPECT_FALSE(dialog.result_name().has_value());
}

// Serves the demo providers and a source of the player's own over loopback.
struct LoopbackProviders {
    // Declared first so that it is destroyed last. Members go in reverse order, so the server that
    // serves from this folder is gone before the folder is.
    ScratchDir dir;
    std::unique_ptr<LoopbackHttpsServer> server;
    // Held by pointer, like the server, because neither can be built until the constructor body
    // has written the served files. Online checks borrow it as a raw pointer and do not own it.
    std::unique_ptr<HttpsClient> client;

    // The order matters: the demo providers are generated, the player's file is added beside them,
    // the server starts on that folder, and the client is built last from the running server's
    // trust anchor.
    explicit LoopbackProviders(const DemoWorld& world) {
        const auto gen = run_program("fixturegen", {"providers", (dir / "served").string(), "--repo",
                                                    world.paths.repo_root.string(), "--layout", "raw"});
        // gtest does not allow fatal assertions in a constructor, so a failed generator is
        // recorded with its error output and the set-up carries on.
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        // Two quests whose names both contain "Loopback". Later expectations rest on this text: 2
        // records for the source, 2 search hits, and quest 990001 in the detail line.
        dir.write("served/custom/quests.lua",
                  "-- DEMO DATA\nQuests = {\n  [990001] = { name = \"Loopback Demo Find\", questLevel = 12, minLevel = 10 },\n"
                  "  [990002] = { name = \"Loopback Second Find\", questLevel = 14 },\n}\n");
        server = std::make_unique<LoopbackHttpsServer>(dir / "server", nlohmann::json::object(), dir / "served");
        client = std::make_unique<HttpsClient>(server->trust_anchor());
    }

    // The hub's online check, against the loopback server.
    std::function<OrderedJson(const fs::path&, const Translator&, const ProgressSink&)> check(const Paths& paths) {
        // Captures this but copies paths, so the function may outlive its argument but not this
        // object. The tests declare the LoopbackProviders before the window, which makes the
        // window, and the hub holding this function, go first.
        return [this, paths](const fs::path& baseline, const Translator& tr, const ProgressSink& progress) {
            OnlineCheckOptions options;
            options.translator = &tr;
            options.fetch.sleep = [](std::chrono::milliseconds) {};  // retries without waiting
            options.folders = OnlineFolders::of_workspace(paths.workspace);
            options.fetch.client = client.get();
            // Both base addresses point at the loopback server, so requests built from either one
            // stay on this machine.
            options.fetch.api_base = server->origin();
            options.fetch.raw_base = server->origin();
            return run_online_check(options, baseline, progress);
        };
    }
};

TEST(OnlinePage, ACheckStartedFromThePageFillsItsTables) {
    testing_qt::app();
    DemoWorld world;
    LoopbackProviders loopback(world);
    // Stays empty until the hook runs, which lets the test tell a hook that was not called from
    // one that received an empty report. It is declared before the window because the hook writes
    // to it by reference.
    std::optional<Json> noted;
    HubOptions options;
    // Starts from the program's own services and replaces just two of them. That has to happen
    // before the options are moved into the window.
    options.services = program_services(world.paths);
    options.services.online_check = loopback.check(world.paths);
    options.services.note_remote_refresh = [&](const OpResult& result) { noted = json_value(result.value); };
    Window window(world.paths, "en", std::move(options));
    const Translator& tr = window.hub->translator();
    OnlinePage& page = window.show<OnlinePage>("online");
    EXPECT_EQ(page.summary_label()->text(), "No data — run the online check.");
    EXPECT_TRUE(shown_rows(*page.provider_table()).empty());
    EXPECT_TRUE(shown_rows(*page.result_table()).empty());
    EXPECT_FALSE(page.remove_button()->enabled());

    // The player adds a source of their own.
    page.set_dialog_hook([&](AddDatabaseDialog& dialog) {
        // Runs while the click on the add button is being handled, so the hook must be set before
        // that click. The new source is a full https address on the loopback server, read with the
        // first parser choice.
        fill_and_save(dialog, "Loopback quests", qstr(loopback.server->url("/custom/quests.lua")), 0, true);
    });
    // The answer is prepared before the click, because the confirmation message is raised during
    // it.
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(page.add_button(), Qt::LeftButton);
    // Guards the next line, since back() on an empty history is undefined.
    ASSERT_FALSE(window.hub->dialogs().history().empty());
    EXPECT_EQ(window.hub->dialogs().history().back().message,
              qtr(tr, "online.add.saved", {{"name", "Loopback quests"}}));
    // The table shows the stored id with a custom_ prefix: "Loopback quests" is stored as
    // loopback_quests and listed as custom_loopback_quests. It appears before any check has run,
    // with a dash for its status.
    const TableRow* pending = provider_row(*page.provider_table(), "custom_loopback_quests");
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(table_cell_text(*pending, "status"), "—");
    EXPECT_EQ(table_cell_text(*pending, "kind"), "custom");

    // Then starts the check.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    // The spy is already connected here. Its wait() succeeds only on a signal that arrives while
    // it is waiting, so this relies on the check ending after the click has returned.
    QTest::mouseClick(page.check_button(), Qt::LeftButton);
    ASSERT_TRUE(routed.wait(60000)) << "the online check did not finish";
    // The second argument of the signal tells whether the operation succeeded. If it did not, the
    // last log line is printed as the reason.
    ASSERT_TRUE(routed.first().at(1).toBool()) << window.hub->log_buffer().back();
    const auto& log = window.hub->log_buffer();
    EXPECT_NE(std::find(log.begin(), log.end(), "Online check started"), log.end());
    // rfind with position 0 is a prefix test, so at least one log line must begin with the
    // progress heading.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Online: ", 0) == 0; }));
    EXPECT_EQ(log.back(), "online: finished");
    EXPECT_TRUE(window.hub->settings().get(setting::last_online_update).has_value());
    ASSERT_TRUE(noted.has_value());
    // The four built-in providers plus the source added above.
    EXPECT_EQ((*noted)["dedup"]["perProvider"].size(), 5u);
    EXPECT_TRUE(fs::exists(world.paths.reports_dir / CANDIDATE_FILE));

    // The expected sentence is built from the summary of the saved results, so the test follows
    // the fixture's figures. The check that verified_new is above zero keeps it from passing on an
    // empty report.
    const OnlineSummary summary = online_summary(world.paths);
    EXPECT_EQ(page.summary_label()->text(),
              qtr(tr, "onl.summary", {{"stamp", summary.generated_at}, {"new", summary.new_unique},
                                      {"verified", summary.verified_new}, {"review", summary.needs_review_new},
                                      {"total", summary.occurrence_new_sum}}));
    EXPECT_GT(summary.verified_new, 0);
    // Looked up again instead of reusing pending, because the check has refilled the table and the
    // old row pointer may no longer be valid.
    const TableRow* custom = provider_row(*page.provider_table(), "custom_loopback_quests");
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(table_cell_text(*custom, "status"), "OK · custom");
    EXPECT_EQ(table_cell_text(*custom, "records"), "2");
    EXPECT_EQ(shown_rows(*page.provider_table()).size(), 5u);
    const std::size_t results = online_rows(world.paths).size();
    EXPECT_EQ(shown_rows(*page.result_table()).size(), results);
    EXPECT_EQ(page.count_label()->text(), qstr(tr.tr_count("count.records", static_cast<long long>(results))));

    // The player's own finds are in the results, and the detail line tells them.
    ASSERT_TRUE(select_row(*page.result_table(), [](const TableRow& r) { return table_cell_text(r, "qid") == "990001"; }));
    const QString detail = page.detail_label()->text();
    EXPECT_TRUE(detail.contains("qid: 990001")) << ustr(detail);
    EXPECT_TRUE(detail.contains("name: Loopback Demo Find")) << ustr(detail);
    // Only one source reports this quest, so it is held for review. Compare quest 900001 in the
    // fixture report, where two sources agree and the status code is NEW.
    EXPECT_TRUE(detail.contains("status: REVIEW")) << ustr(detail);
    EXPECT_TRUE(detail.contains("confidence: 1 source — needs review")) << ustr(detail);

    // The search narrows the results at every key.
    QTest::keyClicks(page.search_entry(), "Loopback");
    // Read straight after the typing, without waiting for a fill, so the filter has to be applied
    // as the keys arrive. Only the two finds from the custom file match.
    EXPECT_EQ(page.result_table()->filtered_rows().size(), 2u);
    page.search_entry()->clear();
    EXPECT_EQ(page.result_table()->filtered_rows().size(), results);

    // A built-in provider cannot be removed; the player's own can, after a yes.
    ASSERT_TRUE(select_row(*page.provider_table(),
                           [](const TableRow& r) { return table_cell_text(r, "provider") == "questiedb_zozezod"; }));
    EXPECT_FALSE(page.remove_button()->enabled());
    ASSERT_TRUE(select_row(*page.provider_table(),
                           [](const TableRow& r) { return table_cell_text(r, "provider") == "custom_loopback_quests"; }));
    ASSERT_TRUE(page.remove_button()->enabled());
    window.hub->dialogs().preset_answer(std::string("no"));
    QTest::mouseClick(page.remove_button(), Qt::LeftButton);
    // Shows that the question was really asked, so the source still being registered on the next
    // line is due to the "no" and not to a click that did nothing.
    EXPECT_EQ(window.hub->dialogs().history().back().message, "Remove source: custom_loopback_quests?");
    EXPECT_EQ(ProviderRegistry(world.paths.state_dir).custom_providers().size(), 1u);
    window.hub->dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(page.remove_button(), Qt::LeftButton);
    EXPECT_TRUE(ProviderRegistry(world.paths.state_dir).custom_providers().empty());
    // The row is still in the table, but its id has left the registry, so the button must go back
    // to disabled without a new selection.
    EXPECT_FALSE(page.remove_button()->enabled());
    // The last check still lists it; it is no longer marked as the player's own.
    EXPECT_EQ(table_cell_text(*provider_row(*page.provider_table(), "custom_loopback_quests"), "kind"), "builtin");
}

// With the network gone every provider fails: the page lists each with its
// error, the status bar says so in the failure colour, the header counts no
// usable source, and the run log's progress is in the window's language.
TEST(OnlinePage, AFailedCheckSaysSoOnThePageTheStatusBarAndTheHeader) {
    testing_qt::app();
    DemoWorld world;
    LoopbackProviders loopback(world);
    // Stopped only after the set-up, so origin() still yields an address but nothing answers
    // there. That is what produces the ConnectionError expected below.
    loopback.server->stop();
    // All languages share one world, so from the second turn on the page opens over the failed
    // report of the turn before. Only the hub and its window are new.
    for (const std::string& lang : testing_pages::languages()) {
        HubOptions options;
        options.services = program_services(world.paths);
        options.services.online_check = loopback.check(world.paths);
        Window window(world.paths, lang, std::move(options));
        const Translator& tr = window.hub->translator();
        OnlinePage& page = window.show<OnlinePage>("online");
        // Measured before the check so that the comparison further down can show that the long
        // failure text does not change the width of the search entry.
        const int search_width = page.search_entry()->width();
        QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
        QTest::mouseClick(page.check_button(), Qt::LeftButton);
        ASSERT_TRUE(routed.wait(60000)) << "the online check did not finish";

        const OrderedJson status = OrderedJson::parse(read_file(world.paths.reports_dir / STATUS_FILE));
        // No custom source is registered in this world, so the four are the built-in providers,
        // and the same total appears in the status bar and the header.
        EXPECT_EQ(status["failedProviders"], 4) << lang;
        EXPECT_EQ(window.hub->status()->op_label()->text(), qtr(tr, "onl.failed_status", {{"failed", 4}, {"total", 4}}));
        EXPECT_EQ(window.hub->status()->op_color(), color(ColorRole::bad)) << lang;
        EXPECT_EQ(window.hub->header()->health_label()->text(),
                  qtr(tr, "header.sources", {{"usable", 0}, {"total", 4}}));
        ASSERT_TRUE(page.failure_label()->isVisible()) << lang;
        const QString failures = page.failure_label()->text();
        for (const auto& provider : builtin_providers()) {
            const TableRow* row = provider_row(*page.provider_table(), provider.id);
            ASSERT_NE(row, nullptr) << provider.id;
            EXPECT_EQ(table_cell_text(*row, "status"), "FAILED") << provider.id;
            // Matches the provider's title and the error's type only. The message after the last
            // colon is left free, as its wording depends on the network layer.
            EXPECT_TRUE(failures.contains(qstr(provider.title + ": ConnectionError: "))) << ustr(failures);
        }
        EXPECT_EQ(page.search_entry()->width(), search_width) << lang;

        const auto& log = window.hub->log_buffer();
        // A progress line is translated in two steps: first its own text, then the log template
        // that takes that text as its "text" value. Both must be in the window's language to
        // match.
        for (const std::string& line : {tr.tr("op.online_started"),
                                        tr.tr("onl.p.line", {{"text", tr.tr("onl.p.baseline_loading")}})})
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
        // The closing line is joined from two translated parts and a full stop: 0 of 4 usable,
        // then the 4 failures.
        const std::string done = tr.tr("onl.p.done", {{"usable", 0}, {"total", 4}}) +
                                 tr.tr("onl.p.done_failed", {{"n", 4}}) + ".";
        EXPECT_NE(std::find(log.begin(), log.end(), tr.tr("onl.p.line", {{"text", done}})), log.end()) << lang;
        testing_pages::save_picture(*window.root, "online_failed_check_" + lang);
        // Compared with an empty list and not by its size, so a failure prints the captions that
        // were cut off.
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;
    }
}

// The fixture report in the demo workspace, with two sources of the
// player's own (one that the report lists, one it does not), and a quest
// cache comparison that counts three changed records.
void install_fixture_report(const DemoWorld& world) {
    // Must be in place before a window is opened, because the test reads the page without starting
    // a check.
    write_file_atomic(world.paths.reports_dir / CANDIDATE_FILE,
                      read_file(fs::path(HELMDECK_FIXTURES_DIR) / "online/candidate_report.json"));
    ProviderRegistry registry(world.paths.state_dir);
    // These become custom_mine and custom_later in the provider table. Both use the same address,
    // which is not fetched in this test.
    for (const char* id : {"mine", "later"})
        registry.add_custom_provider(id, OrderedJson{{"title", std::string("Demo ") + id},
                                                     {"parser", "generic_records"},
                                                     {"trusted", true},
                                                     {"urls", {{"data", "https://example.org/q.lua"}}}});
    // The two figures differ on purpose of telling them apart: the note on the changes page shows
    // 3, the length of changedQuests, and not the 5 of changedFields.
    write_file_atomic(world.paths.reports_dir / DIFF_FILE,
                      R"({"compared": [], "summary": {"changedFields": 5}, "changedQuests": [11, 12, 13]})");
}

TEST(OnlinePage, OverAFixtureReportInThreeLanguages) {
    testing_qt::app();
    DemoWorld world;
    install_fixture_report(world);
    for (const std::string& lang : testing_pages::languages()) {
        Window window(world.paths, lang);
        const Translator& tr = window.hub->translator();
        OnlinePage& page = window.show<OnlinePage>("online");
        const auto providers = shown_rows(*page.provider_table());
        ASSERT_EQ(providers.size(), 6u) << lang;  // five of the report, one stored source it does not list
        const TableRow* mine = provider_row(*page.provider_table(), "custom_mine");
        ASSERT_NE(mine, nullptr);
        // The leading code stays the same in each language and only the word after the dot is
        // translated.
        EXPECT_EQ(table_cell_text(*mine, "status"), "OK · " + tr.tr("online.src.custom"));
        EXPECT_EQ(table_cell_text(*mine, "kind"), tr.tr("online.src.custom"));
        EXPECT_EQ(table_cell_text(*mine, "sha"), "dddddddddd");
        const TableRow* later = provider_row(*page.provider_table(), "custom_later");
        ASSERT_NE(later, nullptr);
        // A source that is stored but absent from the report gets dashes for status and date and a
        // zero for records, and no failure.
        EXPECT_EQ(table_cell_text(*later, "status"), "—");
        EXPECT_EQ(table_cell_text(*later, "date"), "—");
        EXPECT_EQ(table_cell_text(*later, "records"), "0");
        // The provider that failed is listed as failed, and the page says why.
        const TableRow* failed = provider_row(*page.provider_table(), "zozezod_quest_markers");
        ASSERT_NE(failed, nullptr) << lang;
        EXPECT_EQ(table_cell_text(*failed, "status"), "FAILED");
        EXPECT_TRUE(page.failure_label()->isVisible()) << lang;
        EXPECT_TRUE(page.failure_label()->text().startsWith(qtr(tr, "onl.failed_head"))) << lang;
        EXPECT_EQ(table_cell_text(*provider_row(*page.provider_table(), "wowforever_builds"), "status"),
                  "UNSUPPORTED_FORMAT");
        // The 4 new quests divide into 1 verified and 3 for review. The total of 6 is the sum of
        // occurrences over the sources, so it can be larger than the number of new quests.
        EXPECT_EQ(page.summary_label()->text(),
                  qtr(tr, "onl.summary", {{"stamp", "2026-12-01T10:00:00.000000+00:00"}, {"new", 4}, {"verified", 1},
                                          {"review", 3}, {"total", 6}}));

        // Display copies in the active language, codes kept.
        const auto results = shown_rows(*page.result_table());
        const TableRow* agreed = nullptr;
        for (const TableRow* r : results)
            if (table_cell_text(*r, "qid") == "900001") agreed = r;
        ASSERT_NE(agreed, nullptr);
        EXPECT_EQ(table_cell_text(*agreed, "status"), tr.tr("onl.st.new"));
        EXPECT_EQ(table_cell_text(*agreed, "confidence"), tr.tr("onl.conf.agree", {{"n", 2}}));
        EXPECT_EQ(table_cell_text(*agreed, "statusCode"), "NEW");
        EXPECT_EQ(table_cell_text(*agreed, "sources"), "everythingquests, questiedb_zozezod");
        // Quest 7 has changes in more than one field, so the id alone could select its minLevel
        // row. The field name pins the row to the name change.
        ASSERT_TRUE(select_row(*page.result_table(), [](const TableRow& r) {
            return table_cell_text(r, "qid") == "7" && table_cell_text(r, "changeField") == "name";
        }));
        EXPECT_TRUE(page.detail_label()->text().contains(qstr("changeType: " + tr.tr("onl.ct.field", {{"field", "name"}}))));

        testing_pages::save_picture(*window.root, "online_fixture_report_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{}) << lang;

        // The Add database dialog in this language: a refusal shown, then cancelled.
        bool dialog_seen = false;
        page.set_dialog_hook([&](AddDatabaseDialog& dialog) {
            // Without this flag, a dialog that did not open would skip the expectations in this
            // hook unnoticed.
            dialog_seen = true;
            fill_and_save(dialog, "Unreviewed", "owner/name/data/quests.lua", 0, false);
            EXPECT_EQ(dialog.error_label()->text(), "ERR_TRUST");
            testing_pages::save_picture(dialog, "online_add_database_" + lang);
            EXPECT_EQ(testing_pages::clipped_captions(dialog), std::vector<std::string>{}) << lang;
            // The refusal left the dialog open, so the hook has to close it itself.
            QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
        });
        const std::size_t asked = window.hub->dialogs().history().size();
        QTest::mouseClick(page.add_button(), Qt::LeftButton);
        EXPECT_TRUE(dialog_seen);
        EXPECT_EQ(window.hub->dialogs().history().size(), asked);  // nothing registered, nothing told
        // Still just the two fixture sources. The next language depends on this, since it expects
        // six provider rows again.
        EXPECT_EQ(ProviderRegistry(world.paths.state_dir).custom_providers().size(), 2u);

        // The changes page: both changed fields of quest 7 from one provider,
        // the same change from a second one, and the name conflict.
        ConflictsPage& changes = window.show<ConflictsPage>("conflicts");
        const auto rows = shown_rows(*changes.table());
        // Each row is flattened to quest, field, baseline, candidate and source, so a single
        // comparison covers contents, order and count. "7 minLevel 8 9 EverythingQuests" reads as
        // quest 7 going from 8 to 9 according to that source.
        std::vector<std::string> seen;
        for (const TableRow* r : rows)
            seen.push_back(table_cell_text(*r, "qid") + " " + table_cell_text(*r, "field") + " " +
                           table_cell_text(*r, "baseline") + " " + table_cell_text(*r, "candidate") + " " +
                           table_cell_text(*r, "source"));
        EXPECT_EQ(seen, (std::vector<std::string>{
                            "7 name Demo Seven Demo Seven A QuestieDB Zozezod",
                            "7 minLevel 8 9 QuestieDB Zozezod",
                            "7 minLevel 8 9 EverythingQuests",
                            "900002 name — " + tr.tr("tb.name_conflict") + " " + tr.tr("tb.multi_src"),
                        }))
            << lang;
        EXPECT_EQ(changes.search()->count_label()->text(), qstr(tr.tr_count("count.records", 4)));
        // The first figure comes from the cache comparison file, the second is the number of rows
        // in this table.
        EXPECT_EQ(changes.note_label()->text(), qtr(tr, "tb.diff_line", {{"wdb", 3}, {"rows", 4}}));
        QTest::keyClicks(changes.search()->entry(), "EverythingQuests");
        // Of the four rows only one names this source. The conflict row shows the general wording
        // for several sources, so it does not match.
        EXPECT_EQ(changes.table()->filtered_rows().size(), 1u);
        // Restores all four rows before the picture is taken and the captions are measured.
        changes.search()->entry()->clear();
        testing_pages::save_picture(*window.root, "conflicts_fixture_report_" + lang);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(changes), std::vector<std::string>{}) << lang;
    }
}

// Nothing is installed in the demo world first, so the page has to take absent reports as zero
// counts and still fill in its note.
TEST(ConflictsPage, BeforeAnyCheckTheTableIsEmptyAndTheNoteCountsNothing) {
    testing_qt::app();
    DemoWorld world;
    Window window(world.paths, "en");
    ConflictsPage& page = window.show<ConflictsPage>("conflicts");
    EXPECT_TRUE(shown_rows(*page.table()).empty());
    EXPECT_EQ(page.search()->count_label()->text(), "0 records");
    EXPECT_EQ(page.note_label()->text(), qtr(window.hub->translator(), "tb.diff_line", {{"wdb", 0}, {"rows", 0}}));
}

}  // namespace
}  // namespace helmdeck
