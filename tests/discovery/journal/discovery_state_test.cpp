/*
 * Checks the journal that remembers discovery passes in a JSON file and decides when the next
 * local scan is due. Recording a scan or a remote refresh appends an entry to the data held in
 * DiscoveryState and saves it at once, so a second object over the same path sees the result. The
 * throttle reads the last local scan time from that data, and the offline view condenses the same
 * data with a due flag. Wherever the hour matters, the tests pass a fixed time. The last test
 * covers separate statistics that merge a pass summary, the corrections and the release record.
 */
#include "helmdeck/discovery/journal/discovery_state.hpp"

#include <gtest/gtest.h>

#include "helmdeck/corrections/quest_correction.hpp"
#include "helmdeck/discovery/journal/discovery_stats.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using namespace helmdeck;
using namespace std::chrono_literals;

namespace {

// Unreadable text fails the test but does not stop it; the caller then goes on with the default
// time point.
stamps::TimePoint at(const std::string& iso) {
    stamps::TimePoint t;
    EXPECT_TRUE(stamps::parse_iso(iso, t)) << iso;
    return t;
}

// Starting from the empty journal keeps the rest of the data valid, so a case differs in the scan
// time alone.
OrderedJson with_last_scan(const OrderedJson& value) {
    OrderedJson data = empty_discovery_data();
    data["lastLocalScanUtc"] = value;
    return data;
}

}  // namespace

TEST(DiscoveryJournal, ThrottleReadsTheLastLocalScan) {
    const auto now = at("2026-05-02T12:00:00+00:00");
    struct Case {
        const char* what;
        OrderedJson last;
        bool due;
    };
    // The limit is 20 hours and includes its end: seen from noon on 2 May, it falls at 16:00 UTC
    // the day before. The +02:00 row reads 18:00 but means 16:00 UTC, so it is due, while ignoring
    // the offset would make it 18 hours and not due. A value that cannot be read as a time counts
    // as no scan at all.
    const Case cases[] = {
        {"19 h 59 min ago", "2026-05-01T16:01:00+00:00", false},
        {"exactly 20 h ago", "2026-05-01T16:00:00+00:00", true},
        {"trailing Z, 19 h ago", "2026-05-01T17:00:00Z", false},
        {"trailing Z, 21 h ago", "2026-05-01T15:00:00Z", true},
        {"no offset is UTC, 19 h ago", "2026-05-01T17:00:00", false},
        {"other offset, 20 h ago in UTC", "2026-05-01T18:00:00+02:00", true},
        {"microseconds", "2026-05-02T11:59:59.500000+00:00", false},
        {"not a time", "garbage", true},
        {"not text", 12345, true},
        {"absent", nullptr, true},
        {"in the future", "2026-05-03T00:00:00+00:00", false},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_due(with_last_scan(c.last), now), c.due) << c.what;
    // A future time becomes due 20 hours after itself.
    const OrderedJson future = with_last_scan("2026-05-03T00:00:00+00:00");
    EXPECT_FALSE(scan_due(future, at("2026-05-03T19:59:59+00:00")));
    EXPECT_TRUE(scan_due(future, at("2026-05-03T20:00:00+00:00")));
    // Data that is not even an object is treated as a journal without a scan.
    EXPECT_TRUE(scan_due(OrderedJson::array(), now));
}

