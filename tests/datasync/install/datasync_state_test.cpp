#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "helmdeck/datasync/install/datasync_state.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::DataSyncState;
using helmdeck::Json;
using helmdeck::OrderedJson;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> keys_of(const OrderedJson& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

const std::vector<std::string> MEMBERS{"kind",         "schemaVersion",   "installed", "backup",
                                       "lastCheckUtc", "lastCheckResult", "history",   "consents"};

}  // namespace

TEST(DataSyncState, SavesTheEightMembersInOrderAndReadsThemBack) {
    ScratchDir dir;
    const fs::path file = DataSyncState::default_path(dir / "state");
    EXPECT_EQ(file.filename(), "datasync_state.json");
    DataSyncState state(file);
    EXPECT_EQ(state.data(), DataSyncState::initial());
    state.data()["lastCheckResult"] = "ok";
    state.consent("install", "2026.1.1", "tester");
    state.event("install", "2026.1.1", "PUBLISHED");
    state.save();

    const std::string text = helmdeck::read_file(file);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(keys_of(OrderedJson::parse(text)), MEMBERS);
    EXPECT_EQ(keys_of(OrderedJson::parse(text)["consents"][0]),
              (std::vector<std::string>{"utc", "action", "dbVersion", "by"}));
    EXPECT_EQ(keys_of(OrderedJson::parse(text)["history"][0]),
              (std::vector<std::string>{"utc", "action", "dbVersion", "detail"}));
    const DataSyncState again(file);
    EXPECT_EQ(again.data(), state.data());
    EXPECT_EQ(again.installed_version(), std::nullopt);
}

TEST(DataSyncState, DamagedJournalsAreMovedAsideAndWrongMembersKeepTheirStart) {
    const struct {
        const char* what;
        std::string text;
        bool moved_aside;
    } cases[] = {
        {"not JSON", "{\"kind\": \"WAYLOFT_DATASYNC_STATE\", ", true},
        {"foreign kind", R"({"kind": "OTHER", "consents": [{"action": "install"}]})", true},
        {"a list", "[1, 2]", true},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        const fs::path file = dir.write("state/datasync_state.json", c.text);
        DataSyncState state(file);
        EXPECT_EQ(state.data(), DataSyncState::initial()) << c.what;
        state.consent("rollback", std::nullopt);
        state.save();
        // The old journal (with whatever consents it held) is kept aside.
        bool found = false;
        for (const auto& entry : fs::directory_iterator(dir / "state"))
            if (entry.path().filename().string().find(".corrupt") != std::string::npos)
                found = helmdeck::read_file(entry.path()) == c.text;
        EXPECT_EQ(found, c.moved_aside) << c.what;
        EXPECT_EQ(DataSyncState(file).data()["consents"].size(), 1u) << c.what;
    }

    ScratchDir dir;
    const fs::path file = dir.write("state/datasync_state.json", R"({
        "kind": "WAYLOFT_DATASYNC_STATE", "installed": "yes", "backup": {"dir": null, "absent": true},
        "lastCheckUtc": 5, "lastCheckResult": "ok", "history": {}, "consents": [{"action": "install"}],
        "extra": 1})");
    const DataSyncState state(file);
    OrderedJson expected = DataSyncState::initial();
    expected["backup"] = {{"dir", nullptr}, {"absent", true}};
    expected["lastCheckResult"] = "ok";
    expected["consents"] = {{{"action", "install"}}};
    EXPECT_EQ(state.data(), expected);
}

TEST(DataSyncState, HistoryKeepsTheLast200EventsAndEveryConsent) {
    ScratchDir dir;
    DataSyncState state(dir / "state/datasync_state.json");
    for (int i = 0; i < 201; ++i) {
        state.consent(i % 2 ? "rollback" : "install", std::to_string(i), "tester");
        state.event(i % 2 ? "rollback" : "install", std::to_string(i), "detail");
    }
    state.save();
    const DataSyncState again(dir / "state/datasync_state.json");
    const OrderedJson& history = again.data()["history"];
    ASSERT_EQ(history.size(), 200u);
    EXPECT_EQ(history.front()["dbVersion"], "1");
    EXPECT_EQ(history.back()["dbVersion"], "200");
    EXPECT_EQ(again.data()["consents"].size(), 201u);
    EXPECT_EQ(again.data()["consents"][0]["by"], "tester");
}

TEST(DataSyncState, ReleaseCopiesAreSortedWholeAndUnreadableOnesReadAsNone) {
    ScratchDir dir;
    const fs::path copy = dir / "state/datasync_installed_release.json";
    const Json release = {{"records", Json::array()}, {"dbVersion", "1.2"}, {"kind", "K"}};
    helmdeck::write_release_copy(copy, release);
    EXPECT_EQ(helmdeck::read_file(copy), "{\n  \"dbVersion\": \"1.2\",\n  \"kind\": \"K\",\n  \"records\": []\n}\n");
    EXPECT_EQ(helmdeck::read_release_copy(copy), release);
    dir.write("state/broken.json", "{ nope");
    EXPECT_EQ(helmdeck::read_release_copy(dir / "state/broken.json"), std::nullopt);
    EXPECT_EQ(helmdeck::read_release_copy(dir / "state/missing.json"), std::nullopt);

    // A refused write leaves the copy as it was.
    helmdeck::AtomicWriteOptions refuse;
    refuse.rename = [](const fs::path&, const fs::path&) { return EIO; };
    EXPECT_THROW(helmdeck::write_release_copy(copy, Json{{"dbVersion", "9"}}, refuse), helmdeck::IoError);
    EXPECT_EQ(helmdeck::read_release_copy(copy), release);
}
