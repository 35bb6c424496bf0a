#pragma once
// The manual route editor's form without widgets: what the author chose
// (picked quests, inclusion, band, race and class boxes, placement and the
// anchor text), the edit request it makes, and the fixed choices and labels
// the form shows (bands, race and class boxes, the picked line's list).
// (The request's header stays out of this one: pages include it.)

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/overrides/override_ledger.hpp"

namespace helmdeck {

struct EditSpec;

struct EditorForm {
    std::vector<std::int64_t> picked;  // without repeats, in the order of picking
    std::string inclusion = ledger::PREFER;
    // 0: "AUTO"; i > 0: the canonical band i - 1.
    int band_choice = 0;
    std::vector<std::string> races;    // checked tokens, in RACE_BIT order
    std::vector<std::string> classes;  // checked tokens, in CLASS_BIT order
    std::string placement = ledger::PLANNER;
    std::string anchor_text;
};

// The request of the form. The anchor counts only when its trimmed text is
// all digits; it then fills the field its placement reads.
EditSpec spec_from_form(const EditorForm& form);

// "AUTO", then "0:1-7" … "12:55-60".
std::vector<std::string> band_choices();

// A token in title case (each letter after a non-letter upper-cased, the
// others lower-cased), cut to `limit` characters (0: uncut).
std::string title_case_token(std::string_view token, std::size_t limit = 0);

// Appends the ids not yet in `picked`, keeping the order; how many were added.
std::size_t append_new(std::vector<std::int64_t>& picked, const std::vector<std::int64_t>& ids);

// "[123, 456]" and "[abc]".
std::string list_text(const std::vector<std::int64_t>& ids);
std::string list_text(const std::vector<std::string>& words);
// The first `n` ids as a list.
std::string first_ids_text(const std::vector<std::int64_t>& ids, std::size_t n);

}  // namespace helmdeck
