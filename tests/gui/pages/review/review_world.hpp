/*
 * Writes the files that the review pages read, using the app's own writers for candidates, sync
 * results and corrections, so the tests start from the formats the app itself produces. Small
 * builders fill the records with fixed values, and write_review_world changes the few that matter
 * for a case and saves them under the world's staging, state and map folders. It has to run before
 * a window is opened on that world. Texts and numbers chosen here appear again in the tests'
 * expected strings, so a change here usually needs one there.
 */
#pragma once
// The review pages' workspace on the demo world, as a finished candidate
// pass and a location sync leave it: a summary of 12 new quests (1/1/1), one
// candidate per bucket (quest 994 with a consensus pickup NPC:3412 on
// Ashenvale, quest 145 whose pickup is a consensus pin and whose turn-in is
// a conflict, and a routed quest that already carries ALREADY_ROUTED), the
// audit's advisory for 145, a location sync with the inbox's cases, one
// approved correction, and zone artwork for Ashenvale (1440) only.

#include <random>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/discovery/candidate_artifacts.hpp"
#include "helmdeck/discovery/review/review_feed.hpp"
#include "helmdeck/evidence/location_sync.hpp"
#include "helmdeck/gamedata/game_data.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/image/image_ops.hpp"
#include "helpers/page_world.hpp"

namespace helmdeck::testing_review {

inline constexpr QuestId ROUTED_QID = 77;

// Tells a test which catalogue quest was matched, since that depends on the game data. Both
// members keep their defaults when the world is written without candidates.
struct ReviewWorld {
    QuestId canonical_qid = 0;  // a catalogue quest with a located pickup (the inbox's match)
    CanonicalEndpoint canonical_pickup;
};

// Takes the entity as kind and id in one text, such as "NPC:3412", and x and y as fractions of the
// map, so 0.616 is 61.6 percent.
inline Pin pin(const char* entity, long long map, double x, double y, const char* name) {
    return Pin{"questiedb", "questie", std::string(entity), map, x, y, "", std::string(name)};
}

// The decision is only stored in the record here; the caller must also add the record to the
// matching list of the run.
inline CandidateRecord candidate(QuestId qid, const char* name, const char* decision) {
    CandidateRecord c;
    c.qid = qid;
    c.name = std::string(name);
    c.decision = decision;
    c.providers = {"everythingquests", "questiedb"};
    c.questLevel = 24;
    c.minLevel = 20;
    c.faction = "Horde";
    return c;
}

// Starts without an NPC. Callers add one, and mark it as trusted, where the case needs it.
inline LocationCandidate sighting(long long map, double x, double y, int events) {
    LocationCandidate c;
    c.map_id = map;
    c.x = x;
    c.y = y;
    c.events = events;
    c.sessions = 1;
    c.confidence = "MEDIUM";
    c.builds = {"54321"};
    c.first_utc = "2026-04-30T09:00:00Z";
    c.last_utc = "2026-05-01T10:20:30Z";
    return c;
}

// The map id seeds the noise, so a map gets the same pixels on every run and saved pictures stay
// comparable.
inline void write_artwork(const std::filesystem::path& map_dir, long long map_id, int w = 1002, int h = 668) {
    std::mt19937 grain(static_cast<unsigned>(map_id));
    RgbaImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.at(x, y);
            const int g = static_cast<int>(grain() % 24);
            // The largest value is 150 + 59 + 23 = 232, so the colours fit a byte without
            // wrapping. The three channels share one noise value, which changes brightness but
            // hardly the hue.
            p[0] = static_cast<std::uint8_t>(150 + 60 * x / w + g);
            p[1] = static_cast<std::uint8_t>(120 + 50 * y / h + g);
            p[2] = static_cast<std::uint8_t>(70 + g);
            p[3] = 255;
        }
    write_file_atomic(map_dir / (std::to_string(map_id) + ".jpg"), *encode_png(image));
}

inline void write_summary(const Paths& paths, const std::string& text) {
    write_file_atomic(paths.staging_dir / SUMMARY_FILE, text);
}

