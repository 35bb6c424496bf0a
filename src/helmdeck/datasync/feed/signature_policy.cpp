/*
 * Decides whether a manifest's signature is acceptable under a policy. check_signature first
 * settles whether there is a signature, then finds the key that `signedBy` names, and only then
 * verifies. Refusals come back in `error`, and permitted exceptions in `warning`.
 */
#include "helmdeck/datasync/feed/signature_policy.hpp"

#include "helmdeck/datasync/ed25519.hpp"
#include "helmdeck/datasync/release_content.hpp"
#include "helmdeck/support/json/json_fields.hpp"

namespace helmdeck {

OrderedJson SignatureCheck::to_json() const {
    return OrderedJson{{"signed", signed_},
                       {"signedBy", OrderedJson(signed_by)},
                       {"verified", verified},
                       {"devKey", dev_key},
                       {"error", optional_json(error)},
                       {"warning", optional_json(warning)}};
}

SignatureCheck check_signature(const Json& manifest, const SignaturePolicy& policy) {
    SignatureCheck out;
    const auto sig_it = manifest.find("signature");
    // Absent, null and "" all mean unsigned. Another value, even a number, counts as signed and
    // cannot slip through `allow_unsigned`.
    const bool unsigned_manifest = sig_it == manifest.end() || sig_it->is_null() ||
                                   (sig_it->is_string() && sig_it->get_ref<const std::string&>().empty());
    if (const auto by = manifest.find("signedBy"); by != manifest.end()) out.signed_by = *by;
    if (unsigned_manifest) {
        // A permitted unsigned manifest has no error but still has `verified` false, so callers
        // must not treat the two as opposites.
        if (policy.allow_unsigned) out.warning = "UNSIGNED_ALLOWED";
        else out.error = "ERR_UNSIGNED";
        return out;
    }
    out.signed_ = true;

    const std::string key_id = out.signed_by.is_string() ? out.signed_by.get<std::string>() : std::string();
    const std::string* key = nullptr;
    if (out.signed_by.is_string()) {
        // The trusted table is asked first, so an id present in both tables uses the production
        // key and needs no permission.
        if (const auto it = policy.trusted_keys->find(key_id); it != policy.trusted_keys->end()) {
            key = &it->second;
        } else if (const auto dev = policy.dev_keys->find(key_id); dev != policy.dev_keys->end()) {
            // Set before the permission test, so a refused result also shows that a development
            // key was named.
            out.dev_key = true;
            if (!policy.allow_dev_key) {
                out.error = "ERR_DEV_KEY";
                return out;
            }
            key = &dev->second;
        }
    }
    if (key == nullptr) {
        out.error = "ERR_UNTRUSTED_KEY";
        return out;
    }

    // The signature cannot cover itself, so it is removed from a copy. `signedBy` stays in and is
    // covered. `sig_it` points into the original and remains valid after the erase.
    Json payload = manifest;
    payload.erase("signature");
    // A signature that is not text cannot be a valid one.
    const std::string signature = sig_it->is_string() ? sig_it->get<std::string>() : std::string();
    if (!ed25519::verify(canonical_bytes(payload), signature, *key)) {
        out.error = "ERR_BAD_SIGNATURE";
        return out;
    }
    out.verified = true;
    if (out.dev_key) out.warning = "DEV_KEY_ALLOWED";
    return out;
}

}  // namespace helmdeck
