#pragma once
// What a release says, independent of its formatting: the canonical bytes
// that hashes and signatures are computed over, the content hash, record
// fingerprints, and the difference between two releases.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

// The UTF-8 bytes of the canonical JSON text (the one canonical writer).
inline std::string canonical_bytes(const Json& value) { return canonical_json(value); }

// SHA-256 hex of the canonical bytes of {schemaVersion, dbVersion, records}
// taken from the release (null and an empty list when missing), so `kind`,
// `generatedUtc` and formatting do not enter.
std::string content_sha256(const Json& release);

// The first 16 hex digits of the SHA-256 of the record's canonical bytes.
std::string record_fingerprint(const Json& record);

// A JSON integer as a map key, ordered as a number over the whole signed
// and unsigned 64-bit range.
struct IntegerKey {
    bool negative = false;
    std::uint64_t magnitude = 0;

    static std::optional<IntegerKey> of(const Json& value);
    Json to_json() const;
    std::strong_ordering operator<=>(const IntegerKey& other) const;
    bool operator==(const IntegerKey& other) const = default;
};

// The records of the release that are maps with an integer qid, a later
// record of a qid replacing an earlier one; empty for none or a release
// without a list of records. The pointers point into `release`.
std::map<IntegerKey, const Json*> records_by_qid(const Json* release);

struct ReleaseChange {
    Json qid;
    Json before_rev, after_rev;    // `revision` as it stands, null when absent
    Json before_conf, after_conf;  // `confidence` likewise
};

struct ReleaseDiff {
    std::vector<Json> added;    // ascending quest ids of the new release only
    std::vector<Json> removed;  // ascending quest ids of the old release only
    std::vector<ReleaseChange> changed;  // ids in both whose fingerprints differ, ascending
    std::size_t conflicts = 0;  // records of the new release whose conflict is "OPEN"
    std::size_t total = 0;      // quest ids of the new release

    // {"added", "removed", "changed", "conflicts", "counts"}
    OrderedJson to_json() const;
};

// Either side may be none (an empty release).
ReleaseDiff diff_releases(const Json* old_release, const Json* new_release);

}  // namespace helmdeck
