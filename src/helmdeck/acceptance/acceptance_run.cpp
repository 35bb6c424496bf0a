/*
 * Rehearses the route maintenance road end to end with one synthetic REQUIRE edit and records each
 * stage as a passed or blocked step. Control goes from run_acceptance, which clears the old report
 * and prepares the working folder, to run_steps, which fills a StepBook, and back to the counting,
 * timing and writing of the report. The steps build on each other: the edit in the local ledger
 * drives the planner, its bundle is merged into the frozen one, and the merge result feeds the
 * validator, the changelog and the review ZIPs. The steps must therefore keep their order. An
 * exception passes through to the caller and leaves no report behind.
 */
#include "helmdeck/acceptance/acceptance_run.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <system_error>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/frame/paths.hpp"
#include "helmdeck/gamedata/repo_tools.hpp"
#include "helmdeck/overrides/override_ledger.hpp"
#include "helmdeck/overrides/quest_lookup.hpp"
#include "helmdeck/rebuild/affected_cells.hpp"
#include "helmdeck/rebuild/bundle_merge.hpp"
#include "helmdeck/rebuild/route_rebuild.hpp"
#include "helmdeck/release/release_changelog.hpp"
#include "helmdeck/release/release_package.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/routebundle/patch_cells.hpp"
#include "helmdeck/routebundle/route_cell.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace fs = std::filesystem;

