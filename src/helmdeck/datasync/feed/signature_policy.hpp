#pragma once
// Which manifests are accepted as signed: the pinned production keys, the
// development keys only with the user's permission, unsigned manifests only
// with the user's permission, and the Ed25519 check over the canonical bytes
// of the manifest without its `signature` member.

#include <optional>
#include <string>

#include "helmdeck/datasync/feed/feed_constants.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

struct SignatureCheck {
    bool signed_ = false;    // the manifest carries a signature
    Json signed_by;          // `signedBy` as given, null when absent
    bool verified = false;   // true only after a successful verification
    bool dev_key = false;    // the key came from the development table
    std::optional<std::string> error;    // "ERR_UNSIGNED", "ERR_DEV_KEY", "ERR_UNTRUSTED_KEY", "ERR_BAD_SIGNATURE"
    std::optional<std::string> warning;  // "UNSIGNED_ALLOWED", "DEV_KEY_ALLOWED"

    // {"signed", "signedBy", "verified", "devKey", "error", "warning"}
    OrderedJson to_json() const;
};

struct SignaturePolicy {
    const KeyTable* trusted_keys = &TRUSTED_KEYS;
    const KeyTable* dev_keys = &DEV_KEYS;
    bool allow_dev_key = false;
    bool allow_unsigned = false;
};

// The manifest must be a JSON object.
SignatureCheck check_signature(const Json& manifest, const SignaturePolicy& policy = {});

}  // namespace helmdeck
