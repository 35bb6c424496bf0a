/*
 * Judges a batch of requested quests one by one and, on commit, turns the accepted ones into
 * ledger edits. Each quest runs through numbered checks, from its index lookup to a comparison
 * with the edits already active. A blocking check before the last ends the row at once, so the
 * fields of later steps stay unset. A preview works on a snapshot of the ledger, while a commit
 * judges and writes inside a single call of the ledger service. The profile list, the mandatory
 * chains and the cached patch cells are shared by all rows.
 */
#include "helmdeck/overrides/edit_session.hpp"

#include <algorithm>

#include "helmdeck/overrides/edit_targets.hpp"
#include "helmdeck/overrides/pasted_qids.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

namespace {

bool good_slot(const std::string& status) {
    return status == slot_status::SHIPPED || status == slot_status::CONSENSUS;
}

// Gives a pointer into the vector itself, valid only while that vector is unchanged; null when no
// profile has the key.
const Profile* profile_of(const std::vector<Profile>& profiles, const std::string& key) {
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.key() == key; });
    return it == profiles.end() ? nullptr : &*it;
}

// A faction the quest is bound to; none for a quest of both factions.
std::optional<std::string> bound_faction(const QuestIndexRow& row) {
    if (!row.faction || row.faction->empty()) return std::nullopt;
    // Lower-casing makes "Both" count as unbound too; preview_row lower-cases the profile's
    // faction before comparing for the same reason.
    if (utf8::ascii_lower(*row.faction) == "both") return std::nullopt;
    return utf8::ascii_lower(*row.faction);
}

// Moves a verdict only towards the stricter side: BLOCK stays, and REVIEW is not lowered to OK, so
// a later mild finding cannot hide an earlier one.
void set_verdict(PreviewRow& row, const char* v) {
    if (row.verdict == edit_verdict::BLOCK) return;
    // The string_view makes this compare the text; two const char* would compare addresses.
    if (row.verdict == edit_verdict::REVIEW && std::string_view(v) == edit_verdict::OK) return;
    row.verdict = v;
}

// At most n ids joined by commas: {11,12,13,14,15} with n = 4 gives "11,12,13,14", and an empty
// list gives an empty text.
std::string join_first(const std::vector<std::int64_t>& ids, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < ids.size() && i < n; ++i) {
        if (i) out += ",";
        out += std::to_string(ids[i]);
    }
    return out;
}

}  // namespace

// A row with a candidate is judged by its two slots, and both must be good: a shipped pickup with
// an empty turn-in status ends in "/NONE" and is unresolved. Without a candidate the row's own
// status decides, and there only SHIPPED resolves, not consensus.
EndpointSummary endpoint_summary(const QuestIndexRow& row) {
    if (row.candidate) {
        const std::string pickup = row.candidate->pickup.status.empty() ? "NONE" : row.candidate->pickup.status;
        const std::string turnin = row.candidate->turnin.status.empty() ? "NONE" : row.candidate->turnin.status;
        return {pickup + "/" + turnin, good_slot(pickup) && good_slot(turnin)};
    }
    const std::string status = row.endpointStatus.empty() ? std::string(endpoint_status::NONE) : row.endpointStatus;
    return {status, status == endpoint_status::SHIPPED};
}

OrderedJson to_json(const ClassifiedPaste& paste) {
    OrderedJson ok = OrderedJson::array();
    for (const PastedItem& i : paste.ok) ok.push_back({{"qid", i.qid}, {"name", i.name}});
    OrderedJson missing = OrderedJson::array();
    for (const PastedItem& i : paste.missingWaypoint)
        missing.push_back({{"qid", i.qid}, {"name", i.name}, {"endpoint", i.endpoint}});
    OrderedJson out = OrderedJson::object();
    out["ok"] = std::move(ok);
    out["unknown"] = paste.unknown;
    out["badTokens"] = paste.badTokens;
    out["missingWaypoint"] = std::move(missing);
    return out;
}

// The initializers run in the order the members are declared: options_ must stay declared before
// mandatory_, which reads repo_root from the moved-in options_, not from the parameter.
EditSession::EditSession(QuestRowLookup lookup, LedgerService& ledger, EditSessionOptions options)
    : lookup_(std::move(lookup)), ledger_(ledger), options_(std::move(options)),
      mandatory_(load_mandatory_qids(options_.repo_root)) {}

