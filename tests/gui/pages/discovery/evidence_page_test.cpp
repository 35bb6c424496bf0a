// The Evidence page driven as a player would on the demo world: the empty
// state before any pass of this run (files of an earlier pass ignored), a
// pass started with "Prepare updates" (tooltips asked only of the test's
// fake service), its summary line, the decision choice, the search entry
// and the detail lines of a selected candidate; pictures in the three
// languages at the default and the minimum window size.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/discovery/pass/evidence_view.hpp"
#include "helmdeck/gui/pages/discovery/evidence_page.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helpers/bounded_wait.hpp"
#include "helpers/page_world.hpp"
#include "helpers/qt_app.hpp"

namespace helmdeck {
namespace {

using testing_pages::DemoWorld;
using testing_pages::Window;

bool wait_routed(QSignalSpy& routed, const std::string& name) {
    for (int waited = 0; waited < 120; ++waited) {
        for (const QList<QVariant>& signal : routed)
            if (signal.at(0).toString().toStdString() == name) {
                QCoreApplication::processEvents();
                return signal.at(1).toBool();
            }
        routed.wait(500);
    }
    return false;
}

void wait_filled(DataTable& table) {
    for (int i = 0; i < 400 && table.filling(); ++i) QTest::qWait(5);
}

// The demo world with 40 new quests in its providers' snapshots, and an
// earlier pass's files in its staging folder.
struct EvidenceWorld {
    DemoWorld world;
    std::vector<QuestId> asked;  // tooltips the passes asked for

    EvidenceWorld() {
        const auto gen = run_program("fixturegen", {"providers", world.paths.workspace.string(), "--repo",
                                                    world.paths.repo_root.string(), "--new", "40"});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        write_file_atomic(world.paths.staging_dir / "prepare_summary.json", "{\"totalNewToBaseline\": 99}");
    }

