#include <gtest/gtest.h>

#include <string>

#include "helmdeck/datasync/ed25519.hpp"
#include "helmdeck/datasync/feed/signature_policy.hpp"
#include "helmdeck/datasync/release_content.hpp"

using helmdeck::Json;
using helmdeck::KeyTable;
using helmdeck::SignaturePolicy;
using helmdeck::check_signature;

namespace {

// RFC 8032 section 7.1 TEST 1 and TEST 2 key pairs: published test vectors.
const char* SEED_A = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
const char* KEY_A = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
const char* SEED_B = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
const char* KEY_B = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

const KeyTable PRODUCTION{{"prod-1", KEY_A}};
const KeyTable DEVELOPMENT{{"dev-1", KEY_B}};

Json signed_manifest(const char* key_id, const char* seed, const char* key) {
    Json m{{"kind", "WAYLOFT_DATASYNC_MANIFEST"}, {"schemaVersion", 1}, {"dbVersion", "2026.10.18-1"},
           {"files", Json::array()}, {"changelog", {"\xC5\xBE\xC3\xA1"}}, {"signedBy", key_id}};
    m["signature"] = helmdeck::ed25519::sign(helmdeck::canonical_bytes(m), seed, key);
    return m;
}

SignaturePolicy policy(bool dev = false, bool unsigned_ok = false) {
    SignaturePolicy p;
    p.trusted_keys = &PRODUCTION;
    p.dev_keys = &DEVELOPMENT;
    p.allow_dev_key = dev;
    p.allow_unsigned = unsigned_ok;
    return p;
}

std::string outcome(const helmdeck::SignatureCheck& c) {
    std::string s = c.signed_ ? "signed" : "unsigned";
    s += c.verified ? " verified" : "";
    s += c.dev_key ? " dev" : "";
    if (c.error) s += " " + *c.error;
    if (c.warning) s += " " + *c.warning;
    return s;
}

}  // namespace

TEST(SignaturePolicy, ProductionKeysVerifyOverTheCanonicalBytes) {
    const Json m = signed_manifest("prod-1", SEED_A, KEY_A);
    EXPECT_EQ(outcome(check_signature(m, policy())), "signed verified");
    // Formatting and member order do not matter: the canonical bytes are signed.
    EXPECT_EQ(outcome(check_signature(Json::parse(m.dump(3)), policy())), "signed verified");
    Json edited = m;
    edited["dbVersion"] = "2026.10.18-2";
    EXPECT_EQ(outcome(check_signature(edited, policy())), "signed ERR_BAD_SIGNATURE");
    Json added = m;
    added["extra"] = 1;
    EXPECT_EQ(outcome(check_signature(added, policy())), "signed ERR_BAD_SIGNATURE");
    Json other = m;
    other["signature"] = 12;
    EXPECT_EQ(outcome(check_signature(other, policy())), "signed ERR_BAD_SIGNATURE");
    // Signed with another key than the one the id names.
    EXPECT_EQ(outcome(check_signature(signed_manifest("prod-1", SEED_B, KEY_B), policy())), "signed ERR_BAD_SIGNATURE");
    EXPECT_EQ(check_signature(m, policy()).to_json().dump(),
              R"({"signed":true,"signedBy":"prod-1","verified":true,"devKey":false,"error":null,"warning":null})");
}

TEST(SignaturePolicy, UnsignedDevelopmentAndUnknownKeys) {
    Json m = signed_manifest("prod-1", SEED_A, KEY_A);
    for (const Json& none : {Json(nullptr), Json("")}) {
        Json unsigned_m = m;
        unsigned_m["signature"] = none;
        EXPECT_EQ(outcome(check_signature(unsigned_m, policy())), "unsigned ERR_UNSIGNED");
    }
    m.erase("signature");
    EXPECT_EQ(outcome(check_signature(m, policy())), "unsigned ERR_UNSIGNED");
    EXPECT_EQ(outcome(check_signature(m, policy(false, true))), "unsigned UNSIGNED_ALLOWED");

    const Json dev = signed_manifest("dev-1", SEED_B, KEY_B);
    EXPECT_EQ(outcome(check_signature(dev, policy())), "signed dev ERR_DEV_KEY");
    EXPECT_EQ(outcome(check_signature(dev, policy(true))), "signed verified dev DEV_KEY_ALLOWED");

    EXPECT_EQ(outcome(check_signature(signed_manifest("nobody", SEED_A, KEY_A), policy(true, true))),
              "signed ERR_UNTRUSTED_KEY");
    Json no_id = signed_manifest("prod-1", SEED_A, KEY_A);
    no_id.erase("signedBy");
    EXPECT_EQ(outcome(check_signature(no_id, policy())), "signed ERR_UNTRUSTED_KEY");
    // The built-in tables hold neither test key.
    EXPECT_EQ(outcome(check_signature(signed_manifest("prod-1", SEED_A, KEY_A))), "signed ERR_UNTRUSTED_KEY");
    EXPECT_EQ(helmdeck::TRUSTED_KEYS.count("wl-release-key-2026-1"), 1u);
    EXPECT_EQ(helmdeck::DEV_KEYS.count("hk15-dev-key-1"), 1u);
    EXPECT_EQ(helmdeck::TRUSTED_KEYS.at("wl-release-key-2026-1").size(), 64u);
}