// Passing false for candidates writes the summary alone, which is the state of a workspace whose
// candidate list is missing.
inline ReviewWorld write_review_world(const testing_pages::DemoWorld& world, bool candidates = true) {
    const Paths& paths = world.paths;
    ReviewWorld out;
    // 12 new quests against three in the buckets, so tests can tell a number taken from the
    // summary from a count of rows.
    write_summary(paths, R"({"totalNewToBaseline": 12, "totalScanned": 4200, "accepted": 1, "review": 1,
                             "blocked": 1})");
    if (!candidates) return out;
    CandidateRun run;
    CandidateRecord accepted = candidate(994, "Ashenvale Outrunners", decision::ACCEPT);
    accepted.pickup.status = slot_status::CONSENSUS;
    accepted.pickup.pin = pin("NPC:3412", 1440, 0.616, 0.202, "Ruga Ragetusk");
    accepted.pickup.families = {"eq", "questie"};
    accepted.pickup.confidence = "CANDIDATE";
    run.accepted.push_back(accepted);
    CandidateRecord review = candidate(145, "Deliveries to Sarkoth", decision::REVIEW);
    review.reasons = {reason::TURNIN_COORDINATE_CONFLICT};
    review.pickup.status = slot_status::CONSENSUS;
    review.pickup.pin = pin("NPC:3429", 1413, 0.5154, 0.3084, "Thork");
    review.pickup.families = {"eq", "questie"};
    // A conflict has no pin, so 145 can be placed at its pickup but not at its turn-in.
    review.turnin.status = slot_status::CONFLICT;
    review.turnin.families = {"eq", "questie"};
    run.review.push_back(review);
    CandidateRecord routed = candidate(ROUTED_QID, "Already Routed Errand", decision::BLOCK);
    // Neither slot is filled for this quest, which makes it the candidate without coordinates that
    // the submit button refuses.
    routed.reasons = {reason::ALREADY_ROUTED, reason::NO_LEGAL_PROFILE};
    routed.alreadyRouted = true;
    run.blocked.push_back(routed);
    // Kept equal to the summary's total, so the two files describe the same pass.
    run.totalNew = 12;
    write_candidates(paths.staging_dir, run, {{"questiedb", "rev1"}});

    ReviewAdvisory advisory;
    advisory.verdict = "NEEDS_MORE_EVIDENCE";
    advisory.rationale = "Only one provider family places the turn-in.";
    advisory.needed = {"turn-in position", "second lineage"};
    // Six are more than the editor's advisory line lists, so its cut after four can be tested.
    for (int i = 0; i < 6; ++i)
        advisory.proposals.push_back({"field" + std::to_string(i), "SET", OrderedJson(i), {}, "MEDIUM"});
    // Advisories are looked up by the quest id as text, hence the key "145".
    OrderedJson verdicts = {{"kind", REVIEW_VERDICTS_KIND},
                            {"schemaVersion", 1},
                            {"byQid", {{"145", advisory.to_json()}}}};
    write_file_atomic(paths.staging_dir / VERDICTS_FILE, verdicts.dump());

    // The location sync.
    GameData data(paths.repo_root);
    // Takes the first catalogue quest whose pickup has coordinates, so no id from the game data
    // has to be fixed here.
    const auto snapshot = data.refresh();
    for (const auto& [qid, pair] : snapshot->endpoints) {
        if (pair.pickup && pair.pickup->has_coords()) {
            out.canonical_qid = qid;
            out.canonical_pickup = *pair.pickup;
            break;
        }
    }
    LocationSyncResult sync;
    sync.sv_path = "WTF/Account/DEMO/SavedVariables/Wayloft.lua";
    sync.records = 18;
    sync.generated_utc = "2026-05-01T11:00:00+00:00";
    LocationProposal p994;
    p994.qid = 994;
    p994.titles = {"Ashenvale Outrunners"};
    p994.pickup.status = "PROPOSED";
    // Close to the candidate's pin at 0.616, 0.202 without being equal to it, and naming the same
    // NPC 3412 as trusted.
    LocationCandidate trusted = sighting(1440, 0.6154, 0.2033, 4);
    trusted.npc = 3412;
    trusted.npc_name = "Ruga Ragetusk";
    trusted.npc_trusted = true;
    p994.pickup.candidates = {trusted};
    p994.turnin.status = "CONFLICT";
    // Two sightings far apart on the same map, which is what the conflict status stands for.
    p994.turnin.candidates = {sighting(1440, 0.3, 0.4, 2), sighting(1440, 0.7, 0.8, 1)};
    sync.proposals[994] = p994;
    LocationProposal p145;
    p145.qid = 145;
    p145.titles = {"Deliveries to Sarkoth"};
    p145.pickup.status = "PROPOSED";
    // Names the NPC of the candidate's pin but is not marked as trusted, so only its position may
    // be used.
    LocationCandidate untrusted = sighting(1413, 0.51543, 0.30841, 3);
    untrusted.npc = 3429;
    untrusted.observed_targets = {3, 4, 5, 6};
    p145.pickup.candidates = {untrusted};
    p145.turnin.status = "PROPOSED";
    p145.turnin.candidates = {sighting(1413, 0.45, 0.55, 1)};
    sync.proposals[145] = p145;
    LocationProposal match;
    match.qid = out.canonical_qid;
    match.titles = {"Matched quest"};
    match.pickup.status = "PROPOSED";
    const auto& cp = out.canonical_pickup;
    // Moved by 0.01 in x, so a catalogue pickup at 0.40 is seen at 0.41: near the known place, yet
    // not identical.
    LocationCandidate near = sighting(*cp.mapID, *cp.x + 0.01, *cp.y, 6);
    near.npc = 1;
    near.npc_trusted = true;
    match.pickup.candidates = {near};
    sync.proposals[out.canonical_qid] = match;
    write_file_atomic(paths.staging_dir / SYNC_FILE_NAME, sync_file_text(sync));

    CorrectionStore store(CorrectionStore::default_path(paths.state_dir));
    QuestCorrection approved = QuestCorrection::blank(ROUTED_QID);
    // Goes through the store's own approval, so the file holds a real revision for quest 77. The
    // drafts and undo steps in the tests add to this same file.
    store.approve(approved, "user");

    write_artwork(world.map_dir(), 1440);
    return out;
}

}  // namespace helmdeck::testing_review
