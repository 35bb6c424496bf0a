/*
 * Drives a RouteSession through its edits and checks the quest order, the status and the depths of
 * the undo and redo history after them. An edit of the quest list that changes something stores a
 * checkpoint, empties the redo side and sets the status to DRAFT; one that changes nothing leaves
 * all three alone. Renaming and setting the status work outside that history. Each test builds its
 * own session from a small draft, so no state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "helmdeck/routes/route_session.hpp"

using namespace helmdeck;

namespace {

using Ids = std::vector<QuestId>;

// Each quest gets a note made from its id (10 has "n10"), so a test can see whether the notes
// travel with their quests. The status is set last, over the one make_route gave.
RouteDraft draft(const Ids& ids, const std::string& status = "DRAFT") {
    RouteDraft r = make_route("P-1", "Run", 1, 10);
    for (const QuestId id : ids) r.quests.push_back({id, "n" + std::to_string(id)});
    r.status = status;
    return r;
}

}  // namespace

// The steps run on one session, and each expected row builds on the state the row before it left,
// so a step cannot be moved or taken out alone.
TEST(RouteSession, EditsCheckpointOnlyWhenTheyChangeSomething) {
    // Each step: the operation, its result, the ids after it, the undo and redo depths.
    RouteSession s(draft({1, 2, 3}, "VALIDATED"));
    struct Step {
        const char* label;
        // Counts and yes/no results are both cast to long so that one column can hold them.
        std::function<long()> op;
        long result;
        Ids ids;
        std::size_t undo, redo;
        const char* status;
    };
    // The first five steps change nothing and must keep VALIDATED. Adding {4, 4, 1} returns 1, as
    // 1 is present and the second 4 is a repeat. A move takes an index and an offset: move(5, -4)
    // brings quest 4 from index 5 to index 1. Removing {4, 5, 99} returns 2, the ids really found.
    // Adding 7 after an undo drops the one redo step that was left.
    const Step steps[] = {
        {"add present ids", [&] { return static_cast<long>(s.add({2, 3})); }, 0, {1, 2, 3}, 0, 0, "VALIDATED"},
        {"remove absent", [&] { return static_cast<long>(s.remove({9})); }, 0, {1, 2, 3}, 0, 0, "VALIDATED"},
        {"move out of range", [&] { return static_cast<long>(s.move(0, -1)); }, 0, {1, 2, 3}, 0, 0, "VALIDATED"},
        {"move last down", [&] { return static_cast<long>(s.move(2, 1)); }, 0, {1, 2, 3}, 0, 0, "VALIDATED"},
        {"reorder same", [&] { return static_cast<long>(s.reorder({1, 2, 3})); }, 0, {1, 2, 3}, 0, 0, "VALIDATED"},
        {"add one twice", [&] { return static_cast<long>(s.add({4, 4, 1})); }, 1, {1, 2, 3, 4}, 1, 0, "DRAFT"},
        {"insert at 1", [&] { return static_cast<long>(s.add({6, 5}, 1)); }, 2, {1, 6, 5, 2, 3, 4}, 2, 0, "DRAFT"},
        {"move first down", [&] { return static_cast<long>(s.move(0, 1)); }, 1, {6, 1, 5, 2, 3, 4}, 3, 0, "DRAFT"},
        {"move far", [&] { return static_cast<long>(s.move(5, -4)); }, 1, {6, 4, 1, 5, 2, 3}, 4, 0, "DRAFT"},
        {"remove two", [&] { return static_cast<long>(s.remove({4, 5, 99})); }, 2, {6, 1, 2, 3}, 5, 0, "DRAFT"},
        {"undo", [&] { return static_cast<long>(s.undo()); }, 1, {6, 4, 1, 5, 2, 3}, 4, 1, "DRAFT"},
        {"undo", [&] { return static_cast<long>(s.undo()); }, 1, {6, 1, 5, 2, 3, 4}, 3, 2, "DRAFT"},
        {"redo", [&] { return static_cast<long>(s.redo()); }, 1, {6, 4, 1, 5, 2, 3}, 4, 1, "DRAFT"},
        {"add clears redo", [&] { return static_cast<long>(s.add({7})); }, 1, {6, 4, 1, 5, 2, 3, 7}, 5, 0, "DRAFT"},
        {"redo empty", [&] { return static_cast<long>(s.redo()); }, 0, {6, 4, 1, 5, 2, 3, 7}, 5, 0, "DRAFT"},
    };
    for (const auto& step : steps) {
        // The operation runs inside this check, so it must stay ahead of the others, which read
        // the session after it.
        EXPECT_EQ(step.op(), step.result) << step.label;
        EXPECT_EQ(quest_ids(s.route()), step.ids) << step.label;
        EXPECT_EQ(s.undo_depth(), step.undo) << step.label;
        EXPECT_EQ(s.redo_depth(), step.redo) << step.label;
        EXPECT_EQ(s.route().status, step.status) << step.label;
    }
    // undo() returns false once the history is empty, which ends the loop. The five checkpoints
    // all move to the redo side.
    while (s.undo()) {
    }
    EXPECT_EQ(quest_ids(s.route()), (Ids{1, 2, 3}));
    EXPECT_EQ(s.redo_depth(), 5u);
}

TEST(RouteSession, ReorderRefusesOtherIdSetsAndUndoRestoresNotes) {
    RouteSession s(draft({10, 20, 30}));
    // A new order must hold exactly the same ids. {10, 10, 30} has the right length but lacks 20,
    // so comparing sizes would not be enough.
    for (const Ids& bad : {Ids{10, 20}, Ids{10, 20, 30, 40}, Ids{10, 10, 30}, Ids{}})
        EXPECT_FALSE(s.reorder(bad));
    EXPECT_EQ(s.undo_depth(), 0u);

    ASSERT_TRUE(s.reorder({30, 10, 20}));
    // Whole rows are compared, since reorder gets bare ids and has to bring each note along.
    EXPECT_EQ(s.route().quests, (std::vector<QuestRow>{{30, "n30"}, {10, "n10"}, {20, "n20"}}));
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(s.route().quests, (std::vector<QuestRow>{{10, "n10"}, {20, "n20"}, {30, "n30"}}));
}

TEST(RouteSession, RemovalOfAValidatedRouteStaysDraftAfterUndo) {
    RouteSession s(draft({1, 2}, "VALIDATED"));
    ASSERT_EQ(s.remove({1}), 1u);
    EXPECT_EQ(s.route().status, "DRAFT");
    ASSERT_TRUE(s.undo());
    EXPECT_EQ(quest_ids(s.route()), (Ids{1, 2}));
    // Undo restores the quests but not the earlier status, so a route never becomes VALIDATED
    // again just by stepping back.
    EXPECT_EQ(s.route().status, "DRAFT");
}

TEST(RouteSession, RenameStripsAndIgnoresBlankOrSameNames) {
    RouteSession s(draft({1}, "EXPORTED"));
    EXPECT_FALSE(s.rename("   "));
    // The name is stripped before it is compared, so " Run " equals the current "Run" and counts
    // as no change.
    EXPECT_FALSE(s.rename(" Run "));
    EXPECT_TRUE(s.rename("  Night run "));
    EXPECT_EQ(s.route().name, "Night run");
    // A new name leaves the quests as they were, so the status stays and there is nothing to undo.
    EXPECT_EQ(s.route().status, "EXPORTED");
    EXPECT_EQ(s.undo_depth(), 0u);
}

TEST(RouteSession, TheSessionEditsItsOwnCopy) {
    const RouteDraft original = draft({1, 2});
    RouteSession s(original);
    s.add({3});
    EXPECT_EQ(quest_ids(original), (Ids{1, 2}));
}

TEST(RouteSession, StatusTakesOnlyKnownStatusesAndKeepsTheHistory) {
    RouteSession s(draft({1, 2}));
    // This move puts one checkpoint in the history, so the depth of 1 checked below shows that
    // set_status neither adds nor clears any.
    ASSERT_TRUE(s.move(0, 1));
    EXPECT_FALSE(s.set_status("DRAFT"));  // already
    EXPECT_FALSE(s.set_status("SHIPPED"));
    EXPECT_FALSE(s.set_status("validated"));
    EXPECT_TRUE(s.set_status("VALIDATED"));
    EXPECT_EQ(s.route().status, "VALIDATED");
    EXPECT_EQ(s.undo_depth(), 1u);
    // An edit after it makes the draft a draft again.
    ASSERT_TRUE(s.move(1, -1));
    EXPECT_EQ(s.route().status, "DRAFT");
}
