#pragma once
// The quick-add page's rules without widgets: the character and level
// choices with their labels, the one-quest request of the form (or the
// message of the choice still missing), the words for reason codes and the
// band texts of its status line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/overrides/override_ledger.hpp"

namespace helmdeck {

struct EditSpec;

inline constexpr std::size_t QUICK_ADD_LIMIT = 100;
inline constexpr const char* QUICK_ADD_NOTE = "QuickAdd beginner wizard";

struct CharacterChoice {
    std::string label;  // "Alliance  ·  High Order Skyborne / Mage"
    std::string key;    // the profile key
};

// One entry per legal profile, in their order.
std::vector<CharacterChoice> character_choices();

// "Level 1–7" … "Level 55–60", in band order.
std::vector<std::string> level_choice_labels();

struct QuickAddForm {
    std::optional<std::int64_t> qid;
    std::optional<std::string> profile_key;
    // -1: none chosen; 0: automatic; i > 0: the canonical band i - 1.
    int level_choice = 0;
    bool required = true;
};


// The key of the message for the first missing choice ("qa.pick_quest",
// "qa.pick_rc", "qa.pick_band"), or none.
std::optional<std::string> missing_choice(const QuickAddForm& form);
// The request of a complete form (call after missing_choice gave none).
EditSpec quick_add_spec(const QuickAddForm& form);
// Whether two requests ask for the same thing.
bool same_request(const EditSpec& a, const EditSpec& b);

// The translation key of a reason code's words, or none (the code itself shows).
std::optional<std::string> reason_word_key(std::string_view code);

// Band indexes as "7–12, 12–17".
std::string band_ranges_text(const std::vector<int>& bands);

}  // namespace helmdeck
