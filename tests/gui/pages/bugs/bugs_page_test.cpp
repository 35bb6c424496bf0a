// The Bug Collector page on the demo world, driven as a player would: the
// import of the demo saved variables through the hub (the same findings as
// hk-probe), marks and notes kept in the review state, a missing file, the
// pre-filled bug-report draft handed to the browser, and pictures in
// English, German and Czech with no caption cut off.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/gui/pages/bugs/bugs_page.hpp"
#include "helmdeck/gui/pages/frame/bug_report_dialog.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

// The demo account's saved variables. The path must match the page's own default, since the first
// test compares its parent with the folder the file dialog starts in.
std::filesystem::path evidence_file(const DemoWorld& world) {
    return world.game() / "_classic_beta_/WTF/Account/DEMOACCOUNT/SavedVariables/Wayloft.lua";
}

// Imports `file` through the page's button and waits for the hub's result.
void import_file(Window& window, BugsPage& page, const std::filesystem::path& file, QString* folder = nullptr) {
    // Stands in for the native file dialog, so the click below returns at once with the given
    // path. The start folder is stored only when the caller passed a place for it.
    page.set_file_picker([file, folder](QWidget*, const QString& title, const QString& start,
                                        const std::vector<FileType>& types) -> std::optional<QString> {
        EXPECT_EQ(title, "Wayloft SavedVariables");
        EXPECT_EQ(types.size(), 1u);
        if (folder) *folder = start;
        return QString::fromStdString(file.string());
    });
    // The spy has to exist before the click, or an early signal would be lost. The wait takes the
    // first routed operation whatever its name or outcome, so an import that fails also ends it;
    // callers check the result themselves.
    QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
    QTest::mouseClick(page.import_button(), Qt::LeftButton);
    // A failed assertion leaves this helper only, and the calling test runs on.
    ASSERT_TRUE(routed.wait(60000)) << "the import did not finish";
    QCoreApplication::processEvents();
}

// Selects the table row of the first finding of that kind; its finding.
BugFinding select_kind(BugsPage& page, const std::string& kind) {
    // Each row carries the index of its finding in page.findings(), stored as std::size_t. The
    // finding is looked up through that index and not through the row number, so the two lists
    // need not share an order.
    const auto& rows = page.table()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (table_cell_text(rows[i], "kind") != kind) continue;
        page.table()->tree()->selectRow(static_cast<int>(i));
        return page.findings().at(std::any_cast<std::size_t>(rows[i].data));
    }
    // The function returns a value, so it cannot use the ASSERT macros, which return nothing. It
    // records the failure and hands back an empty finding.
    ADD_FAILURE() << "no finding of kind " << kind;
    return {};
}

// The table fills while events are processed, so tests wait here after an import or a mark before
// they read or select rows.
bool wait_filled(DataTable& table) {
    return testing_qt::wait_for_events([&] { return !table.filling(); });
}

// The status texts in the table's row order, as shown, which may lag behind the review file.
std::vector<std::string> statuses(BugsPage& page) {
    std::vector<std::string> out;
    for (const TableRow& r : page.table()->rows()) out.push_back(table_cell_text(r, "status"));
    return out;
}