// Sorts the parsed ids into three lists, keeping their parsed order in each. It goes by the row's
// own endpoint status and does not look at the candidate's slots; without a lookup function every
// id ends up as unknown.
ClassifiedPaste EditSession::classify_paste(std::string_view text) const {
    const PastedQids parsed = parse_pasted_qids(text);
    ClassifiedPaste out;
    out.badTokens = parsed.badTokens;
    for (std::int64_t qid : parsed.qids) {
        const QuestIndexRow* row = lookup_ ? lookup_(qid) : nullptr;
        if (!row) {
            out.unknown.push_back(qid);
            continue;
        }
        const std::string& status = row->endpointStatus;
        if (status == endpoint_status::NONE || status == endpoint_status::PARTIAL)
            out.missingWaypoint.push_back({qid, row->name, status});
        else
            out.ok.push_back({qid, row->name, {}});
    }
    return out;
}

// Asks for the patch cells once and keeps the answer for the life of the session.
const PatchCells& EditSession::cells() {
    if (!cells_) {
        try {
            if (options_.patch_cells) cells_ = options_.patch_cells();
        } catch (...) {
            // An unreadable frozen bundle protects no cell.
        }
        // A failure or a null answer is stored as an empty set, so the next call finds cells_
        // filled and does not ask again.
        if (!cells_) cells_ = std::make_shared<const PatchCells>();
    }
    return *cells_;
}

PreviewRow EditSession::preview_row(const EditSpec& spec, std::int64_t qid, const std::vector<OverrideEdit>& active) {
    PreviewRow row;
    row.qid = qid;
    const QuestIndexRow* quest = lookup_ ? lookup_(qid) : nullptr;
    // 1. Unknown quest.
    if (!quest) {
        // The name stays unset here, which is how the JSON form tells an unknown quest from one
        // with an empty name.
        row.reasons = {"UNKNOWN_QID"};
        row.verdict = edit_verdict::BLOCK;
        return row;
    }
    row.name = quest->name;
    // 2. Shape.
    const OverrideEdit edit = new_edit(edit_fields(spec, qid), options_.clock);
    if (std::vector<std::string> codes = validate_edit_shape(edit); !codes.empty()) {
        row.reasons = std::move(codes);
        row.verdict = edit_verdict::BLOCK;
        return row;
    }
    // 3. Profiles.
    const TargetProfiles targets = resolve_target_profiles(edit, profiles_);
    row.profiles_resolved = true;
    row.selectorExcluded = targets.excluded;
    const Mask race_mask = quest->raceMask.value_or(0);
    const Mask class_mask = quest->classMask.value_or(0);
    const std::optional<std::string> faction = bound_faction(*quest);
    for (const std::string& key : targets.chosen) {
        const Profile* p = profile_of(profiles_, key);
        if (!p) continue;
        // The first reason that applies wins: faction, then class, then race. A profile that fails
        // both masks is therefore reported as CLASS_RESTRICTED, and a class mask of 0 never gives
        // that reason.
        if (faction && *faction != utf8::ascii_lower(p->faction)) row.excluded.emplace_back(key, "FACTION_MISMATCH");
        else if (!quest_legal_for(p->race, p->cls, race_mask, class_mask))
            row.excluded.emplace_back(key, class_mask != 0 && (class_mask & class_bit(p->cls)) == 0 ? "CLASS_RESTRICTED"
                                                                                                      : "RACE_RESTRICTED");
        else
            row.included.push_back(key);
    }
    // 4. Bands (placement BAND wins; an index outside the bands gives none).
    row.bands = edit_target_bands(edit, quest->minLevel, quest->questLevel);
    // 5, 6.
    if (row.included.empty()) {
        row.reasons.emplace_back("NO_LEGAL_PROFILE");
        row.verdict = edit_verdict::BLOCK;
        return row;
    }
    if (row.bands.empty()) {
        row.reasons.emplace_back("NO_TARGET_BAND");
        row.verdict = edit_verdict::BLOCK;
        return row;
    }
    // 7. Patch protection at the smallest target band.
    const int first = *std::min_element(row.bands.begin(), row.bands.end());
    const std::int64_t lo = CANONICAL_BANDS[static_cast<std::size_t>(first)].low;
    const PatchCells& protected_cells = cells();
    for (const std::string& key : row.included)
        if (protected_cells.count(RouteCell{key, lo})) row.patchProtected.push_back(key);
    if (!row.patchProtected.empty()) {
        row.reasons.push_back("PATCH_PROTECTED_BAND:" + std::to_string(row.patchProtected.size()));
        // Blocks only when no included profile is left unprotected: with 2 of 5 protected the row
        // gets "PATCH_PROTECTED_BAND:2" and keeps its verdict.
        if (spec.inclusion == ledger::REQUIRE && row.patchProtected.size() == row.included.size()) {
            row.verdict = edit_verdict::BLOCK;
            return row;
        }
    }
    // 8. Endpoints.
    row.endpoint = endpoint_summary(*quest);
    if (!row.endpoint->resolved) {
        // REQUIRE cannot go ahead with an unresolved endpoint, while the other inclusions only ask
        // for a review.
        if (spec.inclusion == ledger::REQUIRE) {
            row.reasons.push_back("ENDPOINT_" + row.endpoint->status + "_NOT_VERIFIED");
            row.verdict = edit_verdict::BLOCK;
            return row;
        }
        row.reasons.push_back("WAYPOINT_" + row.endpoint->status);
        set_verdict(row, edit_verdict::REVIEW);
    }
    // 9. Prerequisites.
    std::vector<std::int64_t> prereqs = quest->prereqs;
    // The candidate's edges stand in only when the index row lists no prerequisites; the two lists
    // are not merged.
    if (prereqs.empty() && quest->candidate) prereqs = quest->candidate->prereqEdges;
    row.prereqs = prereqs;
    // lookup_ needs no null test here: without it the quest itself would have been unknown and the
    // row already returned.
    std::vector<std::int64_t> open;
    for (std::int64_t p : prereqs)
        if (!lookup_(p)) open.push_back(p);
    if (!open.empty()) {
        row.reasons.push_back("PREREQ_UNKNOWN:" + join_first(open, 4));
        if (spec.inclusion == ledger::REQUIRE) {
            row.verdict = edit_verdict::BLOCK;
            return row;
        }
        set_verdict(row, edit_verdict::REVIEW);
    }
    // 10. Mandatory class chain.
    if (spec.inclusion == ledger::REMOVE)
        if (const auto it = mandatory_.find(qid); it != mandatory_.end()) {
            row.reasons.push_back("MANDATORY_CLASS_CHAIN:" + it->second.id);
            row.verdict = edit_verdict::BLOCK;
            return row;
        }
    // 11. Existing edits of the quest.
    for (const OverrideEdit& other : active) {
        // Only the quest and the inclusion are compared, not profiles or bands. The loop runs to
        // its end even after a conflict, so each clashing edit is named in the reasons.
        if (other.questId != qid) continue;
        if (other.inclusion == spec.inclusion) {
            row.reasons.push_back("DUPLICATE_EDIT:" + other.editId);
            set_verdict(row, edit_verdict::REVIEW);
        }
        // Only REQUIRE against REMOVE conflicts; PREFER next to REMOVE adds no reason.
        const bool conflict = (other.inclusion == ledger::REQUIRE && spec.inclusion == ledger::REMOVE) ||
                              (other.inclusion == ledger::REMOVE && spec.inclusion == ledger::REQUIRE);
        if (conflict) {
            row.reasons.push_back("CONFLICTING_EDIT:" + other.editId + ":" + other.inclusion);
            row.verdict = edit_verdict::BLOCK;
        }
    }
    return row;
}

