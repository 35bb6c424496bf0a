// Community observations: the payload of a candidate and its safety check,
// and the outbox's opt-in, de-duplication, daily limit, journal and the
// rule that an export leaves its file and its journal entry together or not
// at all.

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "helmdeck/community/observation_outbox.hpp"
#include "helmdeck/community/observation_payload.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace helmdeck {
namespace {

// Fixtures go through the same candidate_from_json that reads back a saved candidate, so the tests
// start from parsed records and not from hand-built ones.
CandidateRecord fixture_candidate(const std::string& name) {
    return candidate_from_json(
        Json::parse(read_file(std::filesystem::path(HELMDECK_FIXTURES_DIR) / "community" / name)));
}

// An empty string means that fn returned normally. Only CommunityError is turned into text; any
// other exception passes through, so the failed writes further down are checked with EXPECT_THROW.
std::string code_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const CommunityError& e) {
        return e.what();
    }
    return "";
}

// A bad timestamp marks the test as failed but does not stop it; the caller then goes on with a
// default time.
stamps::TimePoint at(const std::string& iso) {
    stamps::TimePoint t;
    EXPECT_TRUE(stamps::parse_iso(iso, t)) << iso;
    return t;
}

TEST(BuildObservation, TakesOnlyThePermittedFieldsOfAConsensusPickup) {
    // Only the pickup becomes an observation. The turnin is in CONFLICT, so it shows up under
    // slotStatus but gets no row.
    const OrderedJson obs = build_observation(fixture_candidate("candidate_145.json"), 54321,
                                              SourceShas{{"questiedb", "abc123"}}, "2026-12-15T07:00:00.000000+00:00");
    const OrderedJson expected = OrderedJson::parse(R"({
      "kind": "WAYLOFT_COMMUNITY_OBS", "schemaVersion": 1, "qid": 145, "name": "Deliveries to Sarkoth",
      "zozezodBuild": 54321, "zone": {"mapID": 1413},
      "observations": [{"role": "pickup", "zone": {"mapID": 1413}, "x": 0.5154, "y": 0.3084,
                        "entityType": "NPC", "entityId": 3429, "entityName": "Thork",
                        "provider": "questiedb", "family": "questie"}],
      "evidence": {"providers": ["everythingquests", "questiedb"], "sourceShas": {"questiedb": "abc123"},
                   "decision": "REVIEW", "slotStatus": {"pickup": "CONSENSUS", "turnin": "CONFLICT"}},
      "observedUtc": "2026-12-15T07:00:00.000000+00:00"})");
    EXPECT_EQ(obs.dump(), expected.dump()) << "keys in their fixed order";

    // A candidate saved and read back gives the same payload.
    const CandidateRecord again = candidate_from_json(Json::parse(to_json(fixture_candidate("candidate_145.json")).dump()));
    EXPECT_EQ(build_observation(again, 54321, SourceShas{{"questiedb", "abc123"}}, "2026-12-15T07:00:00.000000+00:00"),
              obs);
}

TEST(BuildObservation, NormalisesCoordinatesAndKeepsEntityOnlyPoints) {
    struct Case {
        std::optional<double> in, out;
    };
    // Values up to 1 are taken as fractions and larger ones as percentages: 45.67 becomes 0.4567,
    // and 150 would be 1.5 and is refused. Zero and negative values count as no position. Results
    // are rounded to four decimals, so 0.123456 gives 0.1235. The -999 only labels a missing input
    // in the failure message.
    for (const Case& c : std::vector<Case>{{45.67, 0.4567}, {1.0, 1.0}, {150.0, std::nullopt}, {0.0, std::nullopt},
                                           {-0.2, std::nullopt}, {0.123456, 0.1235}, {std::nullopt, std::nullopt}})
        EXPECT_EQ(normalise_coordinate(c.in), c.out) << (c.in ? *c.in : -999);

    EndpointSlot slot;
    slot.status = "SINGLE_REFERENCE";
    // The position 0, 0 counts as unknown, so both coordinates come out null. The number after the
    // colon, 77, is enough to keep the row.
    slot.pin = Pin{"eq", "eq", std::string("OBJECT:77"), std::nullopt, 0.0, 0.0, "", std::nullopt};
    const auto row = observation_row(slot, "turnin");
    ASSERT_TRUE(row);
    EXPECT_TRUE((*row)["x"].is_null());
    EXPECT_TRUE((*row)["y"].is_null());
    EXPECT_EQ((*row)["entityId"], 77);
    slot.pin->entity = "OBJECT";
    EXPECT_FALSE(observation_row(slot, "turnin")) << "no position, map or entity id";

    // A candidate that yields no observation is an error, not a payload with an empty list.
    EXPECT_EQ(code_of([] { build_observation(fixture_candidate("candidate_empty.json")); }), "ERR_EMPTY");
}

