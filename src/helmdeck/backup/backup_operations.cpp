/*
 * Packs backup and restore as operations for the runner: a descriptor supplies the start text, a
 * launch that builds the work, and the follow-up to its result. The work owns copies of its path,
 * name and time, and returns its value as std::any, which on_success reads back by type. A restore
 * calls its hooks in order: hold before the work is built, then reload or release at the end.
 */
#include "helmdeck/backup/backup_operations.hpp"

#include <memory>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/frame/translation.hpp"

namespace helmdeck {

namespace {

// Progress as "<what> <done>/<total>" with its fraction, while the total is known.
BackupProgress runner_progress(OperationRunner& runner, std::string what) {
    // The runner is held by reference, so the callback must not outlive the runner; the text is
    // moved in and owned.
    return [&runner, what = std::move(what)](std::size_t done, std::size_t total) {
        // Returning here also keeps a zero total out of the division below.
        if (total == 0) {
            runner.progress(what + "…");
            return;
        }
        runner.progress(what + " " + std::to_string(done) + "/" + std::to_string(total),
                        static_cast<double>(done) / static_cast<double>(total));
    };
}

}  // namespace

OperationRunner::Work backup_work(std::filesystem::path workspace, stamps::TimePoint now) {
    return [workspace = std::move(workspace), now](OperationRunner& runner) -> std::any {
        return create_backup(workspace, now, runner_progress(runner, "copying files"));
    };
}

OperationRunner::Work restore_work(std::filesystem::path workspace, std::string backup, stamps::TimePoint now) {
    return [workspace = std::move(workspace), backup = std::move(backup), now](OperationRunner& runner) -> std::any {
        RestoreOutcome outcome{backup, restore_backup(workspace, backup, now, runner_progress(runner, "restoring files"))};
        return outcome;
    };
}

std::string restore_log_line(const RestoreOutcome& outcome) {
    return "Restore: " + std::to_string(outcome.result.restored) + " files from " + outcome.backup +
           " (safety copy: " + outcome.result.safety.string() + ")";
}

OperationDescriptor backup_operation(std::function<stamps::TimePoint()> clock) {
    OperationDescriptor d;
    d.name = BACKUP_OPERATION;
    d.start_text = [](const Translator&, const OperationArgs&) {
        return OperationStartText{"Backup", "copying files…", "Backup started"};
    };
    d.launch = [clock = std::move(clock)](OperationHost& host, const OperationArgs&) -> std::optional<OperationLaunch> {
        // The clock is read at launch, so the backup carries the time of the request even if the
        // work begins later.
        return OperationLaunch{backup_work(host.paths().workspace, clock()), {}};
    };
    d.on_success = [](OperationHost& host, const OpResult& result) {
        if (const BackupResult* made = result.value_as<BackupResult>())
            host.log(host.translator().tr("bk.created",
                                          {{"name", made->name}, {"count", static_cast<long long>(made->file_count)}}));
    };
    d.result_pages = {"backup"};
    return d;
}

OperationStartText restore_start_text(const std::string& backup) {
    return OperationStartText{"Restore", "restoring files…", "Restore started: " + backup};
}

OperationDescriptor restore_operation(RestoreHooks hooks) {
    // The callbacks share one constant copy of the hooks, which lives as long as any of them does.
    auto shared = std::make_shared<const RestoreHooks>(std::move(hooks));
    OperationDescriptor d;
    d.name = RESTORE_OPERATION;
    d.start_text = [](const Translator&, const OperationArgs& args) { return restore_start_text(args.item); };
    d.launch = [shared](OperationHost& host, const OperationArgs& args) -> std::optional<OperationLaunch> {
        // Tested before hold is called, so a launch without a backup name does not leave the
        // workspace held.
        if (args.item.empty()) return std::nullopt;
        if (shared->hold) shared->hold();
        const stamps::TimePoint now = shared->clock ? shared->clock() : stamps::now();
        // The release hook travels with the launch because hold has already run: if the runner
        // refuses the start, the hold can still be undone.
        return OperationLaunch{restore_work(host.paths().workspace, args.item, now), shared->release};
    };
    d.on_success = [shared](OperationHost& host, const OpResult& result) {
        const RestoreOutcome* outcome = result.value_as<RestoreOutcome>();
        // Stores held in memory would write their old state over the restored
        // files: read everything again; with nothing replaced, just let go.
        const bool replaced = outcome && outcome->result.restored > 0;
        // A finished restore may still have failed files; each gets its own log line, and one
        // restored file is enough to need a reload.
        if (outcome) {
            host.log(restore_log_line(*outcome));
            for (const std::string& failure : outcome->result.failures) host.log("Restore: not restored: " + failure);
        }
        // Without a reload hook, even a restore that replaced files falls through to release, so
        // the hold is not left in place.
        if (replaced && shared->reload) shared->reload();
        else if (shared->release) shared->release();
    };
    // A refused or failed restore replaced nothing.
    d.on_failure = [shared](OperationHost&, const OpResult&) {
        if (shared->release) shared->release();
    };
    d.result_pages = {"backup"};
    return d;
}

}  // namespace helmdeck