TEST(DiscoveryJournal, RecordingKeepsSixtyEntriesAndMovesOnlyItsOwnTime) {
    ScratchDir dir;
    // The test does not create the state folder itself; the first recording has to succeed without
    // it.
    const auto file = discovery_state_path(dir.path() / "state");
    DiscoveryState state(file);
    EXPECT_TRUE(scan_due(state.data));

    // The summary leaves out providersMissing and sourceShas on purpose, so the entry has to fill
    // them with an empty array and an empty object.
    OrderedJson summary = OrderedJson::object();
    summary["totalNewToBaseline"] = 7;
    summary["totalScanned"] = 90;
    summary["accepted"] = 3;
    summary["review"] = 2;
    summary["blocked"] = 2;
    summary["baselineQuests"] = 500;
    summary["providersInstalled"] = 1;
    summary["providerStatus"] =
        OrderedJson::array({{{"id", "questie"}, {"state", "installed"}}, {{"id", "eq"}, {"state", "missing"}}});
    // The quarter second shows that microseconds survive the trip from time point to text.
    const auto t0 = at("2026-05-01T10:00:00.250000+00:00");
    const OrderedJson first = record_scan(state, summary, "auto", t0);
    EXPECT_EQ(first["utc"], "2026-05-01T10:00:00.250000+00:00");
    EXPECT_EQ(first["trigger"], "auto");
    EXPECT_EQ(first["totalNew"], 7);
    EXPECT_EQ(first["providersMissing"], OrderedJson::array());  // absent in the summary
    EXPECT_EQ(first["sourceShas"], OrderedJson::object());
    // The array of provider objects is folded into one object that maps each id to its state.
    EXPECT_EQ(first["providerStates"], (OrderedJson{{"questie", "installed"}, {"eq", "missing"}}));
    EXPECT_FALSE(scan_due(state.data, t0 + 19h));

    // A remote refresh leaves the throttle where it was.
    const OrderedJson refresh = note_remote_refresh(state, std::nullopt, t0 + 1h);
    EXPECT_EQ(refresh["kind"], "remote_refresh");
    EXPECT_EQ(refresh["summary"], OrderedJson::object());
    EXPECT_EQ(state.data["lastLocalScanUtc"], first["utc"]);
    EXPECT_EQ(state.data["lastRemoteRefreshUtc"], "2026-05-01T11:00:00.250000+00:00");

    // With the first scan, the first refresh, these 60 and the refresh after them, 63 entries are
    // recorded. The cap of 60 drops the oldest three, among them the scan of minute 0, so the
    // front entry is the one of minute 1.
    for (int i = 0; i < 60; ++i) record_scan(state, OrderedJson::object(), "manual", t0 + 2h + std::chrono::minutes(i));
    note_remote_refresh(state, OrderedJson{{"ok", true}}, t0 + 5h);
    ASSERT_EQ(state.data["scans"].size(), 60u);
    EXPECT_EQ(state.data["scans"].back()["kind"], "remote_refresh");
    EXPECT_EQ(state.data["scans"].front()["utc"], stamps::iso_utc(t0 + 2h + 1min));
    // A number missing from the summary is stored as null, which keeps "unknown" apart from zero.
    EXPECT_EQ(state.data["scans"].front()["totalNew"], nullptr);

    // What was saved reads back the same, through a new journal.
    DiscoveryState again(file);
    EXPECT_EQ(again.data, state.data);
    // Saving must not leave its temporary file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "state" / "discovery_state.tmp"));
    const auto view = offline_state(again.data, t0 + 30h);
    EXPECT_EQ(view["scanCount"], 60);
    // The last manual scan was at minute 59; the later refresh at five hours did not move this
    // time. From there to t0 + 30h is 27 hours and one minute, hence due.
    EXPECT_EQ(view["lastLocalScanUtc"], stamps::iso_utc(t0 + 2h + 59min));
    EXPECT_EQ(view["due"], true);
}