TEST(CheckPayloadSafe, RefusesForbiddenKeysAtAnyDepthAndMalformedPayloads) {
    const OrderedJson good = build_observation(fixture_candidate("candidate_145.json"), std::nullopt, std::nullopt,
                                               "2026-12-15T07:00:00+00:00");
    // The unchanged payload has to pass first; otherwise a code reported further down might not
    // come from the change under test.
    EXPECT_EQ(code_of([&] { check_payload_safe(good); }), "");
    struct Case {
        std::function<void(OrderedJson&)> change;
        std::string code;
    };
    // Forbidden keys are found inside nested objects and arrays whatever their letter case, and
    // the code repeats the key as it was written. For the rest, a boolean is no quest id, a
    // coordinate given as text is refused, and x is checked before y: with x = 0 and y = 2 the
    // code names x. The number in ERR_COORDS is the index of the observation.
    const std::vector<Case> cases = {
        {[](OrderedJson& p) { p["Player_Name"] = "x"; }, "ERR_FORBIDDEN_FIELD:Player_Name"},
        {[](OrderedJson& p) { p["observations"][0]["meta"] = {{"Saved_Variables", 1}}; },
         "ERR_FORBIDDEN_FIELD:Saved_Variables"},
        {[](OrderedJson& p) { p["evidence"]["notes"] = OrderedJson::array({{{"saved vars", true}}}); },
         "ERR_FORBIDDEN_FIELD:saved vars"},
        {[](OrderedJson& p) { p["evidence"]["savedVars"] = 1; p["save"] = 2; }, ""},
        {[](OrderedJson& p) { p["note"] = "my password is hunter2"; }, ""},  // values are not inspected
        {[](OrderedJson& p) { p["kind"] = "OTHER"; }, "ERR_KIND"},
        {[](OrderedJson& p) { p = OrderedJson::array(); }, "ERR_KIND"},
        {[](OrderedJson& p) { p["qid"] = true; }, "ERR_QID"},
        {[](OrderedJson& p) { p["qid"] = 0; }, "ERR_QID"},
        {[](OrderedJson& p) { p["qid"] = "145"; }, "ERR_QID"},
        {[](OrderedJson& p) { p["observations"] = OrderedJson::array(); }, "ERR_EMPTY"},
        {[](OrderedJson& p) { p["observations"] = "x"; }, "ERR_EMPTY"},
        {[](OrderedJson& p) { p["observations"][0]["y"] = 1.5; }, "ERR_COORDS:0:y"},
        {[](OrderedJson& p) { p["observations"][0]["x"] = 0; p["observations"][0]["y"] = 2; }, "ERR_COORDS:0:x"},
        {[](OrderedJson& p) { p["observations"][0]["x"] = "0.5"; }, "ERR_COORDS:0:x"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so no change carries over into the next one.
        OrderedJson p = good;
        c.change(p);
        EXPECT_EQ(code_of([&] { check_payload_safe(p); }), c.code) << p.dump();
    }
}

// A scratch directory with a clock and a rename that the test controls. The outbox's callbacks
// point back to this object, so it must outlive the outbox and stay where it is. In return,
// setting now or rename affects an outbox that already exists.
struct OutboxWorld {
    ScratchDir dir;
    stamps::TimePoint now = at("2026-12-15T07:35:21Z");
    RenameFunction rename;
    std::filesystem::path journal() const { return dir / "state/community_outbox.json"; }
    std::filesystem::path folder() const { return dir / "exports/community_outbox"; }
    ObservationOutbox outbox() {
        OutboxOptions o;
        o.clock = [this] { return now; };
        o.rename = [this](const std::filesystem::path& a, const std::filesystem::path& b) {
            // The callback reports its result as an error number, with 0 for success. Without a
            // replacement from the test, the real rename runs and its error value is passed on.
            if (rename) return rename(a, b);
            std::error_code ec;
            std::filesystem::rename(a, b, ec);
            return ec.value();
        };
        return ObservationOutbox(journal(), folder(), o);
    }
};

// The quest id is overwritten after the build, so payloads differ just in the id and the observed
// time. That makes it easy to ask for a duplicate or to avoid one.
OrderedJson payload_of(std::int64_t qid, const std::string& observed = "2026-12-15T07:00:00+00:00") {
    OrderedJson p = build_observation(fixture_candidate("candidate_145.json"), 1, std::nullopt, observed);
    p["qid"] = qid;
    return p;
}

TEST(ObservationOutbox, ExportsOnceADayPerFingerprintAndJournalsEveryFile) {
    OutboxWorld w;
    ObservationOutbox box = w.outbox();
    // Consent is checked before anything touches the disk: neither the folder nor the journal
    // exists after the refusal.
    EXPECT_EQ(code_of([&] { box.submit(payload_of(145), false); }), "ERR_OPTIN_REQUIRED");
    EXPECT_FALSE(std::filesystem::exists(w.folder()));
    EXPECT_FALSE(std::filesystem::exists(w.journal()));

    const ExportReceipt first = box.submit(payload_of(145), true);
    // The name joins the quest id and the outbox's clock in compact UTC form. The observed time of
    // the payload, 07:00:00, plays no part in it.
    EXPECT_EQ(first.file, (w.folder() / "obs_145_20261215T073521Z.json").string());
    EXPECT_EQ(first.today, 1);
    const Json written = Json::parse(read_file(first.file));
    // Submission time and submitter are added by the outbox, as the payload passed in has neither.
    EXPECT_EQ(written["submittedUtc"], "2026-12-15T07:35:21.000000+00:00");
    EXPECT_EQ(written["submittedBy"], "user");
    EXPECT_EQ(read_file(first.file).back(), '\n');

    // The same observation later that day, with another observed time.
    w.now = at("2026-12-15T09:00:00Z");
    // The observed time is not part of the fingerprint, so a new time alone does not make a new
    // observation.
    EXPECT_EQ(code_of([&] { box.submit(payload_of(145, "2026-12-15T08:59:00+00:00"), true); }), "ERR_DUPLICATE");
    w.now = at("2026-12-16T07:35:22Z");  // 24 h 1 s after the first
    // The duplicate window is over, and the count starts again at 1 because the calendar day has
    // changed.
    EXPECT_EQ(box.submit(payload_of(145), true).today, 1);

    // The journal as a fresh outbox reads it.
    ObservationOutbox reread = w.outbox();
    // The second outbox shares no memory with the first, so both entries must have come from the
    // journal file.
    ASSERT_EQ(reread.entries().size(), 2u);
    EXPECT_EQ(reread.entries()[0].fingerprint, first.fingerprint);
    EXPECT_EQ(reread.entries()[0].observations, 1);
    EXPECT_EQ(reread.pending_files().size(), 2u);
}

TEST(ObservationOutbox, KeepsTheDailyLimitAndTheNewestFiveHundredEntries) {
    OutboxWorld w;
    w.now = at("2026-12-15T10:00:00Z");
    ObservationOutbox box = w.outbox();
    for (int i = 1; i <= 10; ++i) {
        // Each export has its own quest id, so the duplicate rule never steps in and only the
        // daily count is tested. The exports run from 10:01 to 10:10.
        w.now = at("2026-12-15T10:00:00Z") + std::chrono::minutes(i);
        EXPECT_EQ(box.submit(payload_of(1000 + i), true).today, i);
    }
    // The eleventh export of the day is refused although its quest id is new.
    EXPECT_EQ(code_of([&] { box.submit(payload_of(2000), true); }), "ERR_RATE_LIMIT");
    w.now = at("2026-12-16T00:00:00Z");
    // Midnight is less than 14 hours after the last export, so the limit follows the UTC day and
    // not a sliding 24 hours. The same payload being accepted now also shows that the refused
    // attempt left no fingerprint behind.
    EXPECT_EQ(box.submit(payload_of(2000), true).today, 1);

    // A journal of 500 old entries gains one and drops the oldest.
    OrderedJson doc = {{"kind", "WAYLOFT_COMMUNITY_OUTBOX"}, {"schemaVersion", 1}, {"entries", OrderedJson::array()}};
    // Fingerprints run from f0 to f499, and the dates lie months back, so the old entries use up
    // none of the daily limit.
    for (int i = 0; i < 500; ++i)
        doc["entries"].push_back(OutboxEntry{"2026-01-01T00:00:00+00:00", i + 1, "f" + std::to_string(i), "x", "user", 1}
                                     .to_json());
    // This replaces the journal that the first outbox wrote. A new outbox is made afterwards so
    // that it starts from this content.
    write_file_atomic(w.journal(), doc.dump());
    ObservationOutbox full = w.outbox();
    full.submit(payload_of(3000), true);
    ASSERT_EQ(full.entries().size(), 500u);
    // The export makes 501 entries, so f0 is dropped from the front and the new one stands at the
    // back.
    EXPECT_EQ(full.entries().front().fingerprint, "f1");
    EXPECT_EQ(full.entries().back().qid, 3000);
}

TEST(ObservationOutbox, ReadsDamagedJournalsAsEmpty) {
    // Three kinds of damage: text that does not parse, a journal of another kind, and the right
    // kind with an object where the list of entries belongs.
    for (const std::string text : {"not json", R"({"kind":"OTHER","entries":[]})",
                                   R"({"kind":"WAYLOFT_COMMUNITY_OUTBOX","entries":{"a":1}})"}) {
        OutboxWorld w;
        write_file_atomic(w.journal(), text);
        // Opening must not throw on any of these; the outbox simply starts with no entries.
        EXPECT_TRUE(w.outbox().entries().empty()) << text;
    }
}

TEST(ObservationOutbox, LeavesNeitherFileNorEntryWhenAWriteFails) {
    // A folder that takes no file: read-only (where permissions bind), and
    // a refused rename of the staged file.
    if (::geteuid() != 0) {
        OutboxWorld w;
        std::filesystem::create_directories(w.folder());
        // The folder can still be listed and entered, but no file can be created in it, so the
        // export fails before a file is in place.
        std::filesystem::permissions(w.folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        ObservationOutbox box = w.outbox();
        EXPECT_THROW(box.submit(payload_of(145), true), IoError);
        std::filesystem::permissions(w.folder(), std::filesystem::perms::owner_all);
        EXPECT_TRUE(std::filesystem::is_empty(w.folder()));
        EXPECT_TRUE(box.entries().empty());
        EXPECT_FALSE(std::filesystem::exists(w.journal()));
    }
    {
        OutboxWorld w;
        ObservationOutbox box = w.outbox();
        // The hook refuses only the move of the export file to its .json name. The journal is told
        // apart by its file name, since it has the same extension.
        w.rename = [](const std::filesystem::path&, const std::filesystem::path& to) {
            return to.extension() == ".json" && to.filename() != "community_outbox.json" ? EROFS : 0;
        };
        EXPECT_THROW(box.submit(payload_of(145), true), IoError);
        // The folder must be quite empty, so the staged file has to be removed as well, not just
        // kept from its final name.
        EXPECT_TRUE(std::filesystem::is_empty(w.folder()));
        EXPECT_TRUE(box.entries().empty());
        EXPECT_FALSE(std::filesystem::exists(w.journal()));
    }
    {
        OutboxWorld w;
        ObservationOutbox box = w.outbox();
        // The opposite failure: the export's own rename really happens and only the journal's is
        // refused, so an export file that has reached its place must be taken back.
        w.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
            if (to.filename() == "community_outbox.json") return EACCES;
            std::error_code ec;
            std::filesystem::rename(from, to, ec);
            return ec.value();
        };
        EXPECT_THROW(box.submit(payload_of(145), true), IoError);
        // The entry must be gone from memory too, or the outbox would count an export that exists
        // nowhere on disk.
        EXPECT_TRUE(box.entries().empty());
        EXPECT_TRUE(std::filesystem::is_empty(w.folder())) << "the file went with its entry";
        EXPECT_FALSE(std::filesystem::exists(w.journal()));
        // The next export goes through once the journal can be written.
        w.rename = {};
        // It is the same payload on the same outbox. A leftover fingerprint would give
        // ERR_DUPLICATE here, and a counted failure would make today 2.
        EXPECT_EQ(box.submit(payload_of(145), true).today, 1);
    }
}

}  // namespace
}  // namespace helmdeck
