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

}  // namespace helmdeck