TEST(DiscoveryJournal, ForeignDamagedAndExtendedFiles) {
    ScratchDir dir;
    const auto file = dir.path() / "discovery_state.json";
    const OrderedJson empty = empty_discovery_data();
    // The year 2999 would hold the throttle shut for centuries if it were kept, so a scan that is
    // due proves the whole content was discarded. A missing kind is refused just like a foreign
    // one.
    const char* empties[] = {
        R"({"kind":"SOMETHING_ELSE","lastLocalScanUtc":"2999-01-01T00:00:00+00:00"})",
        "not json",
        "[1,2]",
        R"({"lastLocalScanUtc":"2999-01-01T00:00:00+00:00"})",
    };
    for (const char* text : empties) {
        write_file_atomic(file, text);
        DiscoveryState state(file);
        EXPECT_EQ(state.data, empty) << text;
        EXPECT_TRUE(scan_due(state.data)) << text;
    }

    // A file of the right kind is read field by field: the unknown key is dropped, the missing
    // refresh time becomes null, and the scans and the scan time are kept.
    write_file_atomic(file, R"({"kind":"WAYLOFT_DISCOVERY_STATE","extra":1,"scans":[{"utc":"x"}],)"
                            R"("lastLocalScanUtc":"2026-05-01T10:00:00Z"})");
    DiscoveryState state(file);
    EXPECT_FALSE(state.data.contains("extra"));
    EXPECT_EQ(state.data["scans"].size(), 1u);
    EXPECT_EQ(state.data["lastRemoteRefreshUtc"], nullptr);
    EXPECT_FALSE(scan_due(state.data, at("2026-05-01T12:00:00+00:00")));
    // Saving writes what is in memory, so the key dropped on loading disappears from the file as
    // well.
    state.save();
    const std::string saved = read_file(file);
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    // rfind with position 0 tests for a prefix. It fixes the two-space indent and the first two
    // keys, and schemaVersion is written although the input had none.
    EXPECT_EQ(saved.rfind("{\n  \"kind\": \"WAYLOFT_DISCOVERY_STATE\",\n  \"schemaVersion\": 1,", 0), 0u) << saved;
}

TEST(DiscoveryJournal, FailedSaveReachesTheCaller) {
    ScratchDir dir;
    write_file_atomic(dir.path() / "state", "a file where the folder should be");
    // Opening the journal does not throw here, even though its folder is a plain file; the error
    // appears when a recording tries to save.
    DiscoveryState state(discovery_state_path(dir.path() / "state"));
    EXPECT_THROW(record_scan(state, OrderedJson::object()), IoError);
}

TEST(DiscoveryStatsTest, MergesPassCountsCorrectionsAndRelease) {
    // A null status removes the key altogether, which is a different case from an empty or unknown
    // status. The records share quest id 100, so the counts below are of records and not of
    // distinct quests.
    auto record = [](const char* status) {
        QuestCorrection c = QuestCorrection::blank(100);
        if (status) c.json()["status"] = status;
        else c.json().erase("status");
        return c;
    };
    const std::vector<QuestCorrection> three = {record("APPROVED"), record("REJECTED"), record("DRAFT")};

    // Without a summary or release the values are null, while the correction counts are real
    // numbers. The draft counts as reviewed but neither as approved nor as rejected.
    const DiscoveryStats none = discovery_stats(std::nullopt, three, std::nullopt);
    EXPECT_EQ(none.to_json(), (OrderedJson{{"scanned", nullptr},
                                           {"new", nullptr},
                                           {"accepted", nullptr},
                                           {"needsReview", nullptr},
                                           {"blocked", nullptr},
                                           {"reviewed", 3},
                                           {"approved", 1},
                                           {"rejected", 1},
                                           {"released", nullptr}}));

    const OrderedJson summary = {{"totalScanned", 40}, {"totalNewToBaseline", 9}, {"accepted", 4}, {"review", 3}};
    const DiscoveryStats some =
        discovery_stats(summary, {record("APPROVED"), record(nullptr)}, OrderedJson{{"dbVersion", "2026.05.01"}});
    EXPECT_EQ(some.scanned, 40);
    EXPECT_EQ(some.new_quests, 9);
    EXPECT_EQ(some.needs_review, 3);
    // A summary that lacks one field leaves just that field unset; the others are still filled.
    EXPECT_EQ(some.blocked, std::nullopt);
    EXPECT_EQ(some.reviewed, 2);
    EXPECT_EQ(some.rejected, 0);
    EXPECT_EQ(some.released, "2026.05.01");
    // Records without a status are gathered under "?" so that the counts still add up to the
    // number of records.
    EXPECT_EQ(review_status_counts({record(nullptr), record("DRAFT"), record(nullptr)}),
              (std::map<std::string, std::int64_t>{{"?", 2}, {"DRAFT", 1}}));
}