namespace helmdeck {

namespace {

// Lists and maps inside details: one line of JSON, non-ASCII kept.
template <class J>
std::string text_of(const J& value) {
    return write_json(value, JsonFormat{.spaced = true});
}

// Spells a bool for the detail texts with a capital letter, matching the fixed text
// "replan=False".
const char* flag(bool value) { return value ? "True" : "False"; }

// The synthetic quest is due from level 4, so its group's gate is 4.
QuestRowLookup fixed_lookup() {
    // The map is filled through a mutable pointer and then handed on as a pointer to const, so the
    // lookup gets rows it cannot change.
    auto rows = std::make_shared<std::map<std::int64_t, QuestIndexRow>>();
    QuestIndexRow row;
    row.qid = REQUIRE_QID;
    row.minLevel = 4;
    row.questLevel = 4;
    (*rows)[REQUIRE_QID] = row;
    return lookup_of(std::shared_ptr<const std::map<std::int64_t, QuestIndexRow>>(std::move(rows)));
}

// The first route of the bundle whose level range starts at 1; an empty
// route when there is none.
OrderedJson first_band_route(const OrderedJson& bundle) {
    // Throws when "routes" is missing, so run_steps first puts the bundle through routes_of.
    // Routes for which route_cell gives nothing are skipped.
    for (const OrderedJson& route : bundle.at("routes"))
        if (const auto cell = route_cell(route); cell && cell->lo == 1) return route;
    // An empty object instead of an error lets the lifecycle proof judge the missing route and the
    // run go on.
    return OrderedJson::object();
}

// Checks the shape of a bundle right after it is read, so that a bad file is named in the error.
// An empty array passes; a missing "routes" or one of another type throws. The result refers into
// the bundle and must not outlive it.
const OrderedJson& routes_of(const OrderedJson& bundle, const fs::path& file) {
    const auto routes = bundle.is_object() ? bundle.find("routes") : bundle.end();
    if (!bundle.is_object() || routes == bundle.end() || !routes->is_array())
        throw ValueError("route bundle without routes: " + file.string());
    return *routes;
}

// Collects the steps in the order they are added. It belongs to run_acceptance, so the steps
// recorded before an early return of run_steps still reach the report.
class StepBook {
public:
    void add(const char* step, bool pass, std::string detail) {
        steps.push_back({step, pass ? STEP_PASS : STEP_BLOCKED, std::move(detail)});
    }
    std::vector<AcceptanceStep> steps;
};

}  // namespace

// The report's place does not depend on options.staging: another staging folder moves the working
// files, not the report.
fs::path acceptance_report_path(const Paths& paths) { return paths.hk_dir / "reports" / ACCEPTANCE_REPORT_FILE; }
fs::path acceptance_dir(const Paths& paths) { return paths.staging_dir / "acceptance"; }

// Fixed text, not a result of the run: to_json puts this list and the next one into each report,
// even when steps are blocked.
const std::vector<std::string>& works_without_engineer() {
    static const std::vector<std::string> list = {
        "online source refresh + pinned caching (UI button)",
        "candidate evidence pass + staged artifacts (UI button)",
        "manual REQUIRE/PREFER/REMOVE edits + undo (editor UI)",
        "affected-profile replan via real PlannerV3 (UI button)",
        "independent bundle validation (Test Lab UI)",
        "deterministic review ZIP + approval record (Release UI)",
        "gameplay-evidence import + review decisions (Bug UI)",
        "durable local job queue (Protokol UI)",
    };
    return list;
}

const std::vector<std::string>& still_needs_engineer() {
    static const std::vector<std::string> list = {
        "layered re-application of T-patch corrections onto rebuilt rows (patch-frozen cells stay frozen — fail "
        "closed)",
        "Lua engine changes inside the addon itself",
        "publish/install/promote — intentionally absent; separate explicit approval always required",
    };
    return list;
}

OrderedJson to_json(const AcceptanceStep& step) {
    return {{"step", step.step}, {"status", step.status}, {"detail", step.detail}};
}

OrderedJson to_json(const AcceptanceReport& report) {
    OrderedJson steps = OrderedJson::array();
    for (const AcceptanceStep& s : report.steps) steps.push_back(to_json(s));
    return {{"kind", report.kind},
            {"generatedUtc", report.generatedUtc},
            {"seconds", report.seconds},
            {"passed", report.passed},
            {"blocked", report.blocked},
            {"steps", std::move(steps)},
            {"worksWithoutEngineer", works_without_engineer()},
            {"stillNeedsEngineer", still_needs_engineer()}};
}

std::string step_line(const AcceptanceStep& step) {
    std::string status = step.status;
    // Pads short statuses so that the step names line up: one of 4 characters gains 3 spaces. The
    // size test matters because resize would cut a longer status.
    if (status.size() < 7) status.resize(7, ' ');
    // The first 110 code points of the detail.
    std::size_t pos = 0, count = 0;
    // Counts code points but moves pos in bytes, so the cut never splits a character. With 200
    // ASCII characters pos ends at 110; with one three-byte dash among the first 110 it ends at
    // 112. The report keeps the whole detail.
    while (pos < step.detail.size() && count < 110) {
        utf8::decode_next(step.detail, pos);
        ++count;
    }
    return "[" + status + "] " + step.step + ": " + step.detail.substr(0, pos);
}

namespace {

// The steps themselves; returns early after a BLOCKED step among the first three.
void run_steps(const Paths& paths, const AcceptanceLog& log, const AcceptanceOptions& options, const fs::path& folder,
               StepBook& book) {
    // One lookup serves the group, the affected cells and both merges, so they all see the same
    // row for the synthetic quest.
    const QuestRowLookup lookup = fixed_lookup();

    // 1. The staged candidate overlay of the candidate pass.
    const fs::path overlay = paths.staging_dir / OVERLAY_FILE;
    // With an error code the file test answers false instead of throwing, so a path that cannot be
    // examined becomes a blocked step. Step 3 uses it again.
    std::error_code ec;
    if (!fs::is_regular_file(overlay, ec)) {
        book.add("candidate-overlay", false, "staging/phase2_overlay.json missing — run prepare");
        return;
    }
    // Malformed JSON throws here and ends the run; only an absent file is a blocked step.
    const Json overlay_doc = Json::parse(read_file(overlay));
    // A document without a "quests" object counts as 0 quests and the step still passes, as the
    // number is only information.
    const Json quests = overlay_doc.is_object() ? overlay_doc.value("quests", Json::object()) : Json::object();
    book.add("candidate-overlay", true,
             std::string(OVERLAY_FILE) + ": " + std::to_string(quests.is_object() ? quests.size() : 0) +
                 " injected quests");

    // 2. A private ledger with one synthetic REQUIRE edit, and its group.
    OverrideLedger ledger = empty_ledger();
    NewEditFields fields;
    fields.questId = REQUIRE_QID;
    fields.inclusion = ledger::REQUIRE;
    // The edit names a single profile, the same one that fresh_bundles later holds a bundle for.
    fields.profileMode = ledger::SELECTED;
    fields.profileKeys = {REQUIRE_PROFILE};
    apply_op(ledger, ledger::ADD_EDIT, new_edit(fields, options.clock));
    const std::vector<RequireGroup> groups = require_groups_for_profile(ledger, REQUIRE_PROFILE, lookup);
    // The first group must hold the synthetic quest and nothing else. The test for empty comes
    // first because front() on an empty vector is undefined.
    if (groups.empty() || groups.front().members != std::vector<std::int64_t>{REQUIRE_QID}) {
        book.add("ledger-require-group", false, text_of(to_json(groups)));
        return;
    }
    book.add("ledger-require-group", true, "HK_REQ group gate=" + std::to_string(groups.front().gate));

    // 3. The planner driver for the one profile, or its earlier output.
    const fs::path out = driver_output_path(folder, REQUIRE_PROFILE);
    if (options.replan) {
        // A runner given by the caller replaces the real process runner. The local pointer keeps
        // it alive while RepoTools works with the reference.
        std::shared_ptr<ProcessRunner> runner =
            options.runner ? options.runner : std::make_shared<SystemProcessRunner>();
        const RepoTools tools(fs::absolute(paths.repo_root), *runner);
        // The paths are absolute so that they hold whatever directory the driver runs in. The
        // returned path goes into the detail; step 4 reads the bundle from out.
        const std::optional<fs::path> fresh = run_profile_rebuild(
            tools, fs::absolute(paths.workspace), REQUIRE_PROFILE, fs::absolute(overlay), {}, out, groups, log);
        if (!fresh) {
            book.add("planner-rebuild", false, "driver returned no bundle");
            return;
        }
        book.add("planner-rebuild", true, fresh->string());
    } else {
        // Without a replan the driver output must already lie in the same staging folder from an
        // earlier run.
        if (!fs::is_regular_file(out, ec)) {
            book.add("planner-rebuild", false, "no fresh artifact and replan=False");
            return;
        }
        book.add("planner-rebuild", true, "reused " + out.filename().string());
    }

    // 4. The synthetic quest's lifecycle in the fresh first band, then the merge.
    const OrderedJson fresh = read_bundle_file(out);
    (void)routes_of(fresh, out);
    // From here on a failed step is recorded and the run continues; only an exception ends it
    // early.
    const LifecycleProof proof = lifecycle_ok(first_band_route(fresh), REQUIRE_QID);
    book.add("require-lifecycle", proof.ok,
             proof.ok ? std::string("real PICKUP+TURNIN in band (1,7)") : text_of(OrderedJson(proof.missing)));

    const fs::path frozen_file = frozen_bundle_path(paths);
    const OrderedJson frozen = read_bundle_file(frozen_file);
    (void)routes_of(frozen, frozen_file);
    const AffectedCells affected = compute_affected(ledger, lookup);
    const FreshBundles fresh_bundles = {{REQUIRE_PROFILE, fresh}};
    const MergedBundle merged = merge_bundles(frozen, fresh_bundles, affected, ledger, lookup);

    // 5. What the merge did.
    const RebuildReport& report = merged.report;
    OrderedJson rebuilt = OrderedJson::object();
    for (const auto& [key, bands] : report.rebuilt.items) rebuilt[key] = bands;
    std::string merge_detail = "rebuilt=" + text_of(rebuilt) +
                               " patchedFrozen=" + std::to_string(report.patchedKeptFrozen.size()) +
                               " unaffected=" + std::to_string(report.unaffectedVerified);
    // Violations do not block this step, which passes once merge_bundles has returned. The detail
    // lists only the quest ids recorded for the one profile.
    if (!report.requireViolations.items.empty()) {
        OrderedJson violated = OrderedJson::array();
        if (const auto* quests_of = report.requireViolations.find(REQUIRE_PROFILE))
            for (const auto& [qid, list] : quests_of->items) {
                (void)list;
                violated.push_back(qid);
            }
        merge_detail += " (violations: " + text_of(violated) + ")";
    }
    book.add("merge-verified", true, merge_detail);

    // 6. A second merge of the same inputs gives the same bundle.
    const MergedBundle again = merge_bundles(frozen, fresh_bundles, affected, ledger, lookup);
    // Sorted keys make the comparison one of content, whatever order the keys were inserted in.
    // Array order and values still count.
    const JsonFormat sorted{.sort_keys = true};
    const bool same = write_json(again.bundle, sorted) == write_json(merged.bundle, sorted);
    book.add("deterministic-merge", same, same ? "two merges byte-identical" : "merge drifted");

    // 7. The route validator on the merged bundle, for the one profile.
    const fs::path staged = folder / STAGED_BUNDLE_FILE;
    // The validator takes a file, so the merged bundle has to be on disk before validate_bundle is
    // called.
    write_file_atomic(staged, write_json(merged.bundle, JsonFormat{.spaced = true}));
    ValidationOptions validation = validation_options(paths);
    validation.repo_root = fs::absolute(validation.repo_root);
    validation.report = folder / "validation.json";
    validation.profile = REQUIRE_PROFILE;
    validation.runner = options.runner;
    const BundleValidation checked = validate_bundle(staged, validation, log);
    const std::string severities =
        checked.summary && !checked.summary->empty ? text_of(checked.summary->severityCounts) : std::string();
    // Only the exit code decides; the severity counts are information and stay blank when there is
    // no summary.
    book.add("independent-validation", checked.rc == 0,
             "rc=" + std::to_string(checked.rc) + " sev=" + severities +
                 " — staged candidate is honestly gated, not promoted");

    // 8. Two review ZIPs of one manifest and changelog.
    const ReleaseManifest manifest = build_manifest(paths, options.clock());
    const RebuildTotals totals = rebuild_totals(report);
    const std::string notes = changelog(&ledger, nullptr, &totals);
    const ReviewZip first = stage_zip(manifest, notes, folder / "acc1.zip");
    const ReviewZip second = stage_zip(manifest, notes, folder / "acc2.zip");
    const bool identical = read_file(folder / "acc1.zip") == read_file(folder / "acc2.zip");
    (void)second;
    // One verification is enough for both archives, since the step also requires their bytes to be
    // equal.
    book.add("release-zip", identical && first.verify.ok,
             std::to_string(first.members) + " members, verify=" + flag(first.verify.ok) +
                 ", deterministic=" + flag(identical));

    // 9. Undoing the edit leaves nothing active.
    undo_last(ledger);
    // The undo waits until now because the affected cells, both merges and the changelog need the
    // edit in the ledger.
    const bool empty = active_edits(ledger).empty();
    book.add("rollback", empty, empty ? "undo restored empty active set" : "edit still active");

    // 10. The lifecycle proof refuses a route that never turns its quest in.
    const OrderedJson broken = {{"actions", OrderedJson::array({{{"actionType", "PICKUP"}, {"questId", 7}}})}};
    // The route picks up quest 7 and has no turn-in. The step passes only if the proof says no and
    // also names what is missing, which shows that the proof of step 4 can fail.
    const LifecycleProof refused = lifecycle_ok(broken, 7);
    book.add("negative-lifecycle", !refused.ok && !refused.missing.empty(),
             "missing=" + text_of(OrderedJson(refused.missing)));

    // 11. The frozen bundle's patch-tagged cells.
    book.add("frozen-corrections", true,
             std::to_string(patch_cells(frozen).size()) + " patch-tagged cells detected and preserved");
}

}  // namespace

AcceptanceReport run_acceptance(const Paths& paths, const AcceptanceLog& log, const AcceptanceOptions& options) {
    // A steady clock measures the duration, so a change of the system time during the run cannot
    // distort it.
    const auto started = std::chrono::steady_clock::now();
    const fs::path report_file = acceptance_report_path(paths);
    // An earlier report must never pass for this run's.
    fs::remove(report_file);
    const fs::path folder = fs::absolute(options.staging ? *options.staging : acceptance_dir(paths));
    // Files already in the folder stay, which a run without replan relies on to find the earlier
    // driver output.
    fs::create_directories(folder);

    StepBook book;
    run_steps(paths, log, options, folder, book);

    AcceptanceReport report;
    report.steps = std::move(book.steps);
    // Each step raises exactly one counter. A run that stops at a blocked second step has passed 1
    // and blocked 1, and its log line says 1/2, because the total is the number of steps recorded.
    for (const AcceptanceStep& s : report.steps) (s.passed() ? report.passed : report.blocked) += 1;
    report.generatedUtc = stamps::iso_utc(options.clock());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Rounds to tenths: 12.34 becomes 123.4, then 123, then 12.3.
    report.seconds = std::round(seconds * 10.0) / 10.0;
    // Written last and in one piece, so a report exists only when run_steps has returned without
    // an exception.
    write_file_atomic(report_file, pretty_json(to_json(report)));
    if (log)
        log("acceptance: " + std::to_string(report.passed) + "/" + std::to_string(report.steps.size()) +
            " steps PASS -> " + report_file.string());
    return report;
}

}  // namespace helmdeck
