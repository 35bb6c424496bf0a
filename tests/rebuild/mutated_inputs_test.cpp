// The route maintenance's readers of outside data on mutated inputs:
// ledgers, driver outputs and frozen bundles (read, merged and staged),
// validator reports and edit specs. They must never crash; a refusal is one
// of the program's errors. (The fuzz targets override_ledger, edit_inputs
// and route_tools run the same readers under the sanitizers.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helmdeck/bundlecheck/bundle_validation.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/overrides/edit_targets.hpp"
#include "helmdeck/overrides/ledger_file.hpp"
#include "helmdeck/rebuild/bundle_merge.hpp"
#include "helmdeck/routebundle/bundle_stream.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_reader.hpp"
#include "helpers/splitmix_rng.hpp"

namespace helmdeck {
namespace {

// Feeds damaged text to the readers of ledgers, bundles, validator reports and edit specs. mutate
// applies a few random edits to a valid seed, the result is parsed, and whatever still parses goes
// on through the functions that use such data. quietly lets the program's own errors pass, so a
// round fails only on another exception or a crash. Each test seeds its generator with a fixed
// number and draws from it in every round, so runs repeat exactly, but one extra draw changes all
// the texts after it.
std::string mutate(const std::string& seed, SplitMixRng& rng) {
    // Besides JSON punctuation there are an unfinished escape, numbers beyond the usual ranges,
    // deep nesting, a patch tag and a second routes key. They aim at damage that random bytes
    // would rarely produce.
    static const std::string pieces[] = {"\"", "{", "}", "[", "]", ",", ":", "\\", "\\u00", "-",
                                         "99999999999999999999", "1e999", "null", "T65", "[[[[", "\"routes\":"};
    std::string text = seed;
    // The remainder is 0 to 5, so a text gets one to six edits.
    const int edits = 1 + static_cast<int>(rng.next() % 6);
    for (int e = 0; e < edits; ++e) {
        // An earlier edit may have emptied the text. Position 0 is then used, which avoids a
        // remainder by zero and is still valid for insert, erase and substr.
        const std::size_t at = text.empty() ? 0 : rng.next() % text.size();
        switch (rng.next() % 4) {
            case 0: text.insert(at, pieces[rng.next() % std::size(pieces)]); break;
            // Removes up to eight characters. erase stops at the end of the text if fewer are
            // left.
            case 1: text.erase(at, 1 + rng.next() % 8); break;
            case 2: text = text.substr(0, at); break;
            default:
                // Any byte value may be written, so the readers also meet control characters and
                // broken UTF-8.
                if (!text.empty()) text[at % text.size()] = static_cast<char>(rng.next() % 256);
                break;
        }
    }
    return text;
}

// Only HelmdeckError is swallowed. Anything else, such as an exception from the JSON library or
// std::out_of_range, leaves the function and fails the test.
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (const HelmdeckError&) {
    }
}

// The seed already holds odd but readable data: a band index of 99, a second edit without its own
// editId and with an empty target, and a revision that lacks some members. Mutations therefore
// start close to the edge cases.
const char* const LEDGER_SEED = R"({"schemaVersion": 1, "kind": "WAYLOFT_MANUAL_ROUTE_OVERRIDES", "edits": {
  "E1": {"editId": "E1", "questId": 5, "inclusion": "REQUIRE", "status": "ACTIVE",
         "target": {"profiles": {"mode": "SELECTED", "profileKeys": ["ORC:WARRIOR"], "races": [], "classes": [], "factions": []},
                    "bands": {"mode": "SELECTED", "bandIndexes": [3, 99]}},
         "placement": {"mode": "BAND", "bandIndex": 2}, "history": [{"at": "x", "op": "CREATED", "by": "user"}]},
  "E2": {"questId": 6, "inclusion": "REMOVE", "status": "ACTIVE", "target": {}, "placement": {"mode": "PLANNER"}}},
  "revisions": [{"rev": 1, "at": "x", "op": "ADD_EDIT", "by": "user", "editId": "E1", "editSnapshot": {"questId": 5}},
                {"rev": 2, "op": "RETRACT", "editId": "E2"}]})";

