/*
 * Builds edit records and moves a ledger forward and back one revision at a time. `new_edit` only
 * makes a record; it enters the ledger through `apply_op`, which changes the edit and appends a
 * revision. `undo_last` takes that revision off again and reverses its effect by the op name and
 * edit id stored in it. Retracted edits stay in the list with another status, and `active_edits`
 * filters them out.
 */
#include "helmdeck/overrides/override_ledger.hpp"

#include <algorithm>
#include <random>
#include <utility>

namespace helmdeck {

const OverrideEdit* OverrideLedger::find(std::string_view edit_id) const {
    const auto it = std::find_if(edits.begin(), edits.end(), [&](const OverrideEdit& e) { return e.editId == edit_id; });
    return it == edits.end() ? nullptr : &*it;
}

// Shares the const search; casting the const away is sound because this ledger is itself not
// const. The pointer is good only until `edits` grows or shrinks.
OverrideEdit* OverrideLedger::find(std::string_view edit_id) {
    return const_cast<OverrideEdit*>(std::as_const(*this).find(edit_id));
}

std::string new_edit_id() {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::random_device device;
    // Both bounds are inclusive, so 0 to 15 covers the sixteen digits and never reaches the
    // terminating null of HEX.
    std::uniform_int_distribution<int> digit(0, 15);
    std::string id = "E";
    for (int i = 0; i < 10; ++i) id.push_back(HEX[digit(device)]);
    return id;
}

OverrideEdit new_edit(const NewEditFields& f, const LedgerClock& clock) {
    OverrideEdit e;
    e.editId = f.editId ? *f.editId : new_edit_id();
    e.createdUtc = stamps::iso_utc(clock ? clock() : stamps::now());
    e.questId = f.questId;
    e.profiles = ProfileSelector{f.profileMode, f.races, f.classes, f.factions, f.profileKeys};
    e.bands = BandSelector{f.bandMode, f.bandIndexes};
    e.placement = EditPlacement{f.placement, f.anchorQuestId, f.anchorNpcId, f.anchorStepIndex, f.bandIndex};
    e.inclusion = f.inclusion;
    e.sourceSha = f.sourceSha;
    e.confidence = f.confidence;
    e.note = f.note;
    e.status = ledger::ACTIVE;
    // The entry reuses `createdUtc` instead of asking the clock again, so both stamps agree.
    // `apply_op` later adds its own ADD_EDIT entry after this one.
    e.history.push_back({e.createdUtc, ledger::CREATED, f.by});
    return e;
}

OverrideLedger empty_ledger() { return OverrideLedger{}; }

OverrideLedger& apply_op(OverrideLedger& ledger, std::string_view op, const std::optional<OverrideEdit>& edit,
                         std::string_view edit_id, std::string_view by, const LedgerClock& clock) {
    LedgerRevision revision;
    // Numbers follow the list's length: with three revisions the next is 4, and once that is
    // undone the following step is 4 again.
    revision.rev = static_cast<std::int64_t>(ledger.revisions.size()) + 1;
    revision.at = stamps::iso_utc(clock ? clock() : stamps::now());
    revision.op = std::string(op);
    revision.by = std::string(by);
    if (op == ledger::ADD_EDIT) {
        if (!edit) throw LedgerError("ADD_EDIT needs an edit");
        OverrideEdit stored = *edit;
        stored.history.push_back({revision.at, revision.op, revision.by});
        revision.editId = stored.editId;
        // The snapshot is copied after the history entry is added and before `stored` is moved
        // away, so it equals what the ledger holds.
        revision.editSnapshot = stored;
        if (OverrideEdit* same = ledger.find(stored.editId)) *same = std::move(stored);
        else ledger.edits.push_back(std::move(stored));
    } else if (op == ledger::RETRACT || op == ledger::RESTORE) {
        OverrideEdit* target = ledger.find(edit_id);
        // Each refusal is thrown before the ledger is touched; only the local `revision` has been
        // filled by then.
        if (!target) throw LedgerError("no such edit: " + std::string(edit_id));
        target->status = op == ledger::RETRACT ? ledger::RETRACTED : ledger::ACTIVE;
        target->history.push_back({revision.at, revision.op, revision.by});
        revision.editId = target->editId;
    } else {
        throw LedgerError("unknown ledger op " + std::string(op));
    }
    ledger.revisions.push_back(std::move(revision));
    return ledger;
}

std::optional<LedgerRevision> undo_last(OverrideLedger& ledger) {
    if (ledger.revisions.empty()) return std::nullopt;
    // Moved out before `pop_back` destroys the element, as the steps below and the caller still
    // need it.
    LedgerRevision last = std::move(ledger.revisions.back());
    ledger.revisions.pop_back();
    if (last.op == ledger::ADD_EDIT) {
        std::erase_if(ledger.edits, [&](const OverrideEdit& e) { return e.editId == last.editId; });
    } else if (OverrideEdit* target = ledger.find(last.editId)) {
        if (last.op == ledger::RETRACT) target->status = ledger::ACTIVE;
        else if (last.op == ledger::RESTORE) target->status = ledger::RETRACTED;
    }
    return last;
}

std::vector<OverrideEdit> active_edits(const OverrideLedger& ledger) {
    std::vector<OverrideEdit> out;
    for (const OverrideEdit& e : ledger.edits)
        if (e.active()) out.push_back(e);
    return out;
}

}  // namespace helmdeck
