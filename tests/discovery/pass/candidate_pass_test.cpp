// The candidate pass over a generated demo world: the routed set from the
// coverage index, the baseline's digest and its fallback, the failures that
// stop the pass before staging is touched, the audit's failure carried in
// the result, the summary's fields and the tooltip refresh of a manual pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "helmdeck/coverage/official_coverage_cache.hpp"
#include "helmdeck/discovery/pass/candidate_pass.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/probe_runner.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

// A demo repository that ships both sides of the first new quests, and the
// providers' snapshots with `fresh` new quests in the workspace.
struct World {
    // The folder is declared first because the paths below are built from it, and members are
    // initialised in order of declaration.
    ScratchDir dir;
    fs::path repo = dir / "repo";
    fs::path ws = dir / "ws";
    std::vector<long long> new_ids;

    // The repository has to be generated first, since the provider snapshots are generated against
    // it. With the default of 40 fresh quests, a pass should report 40 quests new to the baseline.
    explicit World(int fresh = 40) {
        EXPECT_EQ(run_program("fixturegen", {"repo", repo.string(), "--provider-endpoints", "3"}).exit_code, 0);
        const auto gen = run_program("fixturegen", {"providers", ws.string(), "--repo", repo.string(), "--new",
                                                    std::to_string(fresh)});
        EXPECT_EQ(gen.exit_code, 0) << gen.err;
        for (const auto& id : Json::parse(gen.out)["newIds"]) new_ids.push_back(id.get<long long>());
    }

    // The no_seed folder is not created, and the workspace catalogue is absent until a test writes
    // one, so a pass normally falls back to the repository's quest.lua.
    PrepareSources sources() const {
        return {{{ws / "online_cache", ws / "state", dir / "no_seed"}, repo}, ws / "DB" / "zozezod" / "quest.lua",
                ws / "staging"};
    }
    fs::path staging() const { return ws / "staging"; }
};

// What `sha256sum FILE | cut -c1-16` prints.
std::string sha256sum16(const fs::path& file) {
    // The digest is computed by an outside tool, so a mistake in the pass's own hashing cannot
    // repeat itself in the expected value. The quotes keep a path with spaces in one piece.
    const std::string command = "sha256sum '" + file.string() + "' | cut -c1-16";
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[64] = {};
    // If the pipe cannot be opened nothing is read, and the empty result makes the caller's
    // comparison fail.
    const std::size_t n = pipe ? std::fread(buffer, 1, sizeof buffer - 1, pipe) : 0;
    if (pipe) ::pclose(pipe);
    std::string out(buffer, n);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Builds the smallest bundle these tests need: one route for one profile, with one step for each
// id. The comma goes before every step but the first, so an empty list still gives valid JSON.
std::string bundle_routing(const std::vector<long long>& qids) {
    std::string steps;
    for (std::size_t i = 0; i < qids.size(); ++i) steps += (i ? "," : "") + ("{\"questId\":" + std::to_string(qids[i]) + "}");
    return "{\"routes\":[{\"profile\":{\"key\":\"HUMAN:WARRIOR\"},\"levelRange\":{\"start\":1,\"end\":10},\"steps\":[" +
           steps + "]}]}";
}

}  // namespace

TEST(CandidatePass, RoutedSetComesFromAUsableCoverageIndexOnly) {
    World w;
    // A first pass without coverage finds the id of a quest that is accepted, which the bundle
    // below then routes.
    const PrepareResult plain = prepare_candidates(w.sources(), {});
    ASSERT_FALSE(plain.candidates.accepted.empty());
    const long long routed_qid = plain.candidates.accepted.front().qid;

    const fs::path bundle = w.dir.write("bundle.json", bundle_routing({routed_qid, 1, 2}));
    // alreadyRouted in the summary counts the quests in the index, not the candidates: the bundle
    // routes the chosen quest plus 1 and 2, which makes 3, yet just one candidate is marked. A
    // missing bundle gives the same result as no index, and the pass still completes.
    const struct {
        const char* name;
        fs::path bundle;  // empty: no coverage index at all
        bool ok;
        long long routed;
    } cases[] = {
        {"no index", {}, false, 0},
        {"bundle missing", w.dir / "absent.json", false, 0},
        {"bundle routing one accepted quest", bundle, true, 3},
    };
    for (const auto& c : cases) {
        // The cache is declared outside the if because the lambda in the options refers to it and
        // is called later, during the pass.
        std::optional<CoverageIndexCache> cache;
        PrepareOptions options;
        options.write_artifacts = false;
        if (!c.bundle.empty()) {
            // The cache file is named after the case, so one case cannot read what another has
            // stored.
            cache.emplace(c.bundle, w.dir / (std::string(c.name) + ".cache.json"));
            // The return type is spelled out because a lambda without it would return a copy of
            // the index.
            options.coverage = [&]() -> const CoverageIndex& { return cache->coverage(); };
        }
        const PrepareResult r = prepare_candidates(w.sources(), options);
        EXPECT_EQ(r.summary["routedCoverageOk"], c.ok) << c.name;
        EXPECT_EQ(r.summary["alreadyRouted"], c.routed) << c.name;
        std::size_t marked = 0;
        // All three buckets are searched, so the mark is found wherever the routed quest lands.
        // The mark and the reason ALREADY_ROUTED have to go together, and no other candidate may
        // carry the reason.
        for (const auto* bucket : {&r.candidates.accepted, &r.candidates.review, &r.candidates.blocked})
            for (const CandidateRecord& cand : *bucket) {
                marked += cand.alreadyRouted;
                const bool carries = std::find(cand.reasons.begin(), cand.reasons.end(), "ALREADY_ROUTED") != cand.reasons.end();
                EXPECT_EQ(carries, c.ok && cand.qid == routed_qid) << c.name << " " << cand.qid;
            }
        EXPECT_EQ(marked, c.ok ? 1u : 0u) << c.name;
    }
}

