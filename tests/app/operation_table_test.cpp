// The hub's table of operations: one descriptor per name, every result page
// a registered page, the routing rules (kept values, Cancel) that the pages
// rely on, and its one door: every operation starts through
// start(name, args), its inputs reach its work, and a start while another
// operation runs answers false and changes nothing.

#include <atomic>
#include <set>

#include <QLabel>
#include <gtest/gtest.h>

#include "helmdeck/app/operation_table.hpp"
#include "helmdeck/gui/widgets/status_bar.hpp"
#include "helmdeck/evidence/bug_collection.hpp"
#include "helmdeck/discovery/pass/prepare_result.hpp"
#include "helpers/bounded_wait.hpp"
#include "hub_support.hpp"

namespace helmdeck {
namespace {

// The hub hands out no runner: the runner is reached only through the
// table's start.
template <class Hub>
constexpr bool hands_out_a_runner = requires(Hub& hub) { hub.runner(); };
// The requires expression sits in a template so that a missing runner() gives false; on a concrete
// type it would stop compilation. Adding such a method to the hub makes this line fail.
static_assert(!hands_out_a_runner<HelmdeckApp>);

bool log_has(const HelmdeckApp& hub, const std::string& line) {
    const auto& log = hub.log_buffer();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Goes through the program's table, collects the names by property and compares the complete sets,
// so a new startable operation or a changed flag has to be entered here as well.
TEST(OperationTable, NamesAreUniqueAndResultPagesAreRegistered) {
    hubtest::TempDir dir;
    hubtest::Window w(hubtest::workspace_paths(dir.path()), hubtest::quiet_options());
    std::set<std::string> names, kept, cancellable, startable;
    for (const OperationDescriptor& op : w.hub->operations()) {
        EXPECT_TRUE(names.insert(op.name).second) << "twice: " << op.name;
        for (const std::string& page : op.result_pages) EXPECT_TRUE(is_registered_page(page)) << op.name << " -> " << page;
        if (op.keep_result) kept.insert(op.name);
        if (op.cancellable) cancellable.insert(op.name);
        if (op.start_text && op.launch) startable.insert(op.name);
        // Compares addresses: the lookup must return the descriptor inside the table, and
        // operations() must hand out that same table each time.
        EXPECT_EQ(find_operation(w.hub->operations(), op.name), &op);
    }
    EXPECT_EQ(kept, (std::set<std::string>{"wdb", "prepare", "rebuild", "validate", "bugs", "release", "locations"}));
    EXPECT_EQ(cancellable, (std::set<std::string>{"dscheck", "wowimport_scan"}));
    EXPECT_EQ(startable, (std::set<std::string>{"wdb", "jobs", "tests", "prepare", "online", "mapextract", "dscheck",
                                                "dsinstall", "dsrollback", "dslocal", "coverage", "wowimport_scan",
                                                "locations", "bugs", "backup", "restore", "snapimport", "whfetch", "rebuild",
                                                "validate", "verify99", "playable_export", "release", "release_manifest"}));
    EXPECT_EQ(find_operation(w.hub->operations(), "no-such-operation"), nullptr);
    // An unknown name or one whose service is not part of the program starts nothing.
    EXPECT_FALSE(w.hub->start("no-such-operation"));
    EXPECT_FALSE(w.hub->busy());
}

// Real work is replaced by a small function per operation, so that starting, running and routing
// can be checked for the whole table without the operations' own inputs.
TEST(OperationTable, EveryOperationStartsThroughTheTablesStart) {
    hubtest::TempDir dir;
    auto slot = std::make_shared<hubtest::FakeWorkSlot>();
    HubOptions options = hubtest::quiet_options();
    options.operations = hubtest::with_fake_work(slot);
    hubtest::Window w(hubtest::workspace_paths(dir.path()), std::move(options));
    // Names are copied first, so no reference into the table is held while operations start and
    // finish.
    std::vector<std::string> names;
    for (const OperationDescriptor& op : w.hub->operations()) names.push_back(op.name);
    for (const std::string& name : names) {
        std::string ran;
        // `ran` is written by the work and read after wait_routed; it is new in each round, so an
        // earlier run cannot satisfy the check.
        ASSERT_TRUE(hubtest::start_fake(*w.hub, *slot, name, {[&ran, name](OperationRunner&) -> std::any {
                                            ran = name;
                                            return Json::object();
                                        }}))
            << name;
        ASSERT_TRUE(hubtest::wait_routed(*w.hub)) << name;
        EXPECT_EQ(ran, name);
        EXPECT_TRUE(log_has(*w.hub, name + " started")) << name;
    }
}

// Passes a trigger, a file and an item through start and looks for each where it arrives: in the
// prepare request and the recorded scan, in the import's error text and in the failed restore's
// log line.
TEST(OperationTable, ArgumentsReachTheWork) {
    hubtest::TempDir dir;
    const Paths paths = hubtest::workspace_paths(dir.path());
    std::vector<std::string> passes, recorded;
    HubOptions options = hubtest::quiet_options();
    options.services.prepare_candidates = [&](OperationRunner&, const PrepareRequest& request) {
        passes.push_back(request.trigger);
        return PrepareResult{};
    };
    options.services.record_scan = [&](const PrepareResult&, const std::string& trigger) { recorded.push_back(trigger); };
    hubtest::Window w(paths, std::move(options));
    HelmdeckApp& hub = *w.hub;
    // The restore in the last row fails, and a failed operation opens a dialog.
    hub.dialogs().preset_answer(std::string("ok"));

    const struct {
        const char* op;
        OperationArgs args;
        std::string start_line;
        std::string error;  // of the failed work, empty: it succeeds
    } cases[] = {
        {"prepare", OperationArgs::of_trigger("auto-hydrate"), "Update preparation started", ""},
        {"bugs",
         OperationArgs::of_file(dir / "gone.lua"),
         "Bug Collector import: " + (dir / "gone.lua").string(),
         ""},
        {"restore", OperationArgs::of_item("backup_nowhere"), "Restore started: backup_nowhere", "backup_nowhere"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(hub.start(c.op, c.args)) << c.op;
        EXPECT_TRUE(log_has(hub, c.start_line)) << c.op;
        ASSERT_TRUE(hubtest::wait_routed(hub)) << c.op;
        const std::string last = hub.log_buffer().back();
        if (!c.error.empty()) EXPECT_NE(last.find(c.error), std::string::npos) << c.op << ": " << last;
    }
    EXPECT_EQ(passes, std::vector<std::string>{"auto-hydrate"});
    EXPECT_EQ(recorded, std::vector<std::string>{"auto-hydrate"});
    // bugs is a kept operation, so its result can still be read after the restore. The missing
    // file did not make the operation fail: the import finished and put the error in its result.
    const BugImportResult* bugs = hub.last_result_as<BugImportResult>("bugs");
    ASSERT_NE(bugs, nullptr);
    EXPECT_EQ(bugs->error, std::optional<std::string>("SavedVariables not found: " + (dir / "gone.lua").string()));
    EXPECT_FALSE(hub.workspace_held()) << "a failed restore lets the workspace go";
    // Operations that need an input do not start without it.
    EXPECT_FALSE(hub.start("bugs"));
    EXPECT_FALSE(hub.start("restore"));
    EXPECT_FALSE(hub.busy());
}

// Blocks validate in its work, tries to start each operation of the table, validate included, and
// then checks that log, status label, workspace hold and queue lock show no trace of the attempts.
TEST(OperationTable, AStartWhileAnotherRunsAnswersFalseAndChangesNothing) {
    hubtest::TempDir dir;
    auto slot = std::make_shared<hubtest::FakeWorkSlot>();
    HubOptions options = hubtest::quiet_options();
    options.operations = hubtest::with_fake_work(slot);
    options.services.prepare_candidates = [](OperationRunner&, const PrepareRequest&) { return PrepareResult{}; };
    hubtest::Window w(hubtest::workspace_paths(dir.path()), std::move(options));
    HelmdeckApp& hub = *w.hub;
    std::atomic<bool> release{false};
    ASSERT_TRUE(hubtest::start_fake(hub, *slot, "validate",
                                    {[&](OperationRunner&) -> std::any {
                                         // The limit of wait_until turns a test that never sets
                                         // `release` into an error instead of a hang.
                                         if (!wait_until([&] { return release.load(); }))
                                             throw std::runtime_error("the test never released the worker");
                                         return Json::object();
                                     },
                                     "First", "running"}));
    // A copy and not a reference, as a reference would change along with the log and the
    // comparison would prove nothing.
    const std::vector<std::string> log = hub.log_buffer();
    // The inputs are filled in, so a refusal is due to the busy hub and not to a missing argument,
    // for which bugs and restore also answer false.
    const OperationArgs args{.file = dir / "x.lua", .folder = dir.path(), .item = "backup_x", .trigger = "auto"};
    for (const OperationDescriptor& op : hub.operations()) {
        // Tried twice per name, first with the program's own launch and then with fake work in the
        // slot.
        EXPECT_FALSE(hub.start(op.name, args)) << op.name;
        EXPECT_FALSE(hubtest::start_fake(hub, *slot, op.name, {[](OperationRunner&) -> std::any { return 1; }}))
            << op.name;
    }
    EXPECT_EQ(hub.log_buffer(), log);
    // "First" is the label given to the running validate; a refused start must not replace it.
    EXPECT_EQ(hub.status()->op_label()->text(), "First");
    EXPECT_FALSE(hub.workspace_held()) << "the refused restore took no hold";
    EXPECT_FALSE(std::filesystem::exists(hub.job_queue().lock_path())) << "the refused drain took no lock";
    release = true;
    ASSERT_TRUE(hubtest::wait_routed(hub));
    EXPECT_TRUE(log_has(hub, "validate: finished"));
    EXPECT_FALSE(hub.busy());
}

}  // namespace
}  // namespace helmdeck
