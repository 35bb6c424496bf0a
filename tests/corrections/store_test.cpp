/*
 * Runs CorrectionStore through approve, reject, needs-evidence, draft and undo, and compares the
 * records it returns with the JSON it leaves on disk. The fixture supplies a scratch directory,
 * the store path below it, and helpers that seed the file, parse it back and build a record with a
 * pickup. Tests that need existing content write it before they construct the store. The later
 * tests cover what happens to files the store cannot use, and reading while another thread saves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "helmdeck/corrections/correction_store.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace helmdeck;

namespace {

class CorrectionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = scratch.path();
        file = CorrectionStore::default_path(dir / "state");
    }
    // The parent directory has to be made first because an ofstream does not create directories.
    // The temporary stream closes at the end of its statement, so the text is on disk before a
    // store is built on it.
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    Json on_disk() { return Json::parse(read_file(file)); }

    static QuestCorrection with_pickup(long long qid) {
        QuestCorrection r = QuestCorrection::blank(qid);
        r.set_pickup(make_endpoint("NPC", 3, "Gornek", 1413, 0.5, 0.3));
        return r;
    }

    ScratchDir scratch;
    fs::path dir, file;
};

}  // namespace

TEST_F(CorrectionStoreTest, ApproveBlankRecordThenUndoRenumbers) {
    CorrectionStore store(file);
    const QuestCorrection blank = with_pickup(5001);
    const QuestCorrection stored = store.approve(blank, "ana");

    EXPECT_EQ(stored.rev(), 1);
    EXPECT_EQ(stored.status(), "APPROVED");
    EXPECT_EQ(stored.by(), "ana");
    // One approval gives both fields the same time, while the creation time stays that of the
    // record passed in.
    EXPECT_EQ(stored.approved_utc(), stored.updated_utc());
    EXPECT_EQ(stored.created_utc(), blank.created_utc());
    ASSERT_EQ(stored.history().size(), 1u);
    EXPECT_EQ(stored.history()[0]["op"], "APPROVE");

    const Json disk = on_disk();
    EXPECT_EQ(disk["kind"], "WAYLOFT_QUEST_CORRECTIONS");
    ASSERT_EQ(disk["revisions"].size(), 1u);
    EXPECT_EQ(disk["revisions"][0]["rev"], 1);
    // The first operation on a quest has no earlier record, so "before" is null. Undo turns that
    // back into absence, which is why record(5001) is empty further down.
    EXPECT_TRUE(disk["revisions"][0]["before"].is_null());
    EXPECT_EQ(disk["revisions"][0]["after"], stored.json());
    EXPECT_EQ(disk["records"]["5001"], stored.json());
    EXPECT_EQ(CorrectionStore(file).record(5001), stored);  // a fresh load sees the same

    EXPECT_TRUE(store.can_undo());
    const auto undone = store.undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ((*undone)["op"], "APPROVE");
    EXPECT_FALSE(store.record(5001));
    EXPECT_FALSE(store.can_undo());
    EXPECT_TRUE(on_disk()["records"].empty());
    EXPECT_FALSE(store.undo());

    // Undo took the revision out of the log instead of adding a new one, so numbering starts at 1
    // again, here for a different quest.
    store.save_draft(with_pickup(7));
    EXPECT_EQ(store.document()["revisions"][0]["rev"], 1);
}

TEST_F(CorrectionStoreTest, OperationsChainHistoryAndUndoRestoresTheEarlierRecord) {
    CorrectionStore store(file);
    const QuestCorrection approved = store.approve(with_pickup(10), "ana");
    QuestCorrection edited = approved;
    edited.json()["futureField"] = {{"kept", true}};  // fields the store does not know survive
    const QuestCorrection rejected = store.reject(edited, "bo");

    EXPECT_EQ(rejected.status(), "REJECTED");
    EXPECT_EQ(rejected.rev(), 2);
    // Rejecting keeps the time of the earlier approval, so the status has to be read to know
    // whether a record is approved now.
    EXPECT_EQ(rejected.approved_utc(), approved.approved_utc());
    EXPECT_EQ(rejected.created_utc(), approved.created_utc());
    EXPECT_EQ(rejected.history().size(), 2u);
    EXPECT_EQ(rejected.json()["futureField"]["kept"], true);
    EXPECT_TRUE(store.overlay().empty());
    EXPECT_EQ(store.status_for(10), "REJECTED");

    const QuestCorrection flagged = store.needs_evidence(rejected, "bo");
    EXPECT_EQ(flagged.status(), "NEEDS_EVIDENCE");
    // Index 2 is the third operation, after approve and reject. Its "before" is the whole rejected
    // record, the unknown futureField included.
    EXPECT_EQ(store.document()["revisions"][2]["before"], rejected.json());

    // The first undo takes back the needs-evidence step and the second the rejection, which leaves
    // revision 1, the approval, as the current record.
    store.undo();
    store.undo();
    EXPECT_EQ(store.record(10), approved);
    EXPECT_EQ(store.approved_ids(), (std::set<long long>{10}));
    // apply_op works on a plain document without a file, and an operation name it does not know
    // throws.
    Json doc = empty_store();
    EXPECT_THROW(apply_op(doc, "DELETE", approved), ValueError);
}

TEST_F(CorrectionStoreTest, OverlayHoldsOnlyApprovedRecords) {
    CorrectionStore store(file);
    QuestCorrection a = with_pickup(1);
    a.set_objectives(Json::array({make_objective("x", 1413, 0.1, 0.2)}));
    // With the member missing altogether, the overlay still has to give an empty note.
    a.json().erase("note");
    store.approve(a, "u");
    store.save_draft(with_pickup(2));
    store.reject(with_pickup(3), "u");
    store.needs_evidence(with_pickup(4), "u");

    const auto overlay = store.overlay();
    ASSERT_EQ(overlay.size(), 1u);
    const ApprovedCorrection& one = overlay.at(1);
    EXPECT_EQ(one.pickup["name"], "Gornek");
    EXPECT_EQ(one.objectives.size(), 1u);
    EXPECT_EQ(one.note, "");
    EXPECT_EQ(one.source_url, "");
}

TEST(CorrectionOverlay, OnlyDigitKeysNameQuests) {
    Json store = {{"records", Json::object()}};
    // The inner qid is 12 and the status is APPROVED for all seven keys, so the key text alone
    // decides. Leading space, signs, a trailing letter and the empty key are refused, and so is
    // the twenty-digit key, which does not fit in 64 bits.
    for (const char* key : {"12", " 13", "-5", "+7", "14x", "", "99999999999999999999"})
        store["records"][key] = {{"qid", 12}, {"status", "APPROVED"}};
    const auto overlay = approved_overlay(store);
    ASSERT_EQ(overlay.size(), 1u);
    EXPECT_EQ(overlay.begin()->first, 12);
}

TEST_F(CorrectionStoreTest, RecordsNewestFirstWhateverTheQuestIds) {
    write(R"({"kind":"WAYLOFT_QUEST_CORRECTIONS","schemaVersion":1,"revisions":[],"records":{
      "1":{"qid":1,"status":"DRAFT","updatedUtc":"2026-01-01T00:00:00+00:00"},
      "2":{"qid":2,"status":"DRAFT","updatedUtc":"2026-03-01T00:00:00+00:00"},
      "3":{"qid":3,"status":"DRAFT"},
      "4":{"qid":4,"status":"DRAFT","updatedUtc":"2026-03-01T00:00:00+00:00"},
      "5":{"qid":5,"status":"DRAFT","updatedUtc":"2026-02-01T00:00:00+00:00"}}})");
    CorrectionStore store(file);
    std::vector<long long> order;
    for (const QuestCorrection& r : store.records()) order.push_back(*r.qid());
    // Quests 2 and 4 share the March time and stay in that order, then come February (5) and
    // January (1). Quest 3 has no updatedUtc and sorts last.
    EXPECT_EQ(order, (std::vector<long long>{2, 4, 5, 1, 3}));
}

TEST_F(CorrectionStoreTest, FileFormSortsKeysKeepsNonAscii) {
    CorrectionStore store(file);
    QuestCorrection r = with_pickup(9);
    r.set_note("Žár");
    store.save_draft(r);
    const std::string text = read_file(file);
    EXPECT_NE(text.find("\"note\": \"Žár\""), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(text.rfind("{\n  \"kind\": ", 0), 0u);
    EXPECT_LT(text.find("\"records\""), text.find("\"revisions\""));
    EXPECT_LT(text.find("\"revisions\""), text.find("\"schemaVersion\""));
    EXPECT_EQ(text, pretty_json(on_disk(), 2, false) + "\n");
}

TEST_F(CorrectionStoreTest, DamagedFilesAreSetAsideAndNothingIsLost) {
    struct Case {
        const char* what;
        const char* text;
        // True when the file is moved aside on loading, false when it stays in place until the
        // first save.
        bool moved_at_once;
    };
    const Case cases[] = {
        {"broken JSON", "{\"kind\": \"WAYLOFT_QUEST_CORRECTIONS\", ", true},
        {"an array", "[1, 2]", false},
        {"another kind", "{\"kind\":\"OTHER\",\"records\":{}}", false},
        {"records of the wrong shape", "{\"kind\":\"WAYLOFT_QUEST_CORRECTIONS\",\"records\":[]}", false},
    };
    for (const Case& c : cases) {
        // Clears the set-aside file of the previous case, which would otherwise satisfy or break
        // the exists check below.
        fs::remove_all(dir);
        write(c.text);
        CorrectionStore store(file);
        EXPECT_TRUE(store.records().empty()) << c.what;
        EXPECT_FALSE(store.can_undo()) << c.what;
        const fs::path aside = file.parent_path() / "quest_corrections.corrupt.json";
        EXPECT_EQ(fs::exists(aside), c.moved_at_once) << c.what;
        if (!c.moved_at_once) EXPECT_EQ(read_file(file), c.text) << c.what;

        store.save_draft(with_pickup(3));
        // After a save, all four cases end alike: the original bytes are in the set-aside file and
        // the store file holds the one new record.
        EXPECT_EQ(read_file(aside), c.text) << c.what;
        EXPECT_EQ(on_disk()["records"].size(), 1u) << c.what;
    }
}

TEST_F(CorrectionStoreTest, SaveRefusesWhenAForeignFileCannotBeMoved) {
    write("[\"mine\"]");
    // The second argument stands in for the move and reports failure. An array is not a store
    // document, so saving must first move it away, and when that fails the save throws and leaves
    // the file as it was.
    CorrectionStore store(file, [](const fs::path&, const fs::path&) { return false; });
    EXPECT_THROW(store.save_draft(with_pickup(3)), StoreFileError);
    EXPECT_EQ(read_file(file), "[\"mine\"]");
    EXPECT_TRUE(store.record(3));  // the change is kept in memory
}

TEST_F(CorrectionStoreTest, ReadersOnAnotherThreadSeeWholeChanges) {
    CorrectionStore store(file);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const Json doc = store.document();
            // The quest ids are distinct, so one save adds one record and one revision. Unequal
            // sizes would mean that the reader saw half a change.
            if (doc["records"].size() != doc["revisions"].size()) ++torn;
        }
    });
    for (int q = 1; q <= 60; ++q) store.save_draft(with_pickup(q));
    done = true;
    // The join comes before torn is read, so the count is final; destroying a thread that is still
    // joinable would end the program.
    reader.join();
    EXPECT_EQ(torn, 0);
}
