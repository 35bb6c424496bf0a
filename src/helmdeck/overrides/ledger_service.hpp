#pragma once
// The window's one override ledger: loaded from its file on first use and
// kept, guarded by a mutex, because the pages change it on the window
// thread while a rebuild or a validation reads it on the worker. Pages and
// edit sessions change it in place under the lock (`edit`); every
// operation and job works on a copy taken under the lock when it starts
// (`snapshot`), so a retract during a rebuild cannot race the worker.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/overrides/override_ledger.hpp"

namespace helmdeck {

class LedgerService {
public:
    explicit LedgerService(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // A copy of the ledger. A load failure (a foreign or unreadable file)
    // reaches the caller each time, and the next call tries again.
    OverrideLedger snapshot();
    // Runs `change` on the ledger under the lock and returns what it returns.
    template <class F>
    auto edit(F&& change) {
        std::lock_guard lock(mutex_);
        return change(loaded());
    }
    // Keeps `ledger` as the window's ledger, then writes it; a failing write
    // reaches the caller, the new ledger is kept all the same.
    void set_ledger(OverrideLedger ledger);
    // Writes the ledger as it is now (after an edit).
    void save();
    // A RETRACT or RESTORE of `edit_id` (by "user"), then saved; its revision.
    // A refused step (LedgerError) changes nothing; a failing write reaches
    // the caller with the step kept.
    LedgerRevision step(std::string_view op, std::string_view edit_id);
    // The newest revision undone, then saved; none when there is none.
    std::optional<LedgerRevision> undo();
    // Whether the ledger held differs from what was last read from or
    // written to the file (a retract, restore or undo not yet saved, or a
    // save that failed). False while the file was never read.
    bool unsaved();

private:
    OverrideLedger& loaded();
    void write();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::optional<OverrideLedger> ledger_;
    // What the file holds as far as this service knows.
    std::optional<OverrideLedger> written_;
};

}  // namespace helmdeck
