/*
 * Checks how releases are reduced to canonical text, hashed, indexed by quest id and compared.
 * Hash expectations come from spelled-out or separately assembled canonical text, so a change in
 * key order, number format or the choice of covered members shows up as a different digest.
 * Releases are small in-memory documents, apart from one long list for the streamed hash.
 */
#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/support/codec/hashing.hpp"

using helmdeck::content_sha256;
using helmdeck::diff_releases;
using helmdeck::Json;

namespace {

Json record(long long qid, int revision = 1, const char* confidence = "HIGH", const char* conflict = "NONE") {
    return Json{{"qid", qid}, {"revision", revision}, {"confidence", confidence}, {"conflict", conflict}, {"source", "S"}};
}

Json release_of(Json records, const char* version = "2026.10.18-1") {
    return Json{{"kind", "WAYLOFT_DATASYNC_RELEASE"}, {"schemaVersion", 1}, {"dbVersion", version},
                {"generatedUtc", "2026-10-18T09:30:00Z"}, {"records", std::move(records)}};
}

}  // namespace

// The two-byte key \xC3\xA9 sorts after b, while the list keeps its own order; -0.0 keeps its sign
// and 1e-05 its two-digit exponent.
TEST(ReleaseContent, CanonicalBytesSortKeysByCodePoint) {
    const Json doc = Json::parse("{\"\xC3\xA9\":1,\"b\":2,\"a\":[true,null,0.5,-0.0,1e-05]}");
    EXPECT_EQ(helmdeck::canonical_bytes(doc), "{\"a\":[true,null,0.5,-0.0,1e-05],\"b\":2,\"\xC3\xA9\":1}");
}

TEST(ReleaseContent, ContentHashCoversVersionSchemaAndRecordsOnly) {
    const Json a = release_of(Json::array({record(1), record(2)}));
    // The hash is SHA-256 of exactly this text.
    const std::string expected_text =
        "{\"dbVersion\":\"2026.10.18-1\",\"records\":[{\"confidence\":\"HIGH\",\"conflict\":\"NONE\",\"qid\":1,"
        "\"revision\":1,\"source\":\"S\"},{\"confidence\":\"HIGH\",\"conflict\":\"NONE\",\"qid\":2,\"revision\":1,"
        "\"source\":\"S\"}],\"schemaVersion\":1}";
    EXPECT_EQ(content_sha256(a), helmdeck::sha256_hex(expected_text));

    Json b = a;
    b["generatedUtc"] = "2030-01-01T00:00:00Z";
    b["kind"] = "SOMETHING_ELSE";
    EXPECT_EQ(content_sha256(b), content_sha256(a));
    // Indented text parsed back gives the same hash, since the layout is lost once the document is
    // written in canonical form.
    EXPECT_EQ(content_sha256(Json::parse(a.dump(4))), content_sha256(a));
    Json c = a;
    c["records"][1]["revision"] = 2;
    EXPECT_NE(content_sha256(c), content_sha256(a));

    // Missing members hash as null and an empty list.
    EXPECT_EQ(content_sha256(Json::object()),
              helmdeck::sha256_hex("{\"dbVersion\":null,\"records\":[],\"schemaVersion\":null}"));
    EXPECT_EQ(content_sha256(Json{{"records", Json::array()}}), content_sha256(Json::object()));
}

// Builds the text to be hashed as one string and compares digests. The 3000 records make that text
// well over 100000 bytes long, and the other cases cover missing members and a records value that
// is no list.
TEST(ReleaseContent, StreamedContentHashIsTheHashOfTheWholeText) {
    Json records = Json::array();
    for (int i = 0; i < 3000; ++i)
        records.push_back({{"qid", 100000 + i}, {"name", "Quest \"" + std::to_string(i) + "\" \xC5\xBE"}, {"x", 0.1 * i}});
    const Json cases[] = {
        Json{{"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"}, {"records", records}, {"kind", "ignored"}},
        Json{{"dbVersion", "v"}, {"records", Json::array({{{"b", 1}, {"a", nullptr}}})}},
        Json{{"schemaVersion", 2.5}, {"records", Json::object()}},
        Json{{"records", "not a list"}},
    };
    for (const Json& release : cases) {
        const auto member = [&](const char* key) { return release.contains(key) ? release[key] : Json(nullptr); };
        Json records_of = member("records");
        // A null or an empty list becomes [], but an empty object stays {} and a text stays a
        // quoted text, so a records value of the wrong type still counts in the hash.
        if (records_of.is_null() || (records_of.is_array() && records_of.empty())) records_of = Json::array();
        const std::string whole = "{\"dbVersion\":" + helmdeck::canonical_json(member("dbVersion")) +
                                  ",\"records\":" + helmdeck::canonical_json(records_of) +
                                  ",\"schemaVersion\":" + helmdeck::canonical_json(member("schemaVersion")) + "}";
        EXPECT_EQ(content_sha256(release), helmdeck::sha256_hex(whole)) << release.dump().substr(0, 60);
    }
}