TEST(CandidatePass, SummaryFieldsInOrderAndTheBaselineDigest) {
    World w;
    const PrepareResult r = prepare_candidates(w.sources(), {});
    std::vector<std::string> keys;
    for (const auto& [k, _] : r.summary.items()) keys.push_back(k);
    // The summary keeps insertion order, so this comparison fixes the order of the fields as well
    // as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "providers", "sourceShas", "baselineQuests", "shippedEndpoints", "alreadyRouted",
                        "routedCoverageOk", "providerStatus", "providersInstalled", "providersMissing",
                        "totalScanned", "totalNewToBaseline", "accepted", "review", "blocked",
                        "acceptedWithShippedEndpoints", "acceptedWithConsensus", "advisoryVerdicts", "staging"}));
    // No workspace catalogue: the repository's is the baseline and its digest "phase2".
    EXPECT_EQ(r.summary["sourceShas"]["phase2"], sha256sum16(w.repo / "DB" / "zozezod" / "quest.lua"));
    EXPECT_EQ(r.summary["providers"], Json::parse(R"(["everythingquests","phase2","questiedb_zozezod","zozezod_quest_markers"])"));
    EXPECT_EQ(r.summary["totalNewToBaseline"], 40);
    // The three buckets share out the new quests without loss or overlap, so their sizes add up to
    // 40.
    EXPECT_EQ(r.summary["accepted"].get<long long>() + r.summary["review"].get<long long>() +
                  r.summary["blocked"].get<long long>(),
              40);
    EXPECT_EQ(r.summary["staging"], w.staging().string());
    // The four built-in providers' snapshots are in the cache.
    EXPECT_EQ(r.summary["providerStatus"].size(), 4u);
    EXPECT_EQ(r.summary["providersInstalled"], 4);
    EXPECT_EQ(r.summary["providersMissing"], OrderedJson::array());
    // The file holds the summary as it was before `staging` was added.
    OrderedJson stored = OrderedJson::parse(read_file(w.staging() / "prepare_summary.json"));
    // The comparison is made on a copy, which leaves the result itself as the pass returned it.
    OrderedJson expected = r.summary;
    expected.erase("staging");
    EXPECT_EQ(stored, expected);
    // The check has to stop the test here, because the next line dereferences the pointer.
    ASSERT_NE(r.data, nullptr);
    EXPECT_EQ(r.data->shas.size(), 3u);

    // A workspace catalogue takes the repository's place.
    fs::create_directories(w.ws / "DB" / "zozezod");
    // The added Lua comment changes the bytes and so the digest, but not the quests; equal digests
    // would not show which file was read.
    std::string text = read_file(w.repo / "DB" / "zozezod" / "quest.lua") + "\n-- workspace copy\n";
    write_file_atomic(w.ws / "DB" / "zozezod" / "quest.lua", text);
    PrepareOptions quiet;
    quiet.write_artifacts = false;
    const PrepareResult own = prepare_candidates(w.sources(), quiet);
    EXPECT_EQ(own.summary["sourceShas"]["phase2"], sha256sum16(w.ws / "DB" / "zozezod" / "quest.lua"));
    // A pass that writes no artifacts has no staging folder to report, so the key is absent and
    // not empty.
    EXPECT_FALSE(own.summary.contains("staging"));
}

