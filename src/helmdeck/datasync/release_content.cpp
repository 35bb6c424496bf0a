/*
 * Hashes releases and records over their canonical JSON and compares two releases by those hashes.
 * diff_releases indexes both sides by quest id through records_by_qid, then walks the ordered
 * indexes, which is why its lists come out ascending. IntegerKey lets signed and unsigned JSON
 * integers of equal value meet as one key. The indexes point into the releases, which must stay
 * alive and unchanged meanwhile, whereas the finished diff holds copies.
 */
#include "helmdeck/datasync/release_content.hpp"

#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/codec/hashing.hpp"

namespace helmdeck {

std::string content_sha256(const Json& release) {
    // The canonical form of the three-member object, written member by
    // member straight into the digest: the records are neither copied nor
    // held as one text.
    const Json* schema = present_member(release, "schemaVersion");
    const Json* version = present_member(release, "dbVersion");
    const Json* records = present_member(release, "records");
    Sha256 digest;
    const JsonSink feed = [&](std::string_view piece) { digest.update(piece); };
    // The fixed pieces must spell what the canonical writer would give for the whole object, with
    // sorted keys and no blanks, or the hash no longer matches that form. An empty release is
    // hashed as {"dbVersion":null,"records":[],"schemaVersion":null}.
    digest.update("{\"dbVersion\":");
    if (version) canonical_json_to(*version, feed);
    else digest.update("null");
    digest.update(",\"records\":");
    // Missing, null and empty records all count as "[]"; a value of another kind is hashed as it
    // stands.
    if (records && !(records->is_array() && records->empty())) canonical_json_to(*records, feed);
    else digest.update("[]");
    digest.update(",\"schemaVersion\":");
    if (schema) canonical_json_to(*schema, feed);
    else digest.update("null");
    digest.update("}");
    return digest.hex();
}

std::string record_fingerprint(const Json& record) { return sha256_hex(canonical_bytes(record)).substr(0, 16); }

std::optional<IntegerKey> IntegerKey::of(const Json& value) {
    // Unsigned is asked first because is_number_integer holds for it too, and values above the
    // int64 range would come out negative. A signed value of 0 or more gets the same form as an
    // unsigned one, so equal numbers have equal members, which the defaulted == relies on. A real
    // such as 5.0 gives no key.
    if (value.is_number_unsigned()) return IntegerKey{false, value.get<std::uint64_t>()};
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0) return IntegerKey{false, static_cast<std::uint64_t>(v)};
        // The magnitude of INT64_MIN does not fit int64; computed unsigned.
        return IntegerKey{true, 0 - static_cast<std::uint64_t>(v)};
    }
    return std::nullopt;
}

Json IntegerKey::to_json() const {
    if (!negative) return Json(magnitude);
    // Undoes the negation of `of`: magnitude 3 wraps to 2^64 - 3, which the cast reads as -3.
    return Json(static_cast<std::int64_t>(0 - magnitude));
}

std::strong_ordering IntegerKey::operator<=>(const IntegerKey& other) const {
    if (negative != other.negative) return negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // For two negatives the larger magnitude is the smaller number, so the operands are swapped:
    // -5 against -3 compares 3 with 5 and gives less.
    return negative ? other.magnitude <=> magnitude : magnitude <=> other.magnitude;
}

std::map<IntegerKey, const Json*> records_by_qid(const Json* release) {
    std::map<IntegerKey, const Json*> out;
    if (release == nullptr) return out;
    const Json* records = present_member(*release, "records");
    if (records == nullptr || !records->is_array()) return out;
    for (const Json& record : *records) {
        const Json* qid = present_member(record, "qid");
        // A record without an integer qid is left out, so it shows up in no list or count of a
        // diff.
        if (!qid) continue;
        if (const auto key = IntegerKey::of(*qid)) out[*key] = &record;
    }
    return out;
}

namespace {

Json member_as_it_stands(const Json& record, const char* key) {
    const Json* value = present_member(record, key);
    return value ? *value : Json(nullptr);
}

}  // namespace

ReleaseDiff diff_releases(const Json* old_release, const Json* new_release) {
    const auto before = records_by_qid(old_release);
    const auto after = records_by_qid(new_release);
    ReleaseDiff diff;
    diff.total = after.size();
    for (const auto& [qid, record] : after) {
        const Json* conflict = present_member(*record, "conflict");
        // Counted before the branches below, so an open conflict counts for added and unchanged
        // records as well.
        if (conflict && conflict->is_string() && conflict->get_ref<const std::string&>() == "OPEN") ++diff.conflicts;
        const auto old = before.find(qid);
        if (old == before.end()) {
            diff.added.push_back(qid.to_json());
            continue;
        }
        // The fingerprint covers the whole record, so a change may be listed with equal revision
        // and confidence on both sides.
        if (record_fingerprint(*old->second) == record_fingerprint(*record)) continue;
        diff.changed.push_back({qid.to_json(), member_as_it_stands(*old->second, "revision"),
                                member_as_it_stands(*record, "revision"),
                                member_as_it_stands(*old->second, "confidence"),
                                member_as_it_stands(*record, "confidence")});
    }
    for (const auto& [qid, record] : before)
        if (!after.count(qid)) diff.removed.push_back(qid.to_json());
    return diff;
}

OrderedJson ReleaseDiff::to_json() const {
    OrderedJson changes = OrderedJson::array();
    for (const auto& c : changed) {
        changes.push_back(OrderedJson{{"qid", OrderedJson(c.qid)},
                                      {"beforeRev", OrderedJson(c.before_rev)},
                                      {"afterRev", OrderedJson(c.after_rev)},
                                      {"beforeConf", OrderedJson(c.before_conf)},
                                      {"afterConf", OrderedJson(c.after_conf)}});
    }
    const auto ids = [](const std::vector<Json>& list) {
        OrderedJson out = OrderedJson::array();
        for (const auto& id : list) out.push_back(OrderedJson(id));
        return out;
    };
    // `total` is no sum of the other counts: from quests 1 and 2 to quests 2 and 3, with 2
    // unchanged, there are one added, one removed, none changed and a total of 2.
    return OrderedJson{
        {"added", ids(added)},
        {"removed", ids(removed)},
        {"changed", changes},
        {"conflicts", conflicts},
        {"counts", OrderedJson{{"added", added.size()}, {"removed", removed.size()}, {"changed", changed.size()},
                               {"conflicts", conflicts}, {"total", total}}},
    };
}

}  // namespace helmdeck