TEST(BugsPage, ImportsTheDemoSavedVariablesAndKeepsDecisions) {
    DemoWorld world;
    Window window(world.paths, "en");
    auto& page = window.show<BugsPage>("bugs");
    EXPECT_EQ(page.table()->rows().size(), 0u);
    EXPECT_TRUE(page.summary_label()->text().isEmpty());

    // Without a selection the marks say so.
    window.hub->dialogs().preset_answer(std::string("ok"));
    // The answer is prepared before the click because the message is asked and answered within it;
    // the history can be read on the next line.
    QTest::mouseClick(page.ack_button(), Qt::LeftButton);
    ASSERT_EQ(window.hub->dialogs().history().size(), 1u);
    EXPECT_EQ(window.hub->dialogs().history()[0].title, "Bug Collector");
    EXPECT_EQ(window.hub->dialogs().history()[0].message, "Select a row.");

    QString folder;
    import_file(window, page, evidence_file(world), &folder);
    EXPECT_EQ(folder.toStdString(), evidence_file(world).parent_path().string()) << "the dialog starts at the default file";
    ASSERT_TRUE(wait_filled(*page.table()));
    // The number of findings is taken from the page and not fixed, so the texts below are built
    // from n. At least five are needed.
    const std::size_t n = page.findings().size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(page.table()->rows().size(), n);
    EXPECT_EQ(page.summary_label()->text().toStdString(),
              "Records: 18 · findings: " + std::to_string(n) + " (REVIEW=" + std::to_string(n) +
                  ") · SV: " + evidence_file(world).string());
    // A fresh workspace holds no decisions yet, so each finding starts as NEW.
    EXPECT_EQ(statuses(page), std::vector<std::string>(n, "NEW"));
    const auto review = world.paths.hk_dir / "review";
    ASSERT_TRUE(std::filesystem::exists(review / "bug_findings.json"));
    EXPECT_NE(std::find(window.hub->log_buffer().begin(), window.hub->log_buffer().end(),
                        "Bug Collector: " + std::to_string(n) + " findings"),
              window.hub->log_buffer().end());

    // The window and hk-probe find the same.
    const auto probe = run_probe({"bugs", "collect", "--game", world.game().string(), "--workspace",
                                  world.paths.workspace.string(), "--repo", world.paths.repo_root.string()});
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    // The page's findings are dumped and parsed again so that both sides are plain Json values.
    // The order of the findings in the array still counts.
    OrderedJson shown = OrderedJson::array();
    for (const BugFinding& f : page.findings()) shown.push_back(finding_json(f));
    EXPECT_EQ(Json::parse(probe.out)["findings"], Json::parse(shown.dump()));

    // A note first, then a mark: the mark drops the note.
    const BugFinding conflict = select_kind(page, "PICKUP_COORD_CONFLICT");
    // The finding had no mark yet, so saving a note also sets its status to ACK.
    window.hub->dialogs().preset_answer(std::string("giver moved"));
    QTest::mouseClick(page.note_button(), Qt::LeftButton);
    Json state = Json::parse(read_file(review / "bug_review.json"));
    EXPECT_EQ(state["items"][item_key(conflict)]["status"], "ACK");
    EXPECT_EQ(state["items"][item_key(conflict)]["note"], "giver moved");
    EXPECT_EQ(statuses(page)[0], "NEW") << "a note does not redraw the table";
    select_kind(page, "PICKUP_COORD_CONFLICT");
    QTest::mouseClick(page.reject_button(), Qt::LeftButton);
    // Unlike a note, a mark redraws the table, so the fill must end before rows are selected
    // again.
    ASSERT_TRUE(wait_filled(*page.table()));
    state = Json::parse(read_file(review / "bug_review.json"));
    EXPECT_EQ(state["items"][item_key(conflict)]["status"], "REJECTED");
    EXPECT_EQ(state["items"][item_key(conflict)]["note"], "");
    // A note after the mark keeps the mark.
    select_kind(page, "PICKUP_COORD_CONFLICT");
    window.hub->dialogs().preset_answer(std::string("checked in game"));
    QTest::mouseClick(page.note_button(), Qt::LeftButton);
    state = Json::parse(read_file(review / "bug_review.json"));
    EXPECT_EQ(state["items"][item_key(conflict)]["status"], "REJECTED");
    EXPECT_EQ(state["items"][item_key(conflict)]["note"], "checked in game");
    // A cancelled note changes nothing.
    window.hub->dialogs().preset_answer(std::nullopt);
    // An empty answer stands for a cancelled prompt. The whole file is compared with the last
    // state, so a change to another entry would show too.
    QTest::mouseClick(page.note_button(), Qt::LeftButton);
    EXPECT_EQ(Json::parse(read_file(review / "bug_review.json")), state);
    std::vector<std::string> shown_status = statuses(page);
    // One REJECTED row in the table shows that the decision is tied to a single finding's key and
    // does not spread to others.
    EXPECT_EQ(std::count(shown_status.begin(), shown_status.end(), "REJECTED"), 1);

    // A missing file shows its error and keeps the findings.
    import_file(window, page, world.dir / "nowhere/Wayloft.lua");
    // The failed import replaces the summary with its error, while the rows of the earlier import
    // stay.
    EXPECT_EQ(page.summary_label()->text().toStdString(),
              "SavedVariables not found: " + (world.dir / "nowhere/Wayloft.lua").string());
    EXPECT_EQ(page.table()->rows().size(), n);

    // A new window shows nothing until it imports, and the decision applies again.
    Window again(world.paths, "en");
    auto& fresh = again.show<BugsPage>("bugs");
    EXPECT_EQ(fresh.table()->rows().size(), 0u);
    // This window shares nothing but the workspace with the first, so the REJECTED status below
    // has to come from the saved review file.
    import_file(again, fresh, evidence_file(world));
    ASSERT_TRUE(wait_filled(*fresh.table()));
    shown_status = statuses(fresh);
    EXPECT_EQ(std::count(shown_status.begin(), shown_status.end(), "REJECTED"), 1);
}