TEST(CandidatePass, WithoutAnyBaselineItFailsAndLeavesStagingUntouched) {
    World w;
    fs::create_directories(w.staging());
    // The earlier summary stands for the result of a previous pass, which a failing pass must not
    // destroy.
    write_file_atomic(w.staging() / "prepare_summary.json", "{\"earlier\":true}");
    // The workspace has no catalogue either, so removing this one leaves the pass without a
    // baseline.
    fs::remove(w.repo / "DB" / "zozezod" / "quest.lua");
    EXPECT_ANY_THROW(prepare_candidates(w.sources(), {}));
    // Listing the folder also catches leftovers such as temporary files, which the content check
    // below would miss.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(w.staging())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prepare_summary.json"});
    EXPECT_EQ(read_file(w.staging() / "prepare_summary.json"), "{\"earlier\":true}");
}

TEST(CandidatePass, AFailedAuditTravelsInTheResultAndThePassCompletes) {
    World w;
    // The advisories cannot be written: a folder holds their name.
    fs::create_directories(w.staging() / "review_verdicts.json");
    // The failure of the audit does not throw: its text comes back in audit_error, with the name
    // of the exception type in it.
    const PrepareResult r = prepare_candidates(w.sources(), {});
    ASSERT_TRUE(r.audit_error.has_value());
    EXPECT_NE(r.audit_error->find("IoError"), std::string::npos) << *r.audit_error;
    // The field stays in the summary as an empty object, so readers can rely on finding it. The
    // summary file is still written.
    EXPECT_EQ(r.summary["advisoryVerdicts"], OrderedJson::object());
    EXPECT_TRUE(fs::is_regular_file(w.staging() / "prepare_summary.json"));

    // With the folder gone, the same pass can write the advisories.
    fs::remove_all(w.staging() / "review_verdicts.json");
    const PrepareResult audited = prepare_candidates(w.sources(), {});
    EXPECT_FALSE(audited.audit_error.has_value());
    long long counted = 0;
    for (const auto& [verdict, n] : audited.summary["advisoryVerdicts"].items()) counted += n.get<long long>();
    // Each review quest has one verdict: the counts per verdict add up to the review bucket, and
    // the stored file holds as many entries.
    EXPECT_EQ(counted, audited.summary["review"].get<long long>());
    EXPECT_EQ(load_verdicts(w.staging()).size(), audited.candidates.review.size());
}

TEST(CandidatePass, OnlyAManualPassAsksForTooltipsOfUncachedReviewQuests) {
    World w;
    std::vector<QuestId> asked;
    PrepareOptions options;
    options.write_artifacts = false;
    // Without this the pass could wait between fetches.
    options.tooltips.sleep = 0;
    // The fetcher takes the place of the network and notes each id in the order of the calls. The
    // first quest asked for is refused and the later ones get a payload, so both outcomes go
    // through one pass.
    options.tooltips.fetcher = [&](QuestId qid) {
        asked.push_back(qid);
        TooltipFetch got;
        if (asked.size() == 1) got.reason = "http_404";
        else got.payload = Json{{"name", "Demo " + std::to_string(qid)}, {"tooltip", "Requires level 10"}};
        return got;
    };
    // Not asked: the pass fetches nothing unless told.
    prepare_candidates(w.sources(), options);
    EXPECT_TRUE(asked.empty());

    options.fetch_tooltips = true;
    const PrepareResult r = prepare_candidates(w.sources(), options);
    // Without review quests nothing would be asked, and front() below would have no element.
    ASSERT_FALSE(r.candidates.review.empty());
    std::vector<QuestId> review;
    for (const auto& c : r.candidates.review) review.push_back(c.qid);
    // Equality with the review bucket means one request per quest, in bucket order, and none for
    // accepted or blocked quests.
    EXPECT_EQ(asked, review);
    // The refused quest is cached as such and its advisory is to remove it.
    const auto advisory = verdict_for(review.front(), w.staging());
    ASSERT_TRUE(advisory.has_value());
    EXPECT_EQ(advisory->verdict, "INVALID");
    ASSERT_FALSE(advisory->proposals.empty());
    EXPECT_EQ(advisory->proposals.front().action, "REMOVE");
    // One refusal gives one INVALID verdict; the quests with a payload do not add to it.
    EXPECT_EQ(r.summary["advisoryVerdicts"]["INVALID"], 1);

    // The list has to be emptied first, as it still holds the ids of the previous pass. The
    // refused quest is not asked for again either.
    asked.clear();
    prepare_candidates(w.sources(), options);
    EXPECT_TRUE(asked.empty()) << "every review quest is cached now";
}