    // The program's services, the tooltip service played by a fake.
    HubOptions options() {
        HubOptions o;
        o.services = program_services(world.paths);
        o.services.prepare_candidates = [this, paths = world.paths](OperationRunner&, const PrepareRequest& request) {
            PrepareOptions p;
            p.fetch_tooltips = fetches_tooltips(request.trigger);
            p.coverage = request.coverage;
            p.tooltips.sleep = 0;
            p.tooltips.fetcher = [this](QuestId qid) {
                asked.push_back(qid);
                TooltipFetch got;
                got.payload = Json{{"name", "Demo tooltip"}, {"tooltip", "Requires level 10"}};
                return got;
            };
            return prepare_candidates(PrepareSources::of(paths), p);
        };
        return o;
    }
};

std::vector<std::string> column(const DataTable& table, const char* key) {
    std::vector<std::string> out;
    for (const TableRow& row : table.rows()) out.push_back(table_cell_text(row, key));
    return out;
}

TEST(EvidencePage, APassStartedFromThePageIsListedFilteredAndDetailed) {
    testing_qt::app();
    for (const std::string& lang : testing_pages::languages()) {
        EvidenceWorld w;
        Window window(w.world.paths, lang, w.options());
        const Translator& tr = window.hub->translator();
        EvidencePage& page = window.show<EvidencePage>("evidence");

        // Nothing of this run yet: the staged summary of an earlier one is not shown.
        EXPECT_EQ(ustr(page.summary_label()->text()), tr.tr("ev.empty")) << lang;
        EXPECT_TRUE(page.table()->rows().empty());
        EXPECT_EQ(ustr(page.count_label()->text()), tr.tr_count("count.records", 0));
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(*window.root, "evidence_empty_" + lang);

        QSignalSpy routed(window.hub, &HelmdeckApp::operation_routed);
        QTest::mouseClick(page.prepare_button(), Qt::LeftButton);
        ASSERT_TRUE(wait_routed(routed, "prepare")) << lang;
        wait_filled(*page.table());
        const PrepareResult* pass = window.hub->last_result_as<PrepareResult>("prepare");
        ASSERT_NE(pass, nullptr);
        const auto& run = pass->candidates;
        ASSERT_FALSE(run.review.empty());
        // A manual pass asked the (fake) tooltip service for every review quest.
        EXPECT_EQ(w.asked.size(), run.review.size());

        const std::string stats = tr.tr("ev.stats", {{"baseline", 4200},
                                                     {"shipped", pass->summary["shippedEndpoints"]},
                                                     {"new", 40},
                                                     {"acc", static_cast<long long>(run.accepted.size())},
                                                     {"rev", static_cast<long long>(run.review.size())},
                                                     {"blk", static_cast<long long>(run.blocked.size())},
                                                     {"staging", w.world.paths.staging_dir.string()}});
        EXPECT_EQ(ustr(without_wrap_points(page.summary_label()->text())), stats) << lang;
        const std::size_t total = run.accepted.size() + run.review.size() + run.blocked.size();
        EXPECT_EQ(page.table()->rows().size(), total);
        // Accepted first, then review, then blocked.
        const auto decisions = column(*page.table(), "decision");
        EXPECT_TRUE(std::is_sorted(decisions.begin(), decisions.end(), [](const std::string& a, const std::string& b) {
            const auto rank = [](const std::string& d) { return d == "ACCEPT" ? 0 : d == "REVIEW" ? 1 : 2; };
            return rank(a) < rank(b);
        }));

        // The player picks "REVIEW" in the choice.
        page.decision_choice()->setCurrentIndex(page.decision_choice()->findText("REVIEW"));
        wait_filled(*page.table());
        EXPECT_EQ(page.chosen_decision(), "REVIEW");
        EXPECT_EQ(column(*page.table(), "decision"), std::vector<std::string>(run.review.size(), "REVIEW"));
        EXPECT_EQ(ustr(page.count_label()->text()),
                  tr.tr_count("count.records", static_cast<long long>(run.review.size())));

        // A click on the first row shows its record.
        QTableView* view = page.table()->tree();
        view->selectRow(0);
        QCoreApplication::processEvents();
        const TableRow* selected = page.table()->selected_row();
        ASSERT_NE(selected, nullptr);
        const auto* candidate = std::any_cast<CandidateRecord>(&selected->data);
        ASSERT_NE(candidate, nullptr);
        EXPECT_EQ(candidate->decision, "REVIEW");
        const std::vector<std::string> lines = evidence_detail_lines(*candidate);
        std::string expected;
        for (const auto& line : lines) expected += (expected.empty() ? "" : "\n") + line;
        EXPECT_EQ(ustr(page.detail_label()->text()), expected);
        EXPECT_EQ(lines[0], "QID " + std::to_string(candidate->qid) + " — " + candidate->name.value_or("?"));
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang;
        testing_pages::save_picture(*window.root, "evidence_review_" + lang);

        // Away and back: the choice and the selection stay as the player left them.
        window.hub->show_page("home");
        window.hub->show_page("evidence");
        QCoreApplication::processEvents();
        EXPECT_EQ(page.chosen_decision(), "REVIEW");
        ASSERT_NE(page.table()->selected_row(), nullptr);
        EXPECT_EQ(ustr(page.detail_label()->text()), expected);

        // At the smallest window the captions still fit.
        window.root->resize(window.root->minimumSize());
        QCoreApplication::processEvents();
        EXPECT_EQ(testing_pages::clipped_captions(page), std::vector<std::string>{}) << lang << " at the minimum size";
        testing_pages::save_picture(*window.root, "evidence_review_min_" + lang);

        // The search entry narrows the chosen rows by the typed text.
        const std::string qid = std::to_string(run.review.back().qid);
        QTest::keyClicks(page.search_entry(), QString::fromStdString(qid));
        wait_filled(*page.table());
        ASSERT_EQ(page.table()->filtered_rows().size(), 1u) << lang;
        EXPECT_EQ(table_cell_text(*page.table()->filtered_rows()[0], "qid"), qid);
        // "All" again lists every row.
        page.search_entry()->clear();
        page.choose_decision("all");
        wait_filled(*page.table());
        EXPECT_EQ(page.table()->rows().size(), total);
        EXPECT_EQ(ustr(page.count_label()->text()), tr.tr_count("count.records", static_cast<long long>(total)));
    }
}

}  // namespace
}  // namespace helmdeck
