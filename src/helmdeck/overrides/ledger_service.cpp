/*
 * Keeps the ledger in memory between its file and the callers. The public calls take the mutex and
 * then use `loaded` and `write`, which expect it held and do not lock themselves. A function given
 * to `edit` must not call back into the service, since the mutex is not recursive.
 */
#include "helmdeck/overrides/ledger_service.hpp"

namespace helmdeck {

OverrideLedger& LedgerService::loaded() {
    if (!ledger_) {
        ledger_ = load_ledger(file_);
        written_ = ledger_;
    }
    return *ledger_;
}

// `written_` moves on only after a save that did not throw, so `unsaved` still sees the difference
// after a failed one.
void LedgerService::write() {
    save_ledger(*ledger_, file_);
    written_ = ledger_;
}

bool LedgerService::unsaved() {
    std::lock_guard lock(mutex_);
    return ledger_ && ledger_ != written_;
}

OverrideLedger LedgerService::snapshot() {
    std::lock_guard lock(mutex_);
    return loaded();
}

// The file is small: it is written under the lock, so two saves can never
// land in the wrong order.
void LedgerService::set_ledger(OverrideLedger ledger) {
    std::lock_guard lock(mutex_);
    ledger_ = std::move(ledger);
    write();
}

void LedgerService::save() {
    std::lock_guard lock(mutex_);
    // `write` dereferences `ledger_`, so it must be filled first.
    loaded();
    write();
}

LedgerRevision LedgerService::step(std::string_view op, std::string_view edit_id) {
    std::lock_guard lock(mutex_);
    OverrideLedger& ledger = loaded();
    apply_op(ledger, op, std::nullopt, edit_id);
    LedgerRevision revision = ledger.revisions.back();
    write();
    return revision;
}

std::optional<LedgerRevision> LedgerService::undo() {
    std::lock_guard lock(mutex_);
    OverrideLedger& ledger = loaded();
    std::optional<LedgerRevision> undone = undo_last(ledger);
    if (undone) write();
    return undone;
}

}  // namespace helmdeck
