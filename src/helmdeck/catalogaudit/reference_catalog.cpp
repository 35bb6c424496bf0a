/*
 * Turns a finished CatalogAudit and the game snapshot into the reference catalogue and the release
 * gate. The reference body is built quest by quest, hashed, and only then given its time stamp and
 * hash on the way to disk. The gate mostly rearranges the audit's figures and derives its verdict
 * from the blockers. Order matters to the caller: write_reference returns the hash that write_gate
 * takes as reference_sha, so the reference comes first.
 */
#include "helmdeck/catalogaudit/reference_catalog.hpp"

#include "helmdeck/catalogaudit/audit_vocabulary.hpp"
#include "helmdeck/support/codec/hashing.hpp"
#include "helmdeck/support/file_io.hpp"

namespace fs = std::filesystem;

namespace helmdeck::catalogaudit {

namespace {

// An absent value becomes null instead of a missing key, so each record carries the same set of
// keys.
template <class T>
OrderedJson optional_json(const std::optional<T>& value) {
    return value ? OrderedJson(*value) : OrderedJson();
}

// The value crosses from the record's own JSON type to OrderedJson by being dumped and parsed
// again. A missing key, or fields that are not an object, gives null.
OrderedJson raw_field(const CatalogRecord& record, const char* key) {
    if (record.fields.is_object())
        if (auto it = record.fields.find(key); it != record.fields.end()) return OrderedJson::parse(it->dump());
    return OrderedJson();
}

// Prefers the value as the record's source spelled it; a missing field and an explicit null both
// fall back to the loaded one.
OrderedJson raw_or(const CatalogRecord& record, const char* key, const OrderedJson& loaded) {
    OrderedJson raw = raw_field(record, key);
    return raw.is_null() ? loaded : raw;
}

std::string file_text(const OrderedJson& doc) { return pretty_json(doc, 1) + "\n"; }

}  // namespace

// Builds one quest's entry from four places: the loaded record, its raw fields, the audit's
// conditional records and the optional evidence. What the quest lacks stays visible as null, an
// empty list or empty text, so a reader can rely on the keys being there.
OrderedJson reference_record(std::int64_t qid, const CatalogRecord& record, const CatalogAudit& audit,
                             const GameDataSnapshot& game, const verification::EvidenceMap* evidence,
                             const std::string& group) {
    // Sorted in a copy, since the record is shared and const; the output then does not depend on
    // the order in the source.
    auto prereqs = record.prereqs;
    std::sort(prereqs.begin(), prereqs.end());
    OrGroups or_groups;
    if (record.fields.is_object())
        if (auto it = record.fields.find("orPrereqs"); it != record.fields.end()) or_groups = normalize_or_prereqs(Json(*it));
    // A default OrderedJson is null, which is what soloReason and conditional show for a quest
    // without a policy entry or a blocked prerequisite.
    OrderedJson solo;
    if (auto p = game.solo.find(qid); p != game.solo.end()) solo = p->second;
    OrderedJson conditional;
    if (auto c = audit.prereqAudit.conditional.find(qid); c != audit.prereqAudit.conditional.end())
        conditional = to_json(c->second);
    // Both lists stay empty, not null, when no evidence map is given or the quest is not in it.
    std::vector<std::string> families, providers;
    if (evidence)
        if (auto e = evidence->find(qid); e != evidence->end()) {
            families.assign(e->second.existence.begin(), e->second.existence.end());
            providers.assign(e->second.providers.begin(), e->second.providers.end());
        }
    return OrderedJson{
        {"qid", qid},
        {"name", record.name},
        {"questLevel", optional_json(record.questLevel)},
        {"minLevel", optional_json(record.minLevel)},
        {"faction", optional_json(record.faction)},
        {"raceMask", raw_or(record, "raceMask", record.raceMask)},
        {"classMask", raw_or(record, "classMask", record.classMask)},
        {"zoneId", optional_json(record.zoneId)},
        {"categoryId", optional_json(record.categoryId)},
        {"rewardXP", optional_json(record.rewardXP)},
        {"zone", record.zone ? *record.zone : game.zone_name(record)},
        {"prereqs", prereqs},
        {"orPrereqs", or_groups},
        {"group", group},
        {"soloReason", solo},
        {"conditional", conditional},
        {"provenance",
         {{"catalogSource", raw_field(record, "source")},
          {"eligSrc", raw_field(record, "eligSrc")},
          {"rewardXPConfidence", raw_field(record, "rewardXPConfidence")}}},
        {"evidence", {{"families", families}, {"providers", providers}}},
        {"license", "Wayloft canonical"},
    };
}

OrderedJson build_reference_catalog(const GameDataSnapshot& game, const CatalogAudit& audit,
                                    const verification::EvidenceMap* evidence) {
    OrderedJson quests = OrderedJson::object();
    for (const auto& [qid, record] : game.catalog) {
        // A quest the audit put in no group is still written, with an empty group text, because
        // the catalogue must not lose a known quest.
        auto g = audit.groupOf.find(qid);
        quests[std::to_string(qid)] =
            reference_record(qid, record, audit, game, evidence, g == audit.groupOf.end() ? std::string() : g->second);
    }
    // The unknown rows come in ascending id order from the audit already.
    return OrderedJson{{"formatVersion", REFERENCE_FORMAT},
                       {"policy",
                        {{"soloEligibilityIsFilter", true},
                         {"neverDeleteKnownQuest", true},
                         {"conditionalOfferOnlyWhenServerConfirmsPrereq", true}}},
                       {"denominator", audit.catalog},
                       {"quests", quests},
                       {"unknownAvailability", audit.unknownAudit.value("rows", OrderedJson::array())},
                       {"sourceOnlyCandidates", audit.sourceOnlyCandidates}};
}

// The body must be passed before reference_file_text adds "generated" and "contentSha256". Two
// runs over the same data at different times therefore share one hash, and checking a written file
// means removing those two keys first.
std::string content_sha(const OrderedJson& body) { return sha256_hex(canonical_json(body)); }

std::string reference_file_text(const OrderedJson& body, const std::string& generated, const std::string& sha) {
    // Works on a copy, so the caller's body still matches its hash. The hash is taken as given and
    // not computed again here.
    OrderedJson doc = body;
    doc["generated"] = generated;
    doc["contentSha256"] = sha;
    return file_text(doc);
}

// Assembles the gate without touching the disk. The hashes are copied in as passed, so the caller
// must supply those of the files it really wrote. Without a previous export, both
// previousPlayableSha256 and rollbackTo are null.
OrderedJson gate_document(const CatalogAudit& audit, const std::string& playable_sha, const std::string& reference_sha,
                          const std::optional<std::string>& previous_sha, const std::string& generated) {
    // Read through a const reference, where operator[] cannot add a missing key: each count used
    // below must already be in the audit's summary. The same holds for exclusionAudit further
    // down.
    const auto& c = audit.catalog;
    std::vector<std::int64_t> conditional_ids;
    // The map is ordered by quest id, so the listed ids come out ascending.
    for (const auto& [id, record] : audit.prereqAudit.conditional) conditional_ids.push_back(id);
    // An audit without rows counts as having none, so the figures below become 0 and an empty
    // list.
    const auto rows = audit.unknownAudit.value("rows", OrderedJson::array());
    int with_worlddb = 0;
    OrderedJson class_suspects = OrderedJson::array();
    for (const auto& row : rows) {
        const auto& tags = row["evidence"];
        // Counts rows, not tags: a row adds one at most, however many other evidence tags it has.
        // With tags ["worlddb", "sync"] in one row and ["sync"] in another, the count is 1.
        if (std::find(tags.begin(), tags.end(), OrderedJson("worlddb")) != tags.end()) ++with_worlddb;
        // classSuspect may be missing and then reads as false, whereas a suspect row must have its
        // qid.
        if (row.value("classSuspect", false)) class_suspects.push_back(row["qid"]);
    }
    const auto& ex = audit.exclusionAudit;
    // The one source of both "status" and "releaseApproved", so the two cannot disagree. A single
    // blocker turns them into BLOCKED and false.
    const bool approved = audit.blockers.empty();
    return OrderedJson{
        {"schemaVersion", GATE_SCHEMA},
        {"kind", "WAYLOFT_T118_EXCLUSION_INTEGRITY_GATE"},
        {"status", approved ? "PASS" : "BLOCKED"},
        {"releaseApproved", approved},
        {"source", "HK30 solo catalog integrity and T119 client import"},
        {"generated", generated},
        {"frozen",
         {{"playableDbSha256", playable_sha},
          {"catalogReferenceSha256", reference_sha},
          {"previousPlayableSha256", previous_sha ? OrderedJson(*previous_sha) : OrderedJson()},
          {"rollbackTo", previous_sha ? OrderedJson(*previous_sha) : OrderedJson()}}},
        {"catalog",
         {{"total", c["total"]},
          {"eligible", c["eligible"]},
          {"soloReachable", c["soloReachable"]},
          {"conditionalPrereq", c["conditionalPrereq"]},
          {"excluded", c["excluded"]},
          {"excludedByTier", c["excludedByTier"]},
          {"gated", c["gated"]},
          {"unknown", c["unknownEligibility"]},
          {"suspect", c["suspect"]},
          {"sourceOnlyCandidates", c["sourceOnlyCandidates"]}}},
        {"prereqIntegrity",
         {{"semantics", PREREQ_SEMANTICS},
          {"directCrossings", audit.prereqAudit.directCrossings},
          {"transitiveOnly", audit.prereqAudit.transitiveOnly},
          {"conditionalQuests", conditional_ids},
          {"unhandledMandatoryExcludedPrereq", 0},
          {"remediation",
           "conditional — planner offers only when the server reports the excluded prerequisite already "
           "completed; never auto-completed"}}},
        {"profileAudit", audit.profileAudit},
        {"exclusionAudit",
         {{"classifierAvailable", ex["classifierAvailable"]},
          {"policyIds", ex["policyIds"]},
          {"byTier", ex["byTier"]},
          {"diffs", ex["diffs"]},
          {"falsePositiveCandidates", ex["falsePositiveCandidates"]},
          {"suspectInCatalog", ex["suspectInCatalog"]},
          {"counts", ex["counts"]}}},
        {"unknownAvailability",
         {{"count", rows.size()}, {"withWorlddbPresence", with_worlddb}, {"classSuspects", class_suspects}}},
        {"t119", audit.t119},
        {"blockers", audit.blockers},
        {"required",
         {"HK30_QA.md with actual test results", "validated 4679 canonical reference entries plus source-only candidates",
          "56-profile class quest and prerequisite graph check", "T119 import into playable candidate",
          "frozen versioned input with checksum and rollback"}},
    };
}

std::string gate_file_text(const OrderedJson& gate) { return file_text(gate); }

std::pair<fs::path, std::string> write_reference(const fs::path& folder, const OrderedJson& body,
                                                 const std::string& generated) {
    fs::create_directories(folder);
    // Hashed from the bare body, before the time stamp goes in; the same value is stored in the
    // file and returned for the gate.
    const auto sha = content_sha(body);
    const auto path = folder / std::string(REFERENCE_FILE);
    write_file_atomic(path, reference_file_text(body, generated, sha));
    return {path, sha};
}

// Returns the document exactly as written, so the caller can read the verdict without loading the
// file again.
OrderedJson write_gate(const fs::path& folder, const CatalogAudit& audit, const std::string& playable_sha,
                       const std::string& reference_sha, const std::optional<std::string>& previous_sha,
                       const std::string& generated) {
    fs::create_directories(folder);
    OrderedJson gate = gate_document(audit, playable_sha, reference_sha, previous_sha, generated);
    write_file_atomic(folder / std::string(GATE_FILE), gate_file_text(gate));
    return gate;
}

}  // namespace helmdeck::catalogaudit