// The two routes write their level range differently, as an object and as a pair, and the turn-in
// gives its quest id inside completionCondition. An old phase4 member is there for the merge to
// deal with.
const char* const BUNDLE_SEED = R"({"kind": "K", "routes": [
  {"profile": {"key": "ORC:WARRIOR"}, "levelRange": {"start": 1, "end": 7}, "notes": "T65",
   "actions": [{"actionType": "PICKUP", "questId": 5}, {"actionType": "TURNIN", "completionCondition": {"questId": 5}}]},
  {"profile": {"key": "ORC:WARRIOR"}, "levelRange": [7, 12], "actions": [{"actionType": "PICKUP", "questId": 6}]}],
  "phase4": {"kind": "OLD"}})";

// Profile and level range again come in two shapes each, and one detail is a number instead of a
// string.
const char* const REPORT_SEED = R"({"severityCounts": {"CRITICAL": 1, "HIGH": 2}, "routes": [
  {"profile": "ORC:WARRIOR", "levelRange": [1, 7], "findings": [{"severity": "HIGH", "kind": "BAND_INCOMPLETE", "detail": "d"}]},
  {"profile": {"key": "A"}, "levelRange": {"start": 30}, "findings": [{"severity": "CRITICAL", "kind": "EMPTY_ROUTE", "detail": 5}]}],
  "missingProfiles": ["X"], "legalProfileCount": 56})";

TEST(MutatedInputs, LedgersNeverCrash) {
    SplitMixRng rng{41};
    for (int round = 0; round < 2000; ++round) {
        const std::string text = mutate(LEDGER_SEED, rng);
        quietly([&] {
            const std::optional<Json> doc = read_json_bounded(text);
            // Text that yields no document ends the round quietly, since that is a proper refusal.
            if (!doc) return;
            OverrideLedger l = ledger_from_json(*doc, "mutated");
            for (const OverrideEdit& e : l.edits) {
                (void)validate_edit_shape(e);
                (void)resolve_target_profiles(e);
                (void)edit_target_bands(e, 30, 30);
            }
            // No quest lookup is supplied, so these calls must also cope with quests about which
            // nothing is known.
            const AffectedCells a = compute_affected(l, {});
            for (const auto& [key, p] : a) (void)require_groups_for_profile(l, key, {});
            (void)require_cells(l, {});
            (void)ledger_text(l);
            // Undoes until nothing is left. Each successful undo has to shorten the history, or
            // this loop would not end.
            while (undo_last(l)) {
            }
        });
    }
}

TEST(MutatedInputs, BundlesAndDriverOutputsNeverCrash) {
    SplitMixRng rng{43};
    OverrideLedger l = empty_ledger();
    NewEditFields f;
    f.questId = 5;
    f.inclusion = ledger::REQUIRE;
    apply_op(l, ledger::ADD_EDIT, new_edit(f));
    const AffectedCells affected = compute_affected(l, {});
    // This copy is the unchanged seed and is read outside quietly, so a seed that no longer parses
    // fails the test at once.
    const OrderedJson frozen = read_bundle_text(BUNDLE_SEED);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = mutate(BUNDLE_SEED, rng);
        quietly([&] {
            const OrderedJson fresh = read_bundle_text(text);
            (void)patch_cells(fresh);
            FreshBundles by_profile;
            // The same document is stored under each affected profile, even where its routes
            // belong to another one.
            for (const auto& [key, p] : affected) by_profile[key] = fresh;
            const MergedBundle m = merge_bundles(frozen, by_profile, affected, l);
            (void)report_text(m.report);
            // The mutated bundle now takes the frozen side as well, which covers the copying of
            // its other members and the writing of the result.
            const MergedBundle back = merge_bundles(fresh, by_profile, affected, l);
            (void)write_json(back.bundle, JsonFormat{.spaced = true});
        });
    }
}

TEST(MutatedInputs, ReportsAndSpecsNeverCrash) {
    SplitMixRng rng{47};
    for (int round = 0; round < 2000; ++round) {
        const std::string report = mutate(REPORT_SEED, rng);
        quietly([&] {
            if (const std::optional<Json> doc = read_json_bounded(report)) (void)to_json(summarize(*doc));
        });
        // The spec has its own quietly call, so a refused report does not skip it. One quest id is
        // a string on purpose.
        const std::string spec = mutate(R"({"qids": [1, "2"], "inclusion": "REQUIRE", "bandIndexes": [1], "bandIndex": 3})", rng);
        quietly([&] {
            if (const std::optional<Json> doc = read_json_bounded(spec)) (void)edit_spec_from_json(*doc);
        });
    }
}

}  // namespace
}  // namespace helmdeck
