/*
 * Builds a release in memory from the player's approved corrections: the store's records are
 * filtered by status, sorted by quest id, converted one at a time and wrapped with a version and a
 * time. Each conversion starts from blank_record, so a member that a correction does not supply
 * keeps its blank default. Nothing is validated or written here. One `now` feeds both the default
 * version and `generatedUtc`, so the two agree.
 */
#include "helmdeck/datasync/pack/local_release.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "helmdeck/datasync/release_schema.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// The member as it stands (null when missing).
Json as_it_stands(const Json& object, const char* key) {
    // nlohmann's find gives end() for a value that is not an object, so such a value reads as
    // having no members.
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
}

// A value of the wrong kind is dropped here but passed on by as_it_stands: a name of 5 becomes "",
// while a mapID of "5" stays the text "5".
std::string text_or_empty(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json side_of(const Json& side) {
    if (!side.is_object() || side.empty()) return empty_endpoint();
    return Json{{"entityType", text_or_empty(side, "entityType")}, {"entityId", as_it_stands(side, "entityId")},
                {"name", text_or_empty(side, "name")},             {"mapID", as_it_stands(side, "mapID")},
                {"x", as_it_stands(side, "x")},                    {"y", as_it_stands(side, "y")}};
}

}  // namespace

// The cast cuts fractions of a second, so 1700000000.9 gives "0.1700000000.0", and two calls
// within one second give the same version.
std::string local_db_version(stamps::TimePoint now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return "0." + std::to_string(seconds) + ".0";
}

Json record_from_correction(const QuestCorrection& correction) {
    const auto qid = correction.qid();
    // The sign must be checked before the cast to unsigned below, which would turn -1 into a huge
    // id.
    if (!qid || *qid <= 0) throw ValueError("correction without a quest id");
    Json record = blank_record(static_cast<std::uint64_t>(*qid));
    record["pickup"] = side_of(correction.pickup());
    record["turnin"] = side_of(correction.turnin());
    Json objectives = Json::array();
    for (const Json& node : correction.objectives())
        objectives.push_back(Json{{"desc", text_or_empty(node, "desc")},
                                  {"mapID", as_it_stands(node, "mapID")},
                                  {"x", as_it_stands(node, "x")},
                                  {"y", as_it_stands(node, "y")}});
    record["objectives"] = std::move(objectives);
    record["source"] = LOCAL_RECORD_SOURCE;
    record["sourceUrl"] = correction.source_url();
    if (auto approved = correction.approved_utc(); approved && !approved->empty()) record["evidenceUtc"] = *approved;
    else record["evidenceUtc"] = correction.updated_utc();
    record["confidence"] = "USER_APPROVED";
    record["conflict"] = "NONE";
    // A revision of 0 or less becomes 1, because validate_record refuses anything below 1.
    record["revision"] = std::max<long long>(correction.rev(), 1);
    return record;
}

Json release_from_corrections(const CorrectionStore& store, const std::optional<std::string>& version,
                              stamps::TimePoint now) {
    std::vector<std::pair<long long, QuestCorrection>> approved;
    for (QuestCorrection& record : store.records()) {
        const auto qid = record.qid();
        // An approved record without an id is passed over, but one with an id of 0 or below is
        // kept and makes record_from_correction throw, so no release comes out.
        if (qid && record.status() == correction::APPROVED) approved.emplace_back(*qid, std::move(record));
    }
    // Records with equal ids keep the order of the store.
    std::stable_sort(approved.begin(), approved.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Json records = Json::array();
    for (const auto& [qid, record] : approved) records.push_back(record_from_correction(record));
    return Json{{"kind", RELEASE_KIND},
                {"schemaVersion", SCHEMA_VERSION},
                {"dbVersion", version ? *version : local_db_version(now)},
                {"generatedUtc", stamps::iso_utc(now)},
                {"records", std::move(records)}};
}

}  // namespace helmdeck
