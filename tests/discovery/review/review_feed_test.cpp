/*
 * Checks the refresh of the tooltip cache and the saving and reading of review verdicts, with
 * scripted answers in place of the service. Recorder hands refresh_tooltips a fetcher, a pause and
 * a clock, so the tests see which quests were asked, never wait and get fixed time stamps. Each
 * refresh reads the cache in its folder and asks only for what is not there, so successive calls
 * on one folder depend on their order. The verdict test passes tooltip entries to run_review_audit
 * and reads the saved file back through load_verdicts and verdict_for.
 */
#include "helmdeck/discovery/review/review_feed.hpp"

#include <gtest/gtest.h>

#include "helmdeck/discovery/provider_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;

namespace {

// A fetch result is a payload or an error text; here the payload is left empty.
TooltipFetch refusal(const char* text) { return {std::nullopt, std::string(text)}; }

// The service's answer per quest id.
TooltipFetch answer_of(QuestId qid) {
    // The 404 and 410 answers are final and get cached. Quests 4, 5, 7 and 8 fail in ways that may
    // pass, so a later refresh asks them again.
    switch (qid) {
        case 1:
        case 2:
        case 3: return refusal("http_404");
        case 4: return refusal("http_202");
        case 5: return refusal("http_500");
        case 6: return refusal("http_410");
        case 7: return refusal("net_111");
        case 8: return refusal("bad_json");
        // The tooltip text names no required level, so the 7 of the payload has to be used.
        case 9: return {Json{{"name", "Nine"}, {"minLevel", 7}, {"tooltip", "Nine<br>No level here"}}, std::nullopt};
        default:
            // The reverse case: no minLevel field, and the 10 is read from the tooltip text.
            return {Json{{"name", "Quest " + std::to_string(qid)}, {"tooltip", "<b>x</b><br>Requires level 10"}},
                    std::nullopt};
    }
}

// The callbacks hold a pointer to this object, so it must outlive the options it hands out and
// stay in place while they are used.
struct Recorder {
    std::vector<QuestId> asked;
    int pauses = 0;
    TooltipRefresh options() {
        TooltipRefresh o;
        o.fetcher = [this](QuestId qid) {
            asked.push_back(qid);
            return answer_of(qid);
        };
        o.pause = [this](std::chrono::duration<double> d) {
            // The test sets no sleep of its own, so 0.35 seconds is the default.
            EXPECT_DOUBLE_EQ(d.count(), 0.35);
            ++pauses;
        };
        o.clock = [] {
            stamps::TimePoint t;
            stamps::parse_iso("2026-05-01T10:00:00+00:00", t);
            return t;
        };
        return o;
    }
};

// Both ends are included, so range(1, 200) has 200 quests.
std::vector<QuestId> range(QuestId from, QuestId to) {
    std::vector<QuestId> out;
    for (QuestId q = from; q <= to; ++q) out.push_back(q);
    return out;
}

}  // namespace

TEST(TooltipCache, RefreshCapsAttemptsAndKeepsOnlyFinalAnswers) {
    ScratchDir dir;
    const auto all = range(1, 250);
    Recorder first;
    const TooltipEntries after = refresh_tooltips(all, dir.path(), first.options());
    // The cap counts attempts, not successes: the refused quests use up places among the 200.
    EXPECT_EQ(first.asked, range(1, 200));
    // One pause for each attempt, including those that failed.
    EXPECT_EQ(first.pauses, 200);
    EXPECT_EQ(after.size(), 196u);  // 4 (202), 5 (500), 7 (no connection) and 8 (bad JSON) stay uncached
    EXPECT_EQ(after.at(1), (OrderedJson{{"http", 404}, {"error", "http_404"}, {"fetchedUtc", "2026-05-01T10:00:00Z"}}));
    EXPECT_EQ(after.at(6)["http"], 410);
    EXPECT_EQ(after.at(9)["minLevel"], 7);  // no "requires level" line: the payload's own
    EXPECT_EQ(
        after.at(10),
        (OrderedJson{{"http", 200}, {"name", "Quest 10"}, {"minLevel", 10}, {"fetchedUtc", "2026-05-01T10:00:00Z"}}));
    for (QuestId q : {4, 5, 7, 8}) EXPECT_EQ(after.count(q), 0u) << q;
    // What the refresh returns is also what it saved.
    EXPECT_EQ(cached_tooltips(dir.path()), after);
    const std::string text = read_file(dir.path() / "tooltip_cache.json");
    EXPECT_EQ(
        text.rfind("{\n \"kind\": \"WAYLOFT_TOOLTIP_CACHE\",\n \"schemaVersion\": 1,\n \"byQid\": {\n  \"1\": {", 0),
        0u);

    Recorder second;
    refresh_tooltips(all, dir.path(), second.options());
    // The retries come first only because the quests are asked in list order. That makes 4 retries
    // and 50 new ones.
    std::vector<QuestId> expected = {4, 5, 7, 8};
    for (QuestId q : range(201, 250)) expected.push_back(q);
    EXPECT_EQ(second.asked, expected);

    Recorder third;
    TooltipRefresh quiet = third.options();
    // With a sleep of 0 the pause callback is not called at all.
    quiet.sleep = 0;
    // 196 from the first refresh and 50 from the second; the same four remain unanswered.
    EXPECT_EQ(refresh_tooltips(all, dir.path(), quiet).size(), 246u);
    EXPECT_EQ(third.asked, (std::vector<QuestId>{4, 5, 7, 8}));
    EXPECT_EQ(third.pauses, 0);
}

