#include <gtest/gtest.h>

#include <map>
#include <string>

#include "helmdeck/datasync/feed/release_staging.hpp"
#include "helmdeck/datasync/update_error.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helpers/scratch_dir.hpp"

using helmdeck::Json;

namespace {

const char* MANIFEST = "https://feed.example.org/db/stable/manifest.json";

// Serves bodies by address and records what was asked.
struct FakeFeed {
    std::map<std::string, std::string> bodies;
    std::vector<std::string> asked;
    std::vector<std::size_t> limits;

    helmdeck::Fetcher fetcher() {
        return [this](const std::string& address, const helmdeck::FetchOptions& options) {
            asked.push_back(address);
            limits.push_back(options.max_bytes);
            const auto it = bodies.find(address);
            if (it == bodies.end()) throw helmdeck::UpdateError("ERR_FETCH:HTTP_404");
            return it->second;
        };
    }
};

Json entry(const std::string& name, const std::string& body) {
    return Json{{"name", name}, {"sha256", helmdeck::sha256_hex(body)}, {"size", body.size()}, {"url", name}};
}

helmdeck::ManifestCheck checked(Json files) {
    const Json m{{"kind", "WAYLOFT_DATASYNC_MANIFEST"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                 {"minAddonBridgeVersion", 1}, {"files", std::move(files)}};
    auto check = helmdeck::validate_manifest(m, MANIFEST);
    EXPECT_TRUE(check.errors.empty());
    return check;
}

std::string address(const std::string& name) { return std::string("https://feed.example.org/db/stable/") + name; }

template <class F>
std::string refusal(F&& f) {
    try {
        f();
    } catch (const helmdeck::UpdateError& e) {
        return e.what();
    }
    return "no refusal";
}

const std::string RELEASE = R"({"kind":"WAYLOFT_DATASYNC_RELEASE","schemaVersion":1,"dbVersion":"2026.10.18-1","records":[]})";

}  // namespace

TEST(Staging, VerifiedFilesLandUnderTheVersionFolder) {
    ScratchDir dir;
    FakeFeed feed;
    feed.bodies[address("release.json")] = RELEASE;
    feed.bodies[address("notes.txt")] = "notes";
    const auto check = checked(Json::array({entry("release.json", RELEASE), entry("notes.txt", "notes")}));
    const auto stage = helmdeck::stage_files(check, feed.fetcher(), dir / "root");
    EXPECT_EQ(stage, dir / "root" / "2026.10.18-1");
    EXPECT_EQ(helmdeck::read_file(stage / "release.json"), RELEASE);
    EXPECT_EQ(helmdeck::read_file(stage / "notes.txt"), "notes");
    EXPECT_FALSE(std::filesystem::exists(stage / "release.json.part"));
    EXPECT_EQ(feed.asked, (std::vector<std::string>{address("release.json"), address("notes.txt")}));
    EXPECT_EQ(feed.limits, (std::vector<std::size_t>{67108864, 67108864}));

    // A declared digest in upper case matches.
    Json upper = entry("release.json", RELEASE);
    std::string digest = upper["sha256"];
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper["sha256"] = digest;
    EXPECT_NO_THROW(helmdeck::stage_files(checked(Json::array({upper})), feed.fetcher(), dir / "root"));
}

TEST(Staging, MismatchesStopAndKeepOnlyVerifiedFiles) {
    ScratchDir dir;
    FakeFeed feed;
    feed.bodies[address("release.json")] = RELEASE;
    feed.bodies[address("short.bin")] = "12345";
    Json declared_longer = entry("short.bin", "123456");
    const auto check = checked(Json::array({entry("release.json", RELEASE), declared_longer}));
    EXPECT_EQ(refusal([&] { helmdeck::stage_files(check, feed.fetcher(), dir.path()); }), "short.bin:ERR_SIZE_MISMATCH");
    EXPECT_TRUE(std::filesystem::exists(dir / "2026.10.18-1/release.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "2026.10.18-1/short.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir / "2026.10.18-1/short.bin.part"));

    Json wrong_digest = entry("short.bin", "12345");
    wrong_digest["sha256"] = helmdeck::sha256_hex("54321");
    EXPECT_EQ(refusal([&] { helmdeck::stage_files(checked(Json::array({wrong_digest, entry("release.json", RELEASE)})),
                                                  feed.fetcher(), dir.path()); }),
              "short.bin:ERR_SHA_MISMATCH");

    // The fetcher's refusal passes unchanged; an unresolved entry names itself.
    feed.bodies.clear();
    EXPECT_EQ(refusal([&] { helmdeck::stage_files(check, feed.fetcher(), dir.path()); }), "ERR_FETCH:HTTP_404");
    auto unresolved = check;
    unresolved.files[0].resolved.reset();
    EXPECT_EQ(refusal([&] { helmdeck::stage_files(unresolved, feed.fetcher(), dir.path()); }), "release.json:ERR_NOT_RESOLVED");
}

TEST(Staging, TheStagedReleaseIsValidatedInFull) {
    ScratchDir dir;
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }), "release:ERR_MISSING");
    std::filesystem::create_directories(dir / "release.json");
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }), "release:ERR_MISSING");
    std::filesystem::remove(dir / "release.json");
    dir.write("release.json", "{\"kind\":");
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }), "release:ERR_JSON");
    dir.write("release.json", std::string(100, '[') + std::string(100, ']'));
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }), "release:ERR_JSON");
    dir.write("release.json", "{\"kind\":\"WAYLOFT_DATASYNC_RELEASE\",\"schemaVersion\":1,\"dbVersion\":\"1\",\"records\":[99999999999999999999]}");
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }), "release:ERR_JSON");

    dir.write("data.json", RELEASE);
    EXPECT_EQ(helmdeck::load_staged_release(dir.path(), nullptr, "data.json")["dbVersion"], "2026.10.18-1");

    const std::string bad =
        R"({"kind":"WAYLOFT_DATASYNC_RELEASE","schemaVersion":1,"dbVersion":"2026.10.18-1","records":[)"
        R"({"qid":7,"name":"Ž","source":"S","confidence":"HIGH","conflict":"NONE","revision":1,"pickup":{"mapID":5,"x":0.5,"y":0.5}},)"
        R"({"qid":8,"source":"S","confidence":"HIGH","conflict":"NONE","revision":0}]})";
    dir.write("release.json", bad);
    const helmdeck::KnownMaps known{1412};
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path(), &known); }),
              "release:ERR_VALIDATION:{\"release\": [], \"records\": {\"7\": [\"pickup:ERR_UNKNOWN_MAP:5\"], "
              "\"8\": [\"record:ERR_BAD_REVISION\"]}}");
    dir.write("release.json", R"({"kind":"X","schemaVersion":1,"dbVersion":"1","records":[]})");
    EXPECT_EQ(refusal([&] { helmdeck::load_staged_release(dir.path()); }),
              "release:ERR_VALIDATION:{\"release\": [\"release:ERR_KIND\"], \"records\": {}}");
}

TEST(Staging, ChannelMarker) {
    ScratchDir dir;
    EXPECT_FALSE(helmdeck::channel_manifest_url(dir / "feed_channel.json").has_value());
    const auto marker = dir.write("feed_channel.json", R"({"manifestUrl": "  https://feed.example.org/db/stable/manifest.json "})");
    EXPECT_EQ(helmdeck::channel_manifest_url(marker), "https://feed.example.org/db/stable/manifest.json");
    for (const char* text : {R"({"manifestUrl": "  "})", R"({"manifestUrl": 5})", "not json", "[]"}) {
        dir.write("feed_channel.json", text);
        EXPECT_FALSE(helmdeck::channel_manifest_url(marker).has_value()) << text;
    }
}
