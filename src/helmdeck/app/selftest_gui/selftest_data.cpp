// The data steps of the page-building self-check: whether the review page
// shows the staged candidates, and the location sync, field verification
// and playable export, each started through the hub as the pages start
// them, its result taken from the operation and from what it wrote.

#include <QObject>

#include "helmdeck/app/selftest_gui/selftest_samples.hpp"
#include "helmdeck/app/selftest_gui/selftest_steps.hpp"
#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/gui/pages/review/review_quests_page.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/value_text.hpp"
#include "helmdeck/frame/operation_descriptor.hpp"
#include "helmdeck/verification/verification_report.hpp"
#include "helmdeck/verification/verify_operation.hpp"

namespace helmdeck {
namespace {

// Starts an operation through the hub's one door and takes its result
// instead of its pages; throws when it cannot start, fails or does not end in time.
OpResult run_operation(SelftestRun& run, const std::string& name, const OperationArgs& args) {
    // Work left over from an earlier step is waited for first, so it is not in the way of this
    // start.
    settle_after_work(run.hub, SCENARIO_WAIT);
    QObject receiver;
    std::optional<OpResult> got;
    // Registered before the start, so that a result delivered early is not missed. The callback
    // writes into the local variable got, which stays empty until a result arrives; that is how
    // the wait below tells a timeout from a failed operation.
    run.hub.receive_results(name, &receiver, [&got](const OpResult& result) { got = result; });
    if (!run.hub.start(name, args)) throw HelmdeckError("the operation " + name + " did not start");
    if (!settle_until([&] { return got.has_value(); }, SCENARIO_WAIT))
        throw HelmdeckError("the operation " + name + " did not finish in time");
    // A result that arrived can still be a failure. Its own error text is preferred, and the
    // general sentence is used only when it carries none.
    if (!got->ok) throw HelmdeckError(got->error.value_or("the operation " + name + " failed"));
    return *got;
}

// The error_code overload makes a missing or unreachable file answer false instead of throwing.
bool staged(const SelftestRun& run, const char* name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(run.hub.paths().staging_dir / name, ec);
}

// Null when the page is not built or is of another type; callers then go on without its rows.
ReviewQuestsPage* review_page(SelftestRun& run) {
    return dynamic_cast<ReviewQuestsPage*>(run.hub.built_page("newquests"));
}

// A copy of a file taken aside now and put back (or removed again, when
// there was none) whatever happens after.
class FileSetAside {
public:
    explicit FileSetAside(std::filesystem::path file) : file_(std::move(file)) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file_, ec)) original_ = read_file(file_);
    }
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // step, hence the catch-all. An empty original_ means there was no file at the start, so
    // whatever the step created is removed.
    ~FileSetAside() {
        try {
            std::error_code ec;
            if (original_) write_file_atomic(file_, *original_);
            else std::filesystem::remove(file_, ec);
        } catch (...) {
            // The sync file stays as the scenario left it; the run has reported.
        }
    }
    // Not copyable, since two keepers of one file would each put it back, the later one possibly
    // over newer content.
    FileSetAside(const FileSetAside&) = delete;
    FileSetAside& operator=(const FileSetAside&) = delete;

private:
    std::filesystem::path file_;
    std::optional<std::string> original_;
};

// The pointer leads into the block's own vector, so it is good only while the operation result
// that holds the block lives.
const LocationCandidate* first(const RoleBlock& block) {
    return block.candidates.empty() ? nullptr : &block.candidates.front();
}

std::string percent_text(const Json& value) { return value_text(value); }

}  // namespace

// Compares what the staged summary claims with what the review page shows. It fails only on a full
// contradiction: a claim of 12 new quests with 0 rows fails, while 12 claimed and 3 shown passes.
// An exception, such as from a summary that does not parse, is logged without failing the run.
void selftest_hydrate(SelftestRun& run) {
    try {
        const bool candidates = staged(run, CANDIDATES_FILE);
        long long rows = 0;
        // With no page built, rows stays 0 and counts as a page that shows nothing.
        if (ReviewQuestsPage* page = review_page(run)) rows = static_cast<long long>(page->_load_rows().size());
        run.log.line(std::string("HYDRATE candidates_file=") + yes_no(candidates) + " rows=" + std::to_string(rows));
        if (staged(run, SUMMARY_FILE) && rows == 0) {
            const Json summary = Json::parse(read_file(run.hub.paths().staging_dir / SUMMARY_FILE));
            // A summary that is not an object, or lacks the key, claims 0 and so cannot fail the
            // check.
            const Json claimed = summary.is_object() ? summary.value("totalNewToBaseline", Json(0)) : Json(0);
            // The summary claims quests new to the baseline that the page does not show.
            if (claimed.is_number() && claimed.get<double>() > 0) run.log.fail("hydrate");
        }
    } catch (const std::exception& e) {
        run.log.line(std::string("HYDRATE: check error ") + e.what());
    }
}