TEST(TooltipCache, DeadServiceAndCancellationEndTheRefresh) {
    ScratchDir dir;
    int asked = 0;
    TooltipRefresh dead;
    dead.sleep = 0;
    dead.fetcher = [&](QuestId qid) {
        ++asked;
        // The 500 shows that the service is alive and starts the count again. Quest 1 fails, 2
        // resets, and 3 to 7 are five failures in a row, so 7 are asked; without the reset it
        // would end after 5.
        return qid == 2 ? refusal("http_500") : refusal("net_111");
    };
    refresh_tooltips(range(1, 50), dir.path(), dead);
    EXPECT_EQ(asked, 7);  // one, the 500 (an answer), then five in a row without one

    asked = 0;
    TooltipRefresh cancel = dead;
    cancel.fetcher = [&](QuestId qid) {
        ++asked;
        // The shift by 100 avoids the refused ids, so each answer is one that gets cached.
        return answer_of(qid + 100);
    };
    // Cancelling ends the refresh before the fourth quest but keeps the 3 answers already there.
    // The dead run before cached nothing, so these are the only entries.
    cancel.cancelled = [&] { return asked >= 3; };
    EXPECT_EQ(refresh_tooltips(range(1, 50), dir.path(), cancel).size(), 3u);
    EXPECT_EQ(asked, 3);
}

TEST(TooltipCache, DamagedAndForeignFiles) {
    ScratchDir dir;
    const auto file = dir.path() / "tooltip_cache.json";
    // Text that is no JSON, a top level that is no object, and a byQid that is no object all read
    // as an empty cache, without an exception.
    for (const char* text : {"not json", "[1]", R"({"kind":"WAYLOFT_TOOLTIP_CACHE","byQid":[1]})"}) {
        write_file_atomic(file, text);
        EXPECT_TRUE(cached_tooltips(dir.path()).empty()) << text;
    }
    write_file_atomic(file, R"({"kind":"OTHER","byQid":{"10":{"http":200,"name":"Kept"},"x":{}}})");
    EXPECT_TRUE(cached_tooltips(dir.path()).empty());
    Recorder recorder;
    TooltipRefresh options = recorder.options();
    options.sleep = 0;
    const TooltipEntries after = refresh_tooltips({10, 11}, dir.path(), options);
    EXPECT_EQ(recorder.asked, (std::vector<QuestId>{11}));  // a foreign file's entry still counts as cached
    // The entry for 10 is taken over and 11 is added, while the key "x" is no quest id and is
    // dropped.
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at(10)["name"], "Kept");

    // Nothing fetched: nothing written.
    write_file_atomic(file, R"({"kind":"OTHER","byQid":{"10":{}}})");
    refresh_tooltips({10}, dir.path(), options);
    // Compared as exact text: a rewrite would show in the kind and the indentation.
    EXPECT_EQ(read_file(file), R"({"kind":"OTHER","byQid":{"10":{}}})");
}

TEST(ReviewAdvisories, SavedReadAndLookedUp) {
    ScratchDir dir;
    CandidateRecord gone;
    gone.qid = 20001;
    gone.name = "Gone";
    CandidateRecord open;
    open.qid = 12;
    open.name = "Open";
    open.reasons = {"PICKUP_SINGLE_REFERENCE"};
    const ProviderData data;
    TooltipEntries tooltips;
    tooltips[20001] = OrderedJson{{"http", 404}, {"error", "http_404"}};
    // The staging folder does not exist yet; saving creates it. The higher quest id is passed
    // first so that the order in the file can be checked.
    const auto result = run_review_audit({gone, open}, data, {}, {}, tooltips, dir.path() / "staging");
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result.at(20001).verdict, "INVALID");
    EXPECT_EQ(result.at(20001).proposals.at(0).action, "REMOVE");
    EXPECT_EQ(result.at(12).verdict, "NEEDS_MORE_EVIDENCE");

    // The verdicts come back equal although the file leaves out their evidence, as checked below.
    EXPECT_EQ(load_verdicts(dir.path() / "staging"), result);
    EXPECT_EQ(verdict_for(12, dir.path() / "staging"), result.at(12));
    EXPECT_EQ(verdict_for(13, dir.path() / "staging"), std::nullopt);
    const std::string text = read_file(dir.path() / "staging" / "review_verdicts.json");
    // Sorting by number or by text would put 12 first.
    EXPECT_LT(text.find("\"20001\""), text.find("\"12\""));  // in the order of the rows
    EXPECT_EQ(text.find("\"evidence\""), std::string::npos);

    // Not persisted: the file stays as it was.
    run_review_audit({open}, data, {}, {}, {}, dir.path() / "staging", false);
    EXPECT_EQ(load_verdicts(dir.path() / "staging").size(), 2u);

    write_file_atomic(
        dir.path() / "review_verdicts.json",
        R"({"kind":"WAYLOFT_REVIEW_VERDICTS","byQid":{"abc":{"verdict":"X"},"5":{"verdict":"INVALID"}}})");
    const auto read = load_verdicts(dir.path());
    // The key "abc" is no quest id and is skipped. The entry for 5 loads although it has nothing
    // but a verdict.
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.at(5).verdict, "INVALID");
    // Verdicts of another kind are ignored entirely.
    write_file_atomic(dir.path() / "review_verdicts.json", R"({"kind":"OTHER","byQid":{"5":{}}})");
    EXPECT_TRUE(load_verdicts(dir.path()).empty());
}
