#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helmdeck/datasync/feed/manifest_check.hpp"

using helmdeck::Json;
using helmdeck::validate_manifest;
using Codes = std::vector<std::string>;

namespace {

const char* MANIFEST = "https://feed.example.org/db/stable/manifest.json";
const std::string DIGEST(64, 'a');

Json entry(const std::string& name, long long size = 100) {
    return Json{{"name", name}, {"sha256", DIGEST}, {"size", size}, {"url", "../releases/2026.10.18-1/" + name}};
}

Json manifest_with(Json files) {
    return Json{{"kind", "WAYLOFT_DATASYNC_MANIFEST"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
                {"minAddonBridgeVersion", 1}, {"files", std::move(files)}};
}

Json good_manifest() { return manifest_with(Json::array({entry("release.json")})); }

struct Case {
    const char* what;
    std::function<void(Json&)> change;
    Codes codes;
};

}  // namespace

TEST(ManifestCheck, ManifestLevelCodes) {
    const std::vector<Case> cases = {
        {"clean", [](Json&) {}, {}},
        {"kind", [](Json& m) { m["kind"] = "WAYLOFT_DATASYNC_RELEASE"; }, {"manifest:ERR_KIND"}},
        {"schema", [](Json& m) { m["schemaVersion"] = "1"; }, {"manifest:ERR_SCHEMA"}},
        {"version", [](Json& m) { m["dbVersion"] = "2026-10-18"; }, {"manifest:ERR_DBVERSION"}},
        {"bridge missing", [](Json& m) { m.erase("minAddonBridgeVersion"); }, {"manifest:ERR_MINBRIDGE"}},
        {"bridge zero", [](Json& m) { m["minAddonBridgeVersion"] = 0; }, {"manifest:ERR_MINBRIDGE"}},
        {"bridge real", [](Json& m) { m["minAddonBridgeVersion"] = 1.0; }, {"manifest:ERR_MINBRIDGE"}},
        {"bridge too new", [](Json& m) { m["minAddonBridgeVersion"] = 2; }, {"manifest:ERR_BRIDGE_TOO_NEW"}},
        {"files missing", [](Json& m) { m.erase("files"); }, {"manifest:ERR_FILES", "manifest:ERR_NO_RELEASE_FILE"}},
        {"files empty", [](Json& m) { m["files"] = Json::array(); }, {"manifest:ERR_FILES", "manifest:ERR_NO_RELEASE_FILE"}},
        {"three times 50 MiB", [](Json& m) {
             m["files"] = Json::array({entry("release.json", 52428800), entry("a.bin", 52428800), entry("b.bin", 52428800)});
         }, {"manifest:ERR_TOTAL_SIZE"}},
        {"no release entry", [](Json& m) { m["files"] = Json::array({entry("notes.txt")}); }, {"manifest:ERR_NO_RELEASE_FILE"}},
        {"other members allowed", [](Json& m) { m["mirror"] = {{"x", 1}}; m["changelog"] = 5; }, {}},
    };
    for (const auto& c : cases) {
        Json m = good_manifest();
        c.change(m);
        EXPECT_EQ(validate_manifest(m, MANIFEST).errors, c.codes) << c.what;
    }
    const auto not_object = validate_manifest(Json::array(), MANIFEST);
    EXPECT_EQ(not_object.errors, Codes{"manifest:ERR_TYPE"});
    EXPECT_TRUE(not_object.files.empty());
    EXPECT_EQ(not_object.release_file(), nullptr);
}

TEST(ManifestCheck, EntryCodes) {
    const auto codes_of = [](Json second) {
        return validate_manifest(manifest_with(Json::array({entry("release.json"), std::move(second)})), MANIFEST).errors;
    };
    const auto named = [](Json name) {
        Json e = entry("x.bin");
        e["name"] = std::move(name);
        return e;
    };
    const auto sized = [](Json size) {
        Json e = entry("x.bin");
        e["size"] = std::move(size);
        return e;
    };
    const struct {
        const char* what;
        Json entry;
        Codes codes;
    } cases[] = {
        {"not an object", Json("release.json"), {"files[1]:ERR_TYPE"}},
        {"forbidden extension", named("Data.LUA"), {"files[1]:ERR_NAME_FORBIDDEN"}},
        {"script", named("run.ps1"), {"files[1]:ERR_NAME_FORBIDDEN"}},
        {"leading dot", named(".hidden"), {"files[1]:ERR_NAME"}},
        {"129 characters", named(std::string(129, 'a')), {"files[1]:ERR_NAME"}},
        {"128 characters", named(std::string(128, 'a')), {}},
        {"blank", named("my file.json"), {"files[1]:ERR_NAME"}},
        {"slash", named("../evil.json"), {"files[1]:ERR_NAME"}},
        {"non-ASCII", named("r\xC3\xA9lease.json"), {"files[1]:ERR_NAME"}},
        {"number", named(5), {"files[1]:ERR_NAME"}},
        {"trailing dot", named("notes.txt."), {"files[1]:ERR_NAME"}},
        {"device name", named("CON"), {"files[1]:ERR_NAME"}},
        {"device name with extension", named("con.part"), {"files[1]:ERR_NAME"}},
        {"device port", named("LPT9.json"), {"files[1]:ERR_NAME"}},
        {"not a device", named("COM10.json"), {}},
        {"console-like", named("CONSOLE.json"), {}},
        {"duplicate", named("release.json"), {"files[1]:ERR_DUP_NAME", "files[1]:ERR_DUP_RELEASE"}},
        {"duplicate ignoring case", named("RELEASE.json"), {"files[1]:ERR_DUP_NAME"}},
        {"digest short", [] { Json e = entry("x.bin"); e["sha256"] = std::string(63, 'a'); return e; }(), {"files[1]:ERR_SHA256"}},
        {"digest not hex", [] { Json e = entry("x.bin"); e["sha256"] = std::string(64, 'g'); return e; }(), {"files[1]:ERR_SHA256"}},
        {"digest upper case", [] { Json e = entry("x.bin"); e["sha256"] = std::string(64, 'F'); return e; }(), {}},
        {"size zero", sized(0), {"files[1]:ERR_SIZE"}},
        {"size negative", sized(-5), {"files[1]:ERR_SIZE"}},
        {"size 1.5", sized(1.5), {"files[1]:ERR_SIZE"}},
        {"size true", sized(true), {"files[1]:ERR_SIZE"}},
        {"size past 64 MiB", sized(67108865), {"files[1]:ERR_SIZE"}},
        {"size 64 MiB", sized(67108864), {}},
        {"url missing", [] { Json e = entry("x.bin"); e.erase("url"); return e; }(), {"files[1]:ERR_URL"}},
        {"url blank", [] { Json e = entry("x.bin"); e["url"] = "  "; return e; }(), {"files[1]:ERR_URL"}},
        {"url foreign", [] { Json e = entry("x.bin"); e["url"] = "https://evil.example/x.bin"; return e; }(), {"files[1]:ERR_FILE_HOST"}},
        {"url root-relative", [] { Json e = entry("x.bin"); e["url"] = "/x.bin"; return e; }(), {"files[1]:ERR_FILE_URL"}},
        {"second release role", [] { Json e = entry("other.json"); e["role"] = "release"; return e; }(), {"files[1]:ERR_DUP_RELEASE"}},
        {"several codes", [&] { Json e = named(".x"); e["size"] = 0; e["sha256"] = 1; return e; }(),
         {"files[1]:ERR_NAME", "files[1]:ERR_SHA256", "files[1]:ERR_SIZE"}},
    };
    for (const auto& c : cases) EXPECT_EQ(codes_of(c.entry), c.codes) << c.what;
}

TEST(ManifestCheck, ReleaseEntryAndResolvedAddresses) {
    Json named_release = entry("data.json");
    named_release["role"] = "release";
    const auto by_role = validate_manifest(manifest_with(Json::array({entry("notes.txt"), named_release})), MANIFEST);
    EXPECT_TRUE(by_role.errors.empty());
    ASSERT_NE(by_role.release_file(), nullptr);
    EXPECT_EQ(by_role.release_file()->name, "data.json");
    EXPECT_EQ(by_role.files[0].role, "extra");
    EXPECT_EQ(by_role.files[1].resolved, "https://feed.example.org/db/releases/2026.10.18-1/data.json");

    Json other_role = entry("release.json");
    other_role["role"] = "notes";
    const auto renamed = validate_manifest(manifest_with(Json::array({other_role})), MANIFEST);
    EXPECT_EQ(renamed.errors, Codes{"manifest:ERR_NO_RELEASE_FILE"});
    EXPECT_EQ(renamed.files[0].role, "notes");

    // An entry without url is reported with every other code, also first.
    Json no_url = entry("release.json");
    no_url.erase("url");
    Json m = manifest_with(Json::array({no_url}));
    m["kind"] = "X";
    const auto many = validate_manifest(m, MANIFEST);
    EXPECT_EQ(many.errors, (Codes{"manifest:ERR_KIND", "files[0]:ERR_URL"}));
    EXPECT_FALSE(many.files[0].resolved.has_value());

    // 33 valid entries: the count code, and every entry still checked.
    Json files = Json::array({entry("release.json")});
    for (int i = 1; i < 33; ++i) files.push_back(entry("part" + std::to_string(i) + ".bin"));
    EXPECT_EQ(validate_manifest(manifest_with(files), MANIFEST).errors, Codes{"manifest:ERR_FILES_COUNT"});
    files[32]["size"] = 0;
    EXPECT_EQ(validate_manifest(manifest_with(files), MANIFEST).errors,
              (Codes{"manifest:ERR_FILES_COUNT", "files[32]:ERR_SIZE"}));

    // Allowed hosts given replace the manifest's own host.
    Json cdn = entry("release.json");
    cdn["url"] = "https://cdn.example.net/r.json";
    EXPECT_EQ(validate_manifest(manifest_with(Json::array({cdn})), MANIFEST).errors, Codes{"files[0]:ERR_FILE_HOST"});
    EXPECT_TRUE(validate_manifest(manifest_with(Json::array({cdn})), MANIFEST,
                                  helmdeck::trusted_hosts(MANIFEST, {"cdn.example.net"}))
                    .errors.empty());
}