TEST(ReleaseContent, FingerprintIsTheHashPrefix) {
    const Json r = record(5);
    EXPECT_EQ(helmdeck::record_fingerprint(r), helmdeck::sha256_hex(helmdeck::canonical_bytes(r)).substr(0, 16));
    // A member set to null is part of the record's text, so it gives another fingerprint than
    // leaving the member out.
    Json with_null = r;
    with_null["name"] = nullptr;
    EXPECT_NE(helmdeck::record_fingerprint(with_null), helmdeck::record_fingerprint(r));
}

TEST(ReleaseContent, RecordsByQidKeepsTheLastOfAnIntegerQid) {
    Json later = record(3, 9);
    // The bare text and the record whose qid is the string "4" are skipped, and the second record
    // for quest 3 replaces the first, which leaves three of the six entries.
    const Json release = release_of(Json::array({record(3), "x", Json{{"qid", "4"}}, later, record(-2),
                                                 Json{{"qid", 18446744073709551615ull}}}));
    const auto by_qid = helmdeck::records_by_qid(&release);
    ASSERT_EQ(by_qid.size(), 3u);
    auto it = by_qid.begin();
    EXPECT_EQ(it->first.to_json(), -2);
    ++it;
    EXPECT_EQ(it->first.to_json(), 3);
    EXPECT_EQ((*it->second)["revision"], 9);
    ++it;
    // The largest unsigned 64-bit id must stay last: wrapped to a signed number it would be -1 and
    // land between -2 and 3.
    EXPECT_EQ(it->first.to_json(), 18446744073709551615ull);
    EXPECT_TRUE(helmdeck::records_by_qid(nullptr).empty());
    const Json no_list = Json{{"records", 5}};
    EXPECT_TRUE(helmdeck::records_by_qid(&no_list).empty());
}

TEST(ReleaseContent, DiffListsAddedRemovedChangedAndOpenConflicts) {
    const Json before = release_of(Json::array({record(1), record(2), record(3), record(10)}));
    // Quest 3 differs only in confidence and keeps revision 1, so a change must be found without a
    // new revision; quest 2 is the same on both sides and is not reported.
    Json after = release_of(Json::array({record(3, 1, "LOW"), record(2), record(4, 1, "HIGH", "OPEN"),
                                         record(11, 1, "HIGH", "OPEN"), record(10, 2)}));
    // Index 4 is quest 10, whose missing confidence must be reported as null.
    after["records"][4].erase("confidence");
    const auto diff = diff_releases(&before, &after);
    EXPECT_EQ(diff.added, (std::vector<Json>{4, 11}));
    EXPECT_EQ(diff.removed, (std::vector<Json>{1}));
    ASSERT_EQ(diff.changed.size(), 2u);
    EXPECT_EQ(diff.changed[0].qid, 3);
    EXPECT_EQ(diff.changed[0].before_conf, "HIGH");
    EXPECT_EQ(diff.changed[0].after_conf, "LOW");
    EXPECT_EQ(diff.changed[1].qid, 10);
    EXPECT_EQ(diff.changed[1].before_rev, 1);
    EXPECT_EQ(diff.changed[1].after_rev, 2);
    EXPECT_TRUE(diff.changed[1].after_conf.is_null());
    EXPECT_EQ(diff.conflicts, 2u);
    // The total is the size of the newer release, five records here, and is 0 further down when
    // that side is null.
    EXPECT_EQ(diff.total, 5u);
    const auto json = diff.to_json();
    EXPECT_EQ(json["counts"], (helmdeck::OrderedJson{{"added", 2}, {"removed", 1}, {"changed", 2}, {"conflicts", 2}, {"total", 5}}));
    // Comparing the dumped text also fixes the order of the members.
    EXPECT_EQ(json["changed"][0].dump(), R"({"qid":3,"beforeRev":1,"afterRev":1,"beforeConf":"HIGH","afterConf":"LOW"})");

    const auto fresh = diff_releases(nullptr, &before);
    EXPECT_EQ(fresh.added, (std::vector<Json>{1, 2, 3, 10}));
    EXPECT_TRUE(fresh.removed.empty());
    const auto gone = diff_releases(&before, nullptr);
    EXPECT_EQ(gone.removed.size(), 4u);
    EXPECT_EQ(gone.total, 0u);
}
