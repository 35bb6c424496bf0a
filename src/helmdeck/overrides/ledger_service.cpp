#include "helmdeck/overrides/ledger_service.hpp"

namespace helmdeck {

OverrideLedger& LedgerService::loaded() {
    if (!ledger_) ledger_ = load_ledger(file_);
    return *ledger_;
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
    save_ledger(*ledger_, file_);
}

void LedgerService::save() {
    std::lock_guard lock(mutex_);
    save_ledger(loaded(), file_);
}

LedgerRevision LedgerService::step(std::string_view op, std::string_view edit_id) {
    std::lock_guard lock(mutex_);
    OverrideLedger& ledger = loaded();
    apply_op(ledger, op, std::nullopt, edit_id);
    LedgerRevision revision = ledger.revisions.back();
    save_ledger(ledger, file_);
    return revision;
}

std::optional<LedgerRevision> LedgerService::undo() {
    std::lock_guard lock(mutex_);
    OverrideLedger& ledger = loaded();
    std::optional<LedgerRevision> undone = undo_last(ledger);
    if (undone) save_ledger(ledger, file_);
    return undone;
}

}  // namespace helmdeck
