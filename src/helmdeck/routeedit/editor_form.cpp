/*
 * Turns the editor's form into an edit request and builds the texts around it. band_choices and
 * spec_from_form share one convention: AUTO stands ahead of the canonical bands, so a choice is
 * one above its band index and choice 13 means band 12. The list_text overloads and first_ids_text
 * share the bracketed format of joined.
 */
#include "helmdeck/routeedit/editor_form.hpp"

#include <algorithm>

#include "helmdeck/gamedata/masks.hpp"
#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/support/text/checked_number.hpp"
#include "helmdeck/support/text/utf8.hpp"

namespace helmdeck {

EditSpec spec_from_form(const EditorForm& form) {
    EditSpec spec;
    spec.qids = form.picked;
    spec.inclusion = form.inclusion;
    spec.races = form.races;
    spec.classes = form.classes;
    // Ticking no race and no class means all eligible profiles; one tick in either list is enough
    // to switch to SELECTED.
    spec.profileMode = form.races.empty() && form.classes.empty() ? ledger::ALL_ELIGIBLE : ledger::SELECTED;
    if (form.band_choice > 0) {
        spec.bandMode = ledger::SELECTED;
        spec.bandIndexes = {form.band_choice - 1};
    } else {
        spec.bandMode = ledger::AUTO;
    }
    spec.placement = form.placement;
    // Text that is not a number leaves the anchor fields unset while the placement stays. With
    // NEAR_NPC, " 42 " sets anchorNpcId to 42; under a placement not tested here the number is
    // dropped.
    if (const auto anchor = int64_from_digits(utf8::ascii_trim(form.anchor_text))) {
        if (form.placement == ledger::NEAR_QUEST)
            spec.anchorQuestId = anchor;
        else if (form.placement == ledger::NEAR_NPC)
            spec.anchorNpcId = anchor;
        else if (form.placement == ledger::BEFORE_STEP || form.placement == ledger::AFTER_STEP)
            spec.anchorStepIndex = anchor;
        else if (form.placement == ledger::BAND)
            spec.bandIndex = anchor;
    }
    return spec;
}

std::vector<std::string> band_choices() {
    std::vector<std::string> out{ledger::AUTO};
    for (std::size_t i = 0; i < CANONICAL_BANDS.size(); ++i)
        out.push_back(std::to_string(i) + ":" + CANONICAL_BANDS[i].text());
    return out;
}

std::string title_case_token(std::string_view token, std::size_t limit) {
    std::string out;
    bool after_letter = false;
    for (char c : token) {
        // ASCII letters only: bytes of a multi-byte character count as non-letters and pass
        // unchanged. "HIGH_ORDER" gives "High_Order", as the underscore starts a new word.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            out.push_back(after_letter ? lower : static_cast<char>(lower - 'a' + 'A'));
        } else {
            out.push_back(c);
        }
        after_letter = letter;
    }
    if (limit > 0 && out.size() > limit) out.resize(limit);
    return out;
}

std::size_t append_new(std::vector<std::int64_t>& picked, const std::vector<std::int64_t>& ids) {
    std::size_t added = 0;
    for (std::int64_t id : ids) {
        // The search also covers ids added by this same call: picked {1} with ids {2, 2, 1} gains
        // one entry and returns 1.
        if (std::find(picked.begin(), picked.end(), id) != picked.end()) continue;
        picked.push_back(id);
        ++added;
    }
    return added;
}

namespace {

template <class T, class F>
std::string joined(const std::vector<T>& items, F text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += text(items[i]);
    }
    return out + "]";
}

}  // namespace

std::string list_text(const std::vector<std::int64_t>& ids) {
    return joined(ids, [](std::int64_t id) { return std::to_string(id); });
}

std::string list_text(const std::vector<std::string>& words) {
    return joined(words, [](const std::string& w) { return w; });
}

std::string first_ids_text(const std::vector<std::int64_t>& ids, std::size_t n) {
    // Clamping n keeps the end iterator inside a list shorter than n.
    return list_text(std::vector<std::int64_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min(n, ids.size()))));
}

}  // namespace helmdeck