void selftest_sync(SelftestRun& run) {
    SelftestTrace trace;
    const std::filesystem::path staging = run.hub.paths().staging_dir;
    // Declared outside the guarded lambda, so the earlier sync file comes back only after every
    // check below has read the one this run wrote, and also when a check throws.
    const FileSetAside keep(staging / SYNC_FILE_NAME);
    run.log.guard(
        "SYNC", "sync",
        [&] {
            trace.reached("write the sample saved variables");
            const std::filesystem::path sv = staging / "selftest_sv" / "Wayloft.lua";
            std::filesystem::create_directories(sv.parent_path());
            write_file_atomic(sv, selftest_samples::SAVED_VARIABLES);
            trace.reached("run the location sync");
            const OpResult result = run_operation(run, "locations", OperationArgs::of_file(sv));
            const auto* synced = result.value_as<LocationSyncResult>();
            if (!synced) throw HelmdeckError("the location sync gave no result");
            // The operation can end well and still carry an error inside its result, so this is
            // tested apart from the check in run_operation.
            if (synced->error) throw HelmdeckError("the location sync reported " + *synced->error);
            trace.reached("check the proposals");
            // These iterators point into the proposals held by result, which therefore has to stay
            // alive until the log line is written.
            const auto q1 = synced->proposals.find(999001);
            const auto q2 = synced->proposals.find(999002);
            const bool proposals = q1 != synced->proposals.end() && q1->second.pickup.status == "PROPOSED" &&
                                   q1->second.turnin.status == "PROPOSED";
            // Stays false unless both sample quests came back. Quest 999001 must name npc 3429,
            // trusted, at pickup and 3387 at turn-in. Quest 999002 must have a turn-in with no npc
            // and no trust, keeping 99999 as its sole observed target. Only the first candidate of
            // a block is looked at.
            bool trust = false;
            if (q1 != synced->proposals.end() && q2 != synced->proposals.end()) {
                const LocationCandidate* pickup = first(q1->second.pickup);
                const LocationCandidate* turnin = first(q1->second.turnin);
                const LocationCandidate* legacy = first(q2->second.turnin);
                trust = pickup && pickup->npc == 3429 && pickup->npc_trusted && turnin && turnin->npc == 3387 &&
                        legacy && !legacy->npc && !legacy->npc_trusted &&
                        legacy->observed_targets == std::vector<std::int64_t>{99999};
            }
            const bool persisted = staged(run, SYNC_FILE_NAME);
            std::string row_wow = "n/a";
            settle();
            // The row's text is reported for the reader of the log and does not decide the
            // outcome; "n/a" means no page or no row for 999001.
            if (ReviewQuestsPage* page = review_page(run))
                for (const ReviewRow& row : page->_load_rows())
                    if (row.qid == 999001) row_wow = row.wow;
            // Gives NONE for a quest without proposals, so the log line can be built without
            // dereferencing the end iterator.
            const auto status = [&](bool pickup) {
                if (q1 == synced->proposals.end()) return std::string("NONE");
                return pickup ? q1->second.pickup.status : q1->second.turnin.status;
            };
            run.log.line(std::string("SYNC: proposals=") + (proposals ? "ok" : "MISSING") +
                         " persisted=" + yes_no(persisted) + " pickup=" + status(true) + " turnin=" + status(false) +
                         " trust=" + (trust ? "ok" : "FAIL") + " row_wow=" + row_wow);
            if (!proposals || !persisted || !trust) run.log.fail("sync");
        },
        &trace);
}

