// The review pages on the window thread, offscreen: a showing of the Review
// New Quests page over 5,000 staged candidates, 2,000 location proposals and
// 500 corrections, cold (every file parsed) and cached (the files
// unchanged), the filters applied on a key release in the search entry, and
// the WoW evidence inbox over 3,000 proposals. Prints figures; run by hand.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QLineEdit>

#include "helmdeck/corrections/correction_service.hpp"
#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/gui/pages/review/wo_evidence_page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/widgets/datatable/data_table.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/support/file_io.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace helmdeck;

// Times two pages against generated files in a temporary directory. BenchHost lends the pages a
// theme, a translator and dialogs, and drops their log lines. main() writes the candidates,
// summary, proposals and corrections before a page exists, then report() times one step at a time.
// The order carries meaning: the first showing is the cold one, the second repeats the same call
// over unchanged files, and the sync file is replaced only once the first page is deleted.
class BenchHost : public PageHost {
public:
    BenchHost()
        : theme_(std::filesystem::path(HELMDECK_SOURCE_DIR) / "assets/theme/original_addon_textures"),
          dialogs_(theme_, tr_) {}
    Theme& theme() override { return theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return dialogs_; }
    void log(const std::string&) override {}

private:
    // Members are built in declaration order and dialogs_ is constructed from theme_ and tr_, so
    // it has to come after both.
    Translator tr_;
    Theme theme_;
    Dialogs dialogs_;
};

// The qids start at 100000 like the candidates', so 2,000 proposals cover the first 2,000
// candidates. Every seventh proposal is a CONFLICT holding the same candidate twice; the others
// hold one.
LocationSyncResult proposals(int n) {
    LocationSyncResult sync;
    sync.generated_utc = "2026-05-01T00:00:00+00:00";
    for (int i = 0; i < n; ++i) {
        LocationProposal p;
        p.qid = 100000 + i;
        p.titles = {"Quest " + std::to_string(i)};
        p.pickup.status = i % 7 ? "PROPOSED" : "CONFLICT";
        LocationCandidate c;
        c.map_id = 1413;
        // x runs from 0.10 at i = 0 to 0.89 at i = 79 and starts over at i = 80, so it stays
        // between 0 and 1.
        c.x = 0.1 + (i % 80) / 100.0;
        c.y = 0.5;
        c.events = 1 + i % 5;
        c.sessions = 1;
        c.confidence = "LOW";
        c.builds = {"54321"};
        c.last_utc = "2026-05-01T10:20:30Z";
        c.npc = 3000 + i;
        c.npc_trusted = i % 3 == 0;
        p.pickup.candidates = {c};
        if (i % 7 == 0) p.pickup.candidates.push_back(c);
        sync.proposals[p.qid] = p;
    }
    return sync;
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Both figures count from the same t0: the first stops when step() returns, the second once the
// event loop has drained the fill. When the table is not filling after step(), the loop is skipped
// and the two come out nearly equal.
template <class F>
void report(const char* what, DataTable* table, F step) {
    const auto t0 = Clock::now();
    step();
    const double call = ms_since(t0);
    while (table->filling()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("%-44s call %8.1f ms   filled %8.1f ms\n", what, call, ms_since(t0));
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication picks its platform plugin while being constructed, so this has to come first. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto dir = std::filesystem::temp_directory_path() / "hk_bench_review";
    // The directory name is the same on each run, so files left by an interrupted run are cleared
    // before new ones are written.
    std::filesystem::remove_all(dir);
    const auto staging = dir / "staging";

    CandidateRun run;
    for (int i = 0; i < 5000; ++i) {
        CandidateRecord c;
        c.qid = 100000 + i;
        c.name = "Candidate quest " + std::to_string(i);
        c.providers = {"everythingquests", "questiedb"};
        c.reasons = {i % 2 ? "PICKUP_SINGLE_REFERENCE" : "MISSING_LEVEL_INFO"};
        c.questLevel = 1 + i % 60;
        c.alreadyRouted = i % 9 == 0;
        (i % 3 == 0 ? run.accepted : i % 3 == 1 ? run.review : run.blocked).push_back(c);
    }
    write_candidates(staging, run, {});
    // The counts agree with the i % 3 split above: over 0 to 4999, remainders 0 and 1 occur 1,667
    // times each and remainder 2 occurs 1,666 times.
    write_file_atomic(staging / SUMMARY_FILE, R"({"totalNewToBaseline": 5000, "accepted": 1667, "review": 1667,
                                                 "blocked": 1666, "totalScanned": 9000})");
    write_file_atomic(staging / SYNC_FILE_NAME, sync_file_text(proposals(2000)));
    auto store = std::make_shared<CorrectionStore>(dir / "state/quest_corrections.json");
    // Steps of three give qids 100000 to 101497, so each correction lands on an accepted candidate
    // that also has a proposal.
    for (int i = 0; i < 500; ++i) store->save_draft(QuestCorrection::blank(100000 + i * 3), "user");
    CorrectionService corrections(store);

    BenchHost host;
    ReviewServices services;
    services.staging = staging;
    services.corrections = [&corrections]() -> CorrectionService& { return corrections; };
    auto* page = make_page<ReviewQuestsPage>(nullptr, host, services);
    page->resize(1200, 800);
    page->show();
    QCoreApplication::processEvents();
    report("review showing, cold (5,000 / 2,000 / 500)", page->table(), [&] { page->on_show(); });
    report("review showing, files unchanged", page->table(), [&] { page->on_show(); });
    // The text is set outside the timed step. It is part of 111 candidate names: numbers 12, 120
    // to 129 and 1200 to 1299.
    page->search_entry()->setText("quest 12");
    report("review filter on a key release", page->table(), [&] { page->apply_filters(); });
    page->search_entry()->clear();
    report("review filter cleared", page->table(), [&] { page->apply_filters(); });
    // The page has no parent to delete it, and it must go before the services and host it was
    // given leave scope.
    delete page;

    write_file_atomic(staging / SYNC_FILE_NAME, sync_file_text(proposals(3000)));
    WoEvidenceServices inbox_services;
    inbox_services.staging = staging;
    auto* inbox = make_page<WoEvidencePage>(nullptr, host, inbox_services);
    inbox->resize(1200, 800);
    inbox->show();
    report("inbox showing, 3,000 proposals", inbox->table(), [&] { inbox->on_show(); });
    report("inbox showing, file unchanged", inbox->table(), [&] { inbox->on_show(); });
    delete inbox;
    std::filesystem::remove_all(dir);
    return 0;
}