TEST(BugsPage, ReportsASelectedFindingAsAPrefilledDraft) {
    DemoWorld world;
    Window window(world.paths, "en");
    auto& page = window.show<BugsPage>("bugs");
    std::vector<std::string> opened;
    bool browser_works = true;
    // The address is recorded before the result is returned, so a failed attempt is counted as
    // well. Both variables are captured by reference, which lets the test switch the browser on
    // and off later.
    page.set_url_opener([&](const std::string& url) {
        opened.push_back(url);
        return browser_works;
    });
    import_file(window, page, evidence_file(world));
    ASSERT_TRUE(wait_filled(*page.table()));

    const BugFinding unknown = select_kind(page, "QID_NOT_IN_CANONICAL_DB");
    QTest::mouseClick(page.report_button(), Qt::LeftButton);
    BugReportDialog* dialog = page.report_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->category_box()->currentText(), "Wrong quest / NPC");
    // Checked first because the next line and the expected fields dereference the title.
    ASSERT_TRUE(unknown.title.has_value());
    EXPECT_EQ(dialog->entry("quest")->text().toStdString(), std::to_string(unknown.qid) + " — " + *unknown.title);
    EXPECT_TRUE(testing_pages::clipped_captions(*dialog).empty());

    // Too short: a warning, the dialog stays open.
    dialog->description_box()->setPlainText("  too short ");
    // The text is 12 characters long but 9 without its outer spaces, so the limit of 10 applies to
    // the trimmed text.
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    EXPECT_EQ(window.hub->dialogs().history().back().message, "Describe the problem in at least 10 characters.");
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(page.report_dialog());

    // Declined, then the browser fails, then it opens: only the tracker's address.
    dialog->description_box()->setPlainText("The quest giver stands in another zone.");
    window.hub->dialogs().preset_answer(std::string("no"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    browser_works = false;
    // Two answers are queued in the order they are used: yes to opening the browser, then ok to
    // the message that it failed.
    window.hub->dialogs().preset_answer(std::string("yes"));
    window.hub->dialogs().preset_answer(std::string("ok"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    EXPECT_EQ(window.hub->dialogs().history().back().message, "Could not open GitHub in your browser.");
    ASSERT_TRUE(page.report_dialog()) << "the dialog stays open with its contents";
    browser_works = true;
    window.hub->dialogs().preset_answer(std::string("yes"));
    QTest::mouseClick(dialog->open_button(), Qt::LeftButton);
    // The failed attempt and the successful one; the declined one never reached the opener.
    ASSERT_EQ(opened.size(), 2u);
    BugReportFields expected;
    expected["category"] = "Wrong quest / NPC";
    expected["quest"] = std::to_string(unknown.qid) + " — " + *unknown.title;
    expected["description"] = "The quest giver stands in another zone.";
    EXPECT_EQ(opened.back(), issue_url(expected));
    // rfind with position 0 can match at the start only, so this is a prefix test.
    EXPECT_EQ(opened.back().rfind(std::string(ISSUE_TRACKER_NEW_ISSUE_URL) + "?title=", 0), 0u);
    // The dialog goes away while events are processed. The pointer taken above must not be used
    // after this, so the checks below ask the page again.
    QCoreApplication::processEvents();
    EXPECT_FALSE(page.report_dialog()) << "the dialog closed";

    // Without a selection the draft opens empty.
    page.table()->tree()->clearSelection();
    QTest::mouseClick(page.report_button(), Qt::LeftButton);
    ASSERT_TRUE(page.report_dialog());
    // Without a finding the category falls back from the quest one to the program's own.
    EXPECT_EQ(page.report_dialog()->category_box()->currentText(), "Helmdeck bug");
    EXPECT_TRUE(page.report_dialog()->entry("quest")->text().isEmpty());
    page.report_dialog()->close();
}

TEST(BugsPage, PicturesWithFindingsInEveryLanguage) {
    DemoWorld world;
    for (const std::string& language : testing_pages::languages()) {
        SCOPED_TRACE(language);
        Window window(world.paths, language);
        auto& page = window.show<BugsPage>("bugs");
        import_file(window, page, evidence_file(world));
        ASSERT_TRUE(wait_filled(*page.table()));
        EXPECT_FALSE(page.table()->rows().empty());
        // A counted detail takes its language's form ("1 observation"), the
        // stored finding keeping its own text.
        int counted = 0;
        for (const TableRow& r : page.table()->rows()) {
            const BugFinding& f = page.findings().at(std::any_cast<std::size_t>(r.data));
            // Only these kinds carry a counted detail; the others are skipped.
            if (f.kind.rfind("NO_SHIPPED_", 0) != 0) continue;
            ++counted;
            // stoll reads the leading digits and stops at the space, which gives the count back
            // from the stored text.
            const long long n = std::stoll(f.detail);
            // The stored text keeps the plural even for one, as in "1 observations", while the
            // English cell for the same finding reads "1 observation".
            EXPECT_EQ(f.detail, std::to_string(n) + " observations, no shipped endpoint");
            const std::string cell = table_cell_text(r, "detail");
            EXPECT_EQ(cell, window.hub->translator().tr_count("bc.d.no_shipped", n));
            if (language == "en")
                EXPECT_EQ(cell, std::to_string(n) + (n == 1 ? " observation" : " observations") + ", no shipped endpoint");
            else
                EXPECT_EQ(cell.find("observation"), std::string::npos) << cell;
        }
        // Guards against a loop that skipped each row and so checked nothing.
        EXPECT_GT(counted, 0);
        EXPECT_EQ(testing_pages::clipped_captions_at_both_sizes(page), std::vector<std::string>{});
        testing_pages::save_picture(*window.root, "bugs_page_" + language);
        QTest::mouseClick(page.report_button(), Qt::LeftButton);
        ASSERT_TRUE(page.report_dialog());
        EXPECT_EQ(testing_pages::clipped_captions(*page.report_dialog()), std::vector<std::string>{});
        testing_pages::save_picture(*page.report_dialog(), "bug_report_dialog_" + language);
        // Closed before the window of this language is destroyed and the next one is built.
        page.report_dialog()->close();
    }
}

}  // namespace
}  // namespace helmdeck