// Reads the active edits once for the whole batch. The three counters split the rows between them,
// so they add up to total.
EditPreview EditSession::preview_on(const EditSpec& spec, const OverrideLedger& ledger) {
    const std::vector<OverrideEdit> active = active_edits(ledger);
    EditPreview out;
    for (std::int64_t qid : spec.qids) {
        PreviewRow row = preview_row(spec, qid, active);
        if (row.verdict == edit_verdict::OK) ++out.ok;
        else if (row.verdict == edit_verdict::REVIEW) ++out.review;
        else ++out.blocked;
        out.rows.push_back(std::move(row));
    }
    out.total = static_cast<int>(out.rows.size());
    return out;
}

EditPreview EditSession::preview(const EditSpec& spec) {
    const OverrideLedger current = ledger_.snapshot();
    return preview_on(spec, current);
}

// REVIEW rows are applied like OK ones. With 3 OK, 1 REVIEW and 1 BLOCK, nothing is added by
// default, while allow_partial adds 4 edits and skips the blocked quest.
CommitResult EditSession::commit(const EditSpec& spec, bool allow_partial) {
    // A first preview outside the lock reads what it needs (the patch cells
    // on the first patch check), so the lock is held only for the short one.
    (void)preview(spec);
    // The ledger may have changed since the first preview, so the verdicts are taken again from
    // the very ledger the edits go into.
    return ledger_.edit([&](OverrideLedger& ledger) {
        CommitResult result;
        result.preview = preview_on(spec, ledger);
        if (result.preview.blocked > 0 && !allow_partial) {
            result.aborted = true;
            result.error = "batch contains BLOCK rows";
            return result;
        }
        for (const PreviewRow& row : result.preview.rows) {
            if (row.verdict == edit_verdict::BLOCK) continue;
            OverrideEdit edit = new_edit(edit_fields(spec, row.qid), options_.clock);
            // The id is taken from the edit that is added next, so editIds follows the order of
            // the accepted rows and has as many entries as applied counts.
            result.editIds.push_back(edit.editId);
            apply_op(ledger, ledger::ADD_EDIT, edit, {}, ledger::DEFAULT_BY, options_.clock);
            ++result.applied;
        }
        return result;
    });
}

}  // namespace helmdeck
