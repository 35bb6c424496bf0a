// The quick-add page's rules without widgets: the character labels, level
// labels, the missing choice in order, the one-quest request and the reason
// words.

#include <gtest/gtest.h>

#include "helmdeck/overrides/edit_spec.hpp"
#include "helmdeck/routeedit/quick_add.hpp"

namespace helmdeck {
namespace {

// Checks the rules behind the quick-add page: the choices it offers, the request its form makes,
// and the words for a refused quest. One form is filled step by step, with missing_choice naming
// the next gap until nothing is missing, and only then does quick_add_spec turn it into a request.
// Text the page translates is compared by its "qa." key, not by its wording.
TEST(QuickAdd, CharacterAndLevelChoices) {
    const auto chars = character_choices();
    ASSERT_EQ(chars.size(), 56u);
    // Records that the key was met; otherwise the label check inside the loop would be skipped
    // unnoticed if that character were missing.
    bool skyborne_mage = false;
    for (const CharacterChoice& c : chars)
        if (c.key == "HIGH_ORDER_SKYBORNE:MAGE") {
            EXPECT_EQ(c.label, "Alliance  ·  High Order Skyborne / Mage");
            skyborne_mage = true;
        }
    EXPECT_TRUE(skyborne_mage);
    const auto levels = level_choice_labels();
    ASSERT_EQ(levels.size(), 13u);
    EXPECT_EQ(levels.front(), "Level 1–7");
    EXPECT_EQ(levels.back(), "Level 55–60");
    // Band indexes count from 0, so 1 and 2 are the second and third bands.
    EXPECT_EQ(band_ranges_text({1, 2}), "7–12, 12–17");
}

TEST(QuickAdd, RequestOfTheFormAndWhatIsMissing) {
    QuickAddForm form;
    // Gaps are reported one at a time in a fixed order: quest, then character, then level.
    EXPECT_EQ(missing_choice(form), "qa.pick_quest");
    form.qid = 42;
    EXPECT_EQ(missing_choice(form), "qa.pick_rc");
    form.profile_key = "ORC:WARRIOR";
    form.level_choice = -1;
    EXPECT_EQ(missing_choice(form), "qa.pick_band");
    // 0 is a real choice, the automatic band, while -1 means nothing is chosen yet.
    form.level_choice = 0;
    EXPECT_EQ(missing_choice(form), std::nullopt);

    const EditSpec automatic = quick_add_spec(form);
    EXPECT_EQ(automatic.qids, std::vector<std::int64_t>{42});
    EXPECT_EQ(automatic.inclusion, "REQUIRE");
    EXPECT_EQ(automatic.profileMode, "SELECTED");
    EXPECT_EQ(automatic.profileKeys, std::vector<std::string>{"ORC:WARRIOR"});
    EXPECT_TRUE(automatic.races.empty() && automatic.classes.empty() && automatic.factions.empty());
    EXPECT_EQ(automatic.bandMode, "AUTO");
    EXPECT_EQ(automatic.note, "QuickAdd beginner wizard");
    form.required = false;
    // Choice 0 is taken by automatic, so the band index is one less: 2 becomes band 1, levels
    // 7–12.
    form.level_choice = 2;
    const EditSpec chosen = quick_add_spec(form);
    EXPECT_EQ(chosen.inclusion, "PREFER");
    EXPECT_EQ(chosen.bandMode, "SELECTED");
    EXPECT_EQ(chosen.bandIndexes, std::vector<std::int64_t>{1});
    // The request is built a second time from the unchanged form, so equality can't depend on it
    // being the same object.
    EXPECT_TRUE(same_request(chosen, quick_add_spec(form)));
    EXPECT_FALSE(same_request(chosen, automatic));
}

TEST(QuickAdd, ReasonWords) {
    // Codes are recognised with their details still attached, as in "PATCH_PROTECTED_BAND:3", and
    // several may share a word. A code without a word of its own gives no key, not a general one.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"NO_LEGAL_PROFILE", "qa.r_illegal"},          {"NO_TARGET_BAND", "qa.r_band"},
        {"ENDPOINT_NONE_NOT_VERIFIED", "qa.r_endpoint"}, {"WAYPOINT_PARTIAL", "qa.r_endpoint"},
        {"PATCH_PROTECTED_BAND:3", "qa.r_protected"},  {"PREREQ_UNKNOWN:1,2", "qa.r_prereq"},
        {"CONFLICTING_EDIT:E1:REMOVE", "qa.r_conflict"}, {"DUPLICATE_EDIT:E1", "qa.r_dup"},
        {"MANDATORY_CLASS_CHAIN:x", std::nullopt},      {"MISSING_ANCHOR_QUEST", std::nullopt},
    };
    for (const auto& [code, key] : cases) EXPECT_EQ(reason_word_key(code), key) << code;
}

}  // namespace
}  // namespace helmdeck