// Takes the scores from the returned report but judges the pass by coverage_99.json, so a run that
// computes well and writes an incomplete file still fails.
void selftest_verify99(SelftestRun& run) {
    SelftestTrace trace;
    run.log.guard(
        "VERIFY99", "verify99",
        [&] {
            trace.reached("run the verification pass");
            const OpResult result = run_operation(run, "verify99", OperationArgs::of_item("cache"));
            const auto* verified = result.value_as<verification::Verify99Result>();
            if (!verified || !verified->report) throw HelmdeckError("the verification pass gave no report");
            const verification::VerificationReport& report = *verified->report;
            trace.reached("read coverage_99.json");
            const std::filesystem::path file = run.hub.paths().staging_dir / "coverage_99.json";
            std::error_code ec;
            bool gates = false;
            const bool persisted = std::filesystem::is_regular_file(file, ec);
            if (persisted) {
                const Json doc = Json::parse(read_file(file));
                // Points into doc and is null when there is no "gates" entry; the next line sets
                // gates from it, so the loop never follows a null pointer.
                const Json* all = doc.is_object() && doc.contains("gates") ? &doc["gates"] : nullptr;
                gates = all && all->is_object();
                // One gap is enough to fail. A gate that is absent or not an object ends the loop
                // at once. A gate lacking, say, "percent" sets gates to false, which makes the
                // next round find no gate and stop there.
                for (const char* name : verification::GATE_NAMES) {
                    const Json* gate = gates && all->contains(name) ? &(*all)[name] : nullptr;
                    if (!gate || !gate->is_object()) {
                        gates = false;
                        break;
                    }
                    for (const char* key : {"status", "percent", "verified", "denominator"})
                        if (!gate->contains(key)) gates = false;
                }
            }
            // May be null when the report has no such gate; the log then shows 0. Like the file
            // count below, it is only reported.
            const verification::GateScore* nav = report.gate("navigable");
            std::size_t qfiles = 0;
            for (const auto& [provider, entry] : report.sources)
                if (provider == "questiedb") qfiles = entry.files.size();
            run.log.line(
                "VERIFY99: status=" + report.status + " eligible=" + std::to_string(report.buckets.eligible.size()) +
                " nav=" + percent_text(Json(nav ? nav->percent : 0.0)) + "% gates=" + (gates ? "ok" : "MISSING") +
                " qfiles=" + std::to_string(qfiles) + " persisted=" + yes_no(persisted));
            if (!gates || !persisted) run.log.fail("verify99");
        },
        &trace);
}

// Checks the export's returned document waypoint by waypoint, then that both of its files were
// staged. The percentages in the log line are information only and have no threshold here.
void selftest_playable(SelftestRun& run) {
    SelftestTrace trace;
    run.log.guard(
        "PLAYABLE", "playable",
        [&] {
            trace.reached("build the playable export");
            const OpResult result = run_operation(run, "playable_export", {});
            const std::optional<Json> doc = json_value(result.value);
            if (!doc || !doc->is_object()) throw HelmdeckError("the playable export gave no document");
            trace.reached("check the waypoints");
            static const std::set<std::string> known = {"CLIENT_CONFIRMED", "CROSS_FAMILY_CORROBORATED",
                                                        "SOURCE_REFERENCE", "MISSING", "CONFLICT"};
            // Kept in a named variable because items() refers to it throughout the loop. A
            // document without "quests" gives an empty object, which fails at the end.
            const Json quests = doc->value("quests", Json::object());
            long long bad = 0;
            for (const auto& [qid, entry] : quests.items()) {
                const Json waypoints = entry.is_object() ? entry.value("waypoints", Json::array()) : Json::array();
                for (const Json& w : waypoints) {
                    const Json confidence = w.value("confidence", Json());
                    // A confidence that is missing, not a string or outside the known set counts
                    // as bad. The position is judged separately, so one waypoint can add 2 to the
                    // count.
                    if (!confidence.is_string() || !known.count(confidence.get<std::string>())) ++bad;
                    const Json x = w.value("x", Json()), y = w.value("y", Json());
                    // A waypoint without x is accepted as having no position, and its y is not
                    // looked at.
                    if (x.is_null()) continue;
                    const auto outside = [](const Json& v) {
                        return !v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0;
                    };
                    // Both bounds are inclusive, so 0.0 and 1.0 pass. With x 0.42 and y 1.3 the
                    // waypoint adds 1; with x 0.42 and no y it does too, since null is not a
                    // number.
                    if (outside(x) || outside(y)) ++bad;
                }
            }
            const Json stats = doc->value("stats", Json::object());
            const Json sha = doc->value("contentSha256", Json());
            // A checksum that is absent or not a string becomes empty text, which fails the step
            // below. Its content is not recomputed; the log shows just the first 12 characters.
            const std::string sha_text = sha.is_string() ? sha.get<std::string>() : std::string();
            const bool persisted = staged(run, "playable_db.json");
            const bool report = staged(run, "playable_db_report.json");
            run.log.line("PLAYABLE: quests=" + std::to_string(quests.size()) +
                         " usable=" + percent_text(stats.value("usablePercent", Json(0))) +
                         "% verified=" + percent_text(stats.value("verifiedPercent", Json(0))) +
                         "% conf=" + stats.value("waypointConfidence", Json::object()).dump() +
                         " bad=" + std::to_string(bad) + " sha=" + sha_text.substr(0, 12) +
                         " persisted=" + yes_no(persisted) + " report=" + yes_no(report));
            if (quests.empty() || !persisted || !report || sha_text.empty() || bad > 0) run.log.fail("playable");
        },
        &trace);
}

}  // namespace helmdeck
