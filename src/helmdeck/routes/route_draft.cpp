/*
 * Converts route drafts to and from JSON and makes new ones. Reading is lenient: quest rows
 * without a usable id are dropped and unusable levels become 0, whereas parse_quest_id throws on
 * bad text. Top-level keys the draft does not know travel in extra, filled by route_from_json and
 * written back by route_to_json, so loading and saving keeps them.
 */
#include "helmdeck/routes/route_draft.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "helmdeck/profiles/personal_profile.hpp"
#include "helmdeck/support/json/json_number.hpp"
#include "helmdeck/support/errors.hpp"
#include "helmdeck/support/json/json_fields.hpp"
#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

namespace {

std::optional<QuestId> qid_from_json(const Json& value) {
    // 9e15 lies just under 2^53, beyond which a double cannot hold every integer, so a larger real
    // might name another quest than the one written.
    if (value.is_number_float() && std::fabs(value.get<double>()) > 9e15) return std::nullopt;
    if (value.is_number()) return int64_from_json(value, JsonReals::whole);
    if (value.is_string()) {
        try {
            return parse_quest_id(value.get<std::string>());
        } catch (const ValueError&) {
        }
    }
    return std::nullopt;
}

}  // namespace

QuestId parse_quest_id(std::string_view text) {
    const std::string t = unicode::trim(text);
    QuestId out = 0;
    // from_chars accepts no leading plus, so one is stepped over: "+12" gives 12. A lone "+" stays
    // in and fails the check below.
    const char* begin = t.data() + (t.size() > 1 && t[0] == '+' ? 1 : 0);
    const char* end = t.data() + t.size();
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    // ptr must reach the end, else "12a" would pass as 12; ec catches overflow.
    if (t.empty() || ec != std::errc() || ptr != end) throw ValueError("not a quest id: '" + std::string(text) + "'");
    return out;
}

Json route_to_json(const RouteDraft& r) {
    // extra goes in first so that the draft's own fields, written after it, win over a key of the
    // same name.
    Json out = r.extra.is_object() ? r.extra : Json::object();
    out["routeId"] = r.route_id;
    out["profileId"] = r.profile_id;
    out["name"] = r.name;
    out["levelStart"] = r.level_start;
    out["levelEnd"] = r.level_end;
    Json quests = Json::array();
    for (const auto& row : r.quests) quests.push_back(Json{{"qid", row.qid}, {"note", row.note}});
    out["quests"] = std::move(quests);
    out["status"] = r.status;
    out["createdUtc"] = r.created_utc;
    out["updatedUtc"] = r.updated_utc;
    if (r.imported_from_share) out["importedFromShare"] = true;
    if (r.shared_author) out["sharedAuthor"] = *r.shared_author;
    return out;
}

RouteDraft route_from_json(const Json& record) {
    // A key that route_to_json writes has to be listed here, or it would land in extra as well and
    // be written back from there.
    static const std::array<const char*, 11> KNOWN{"routeId",   "profileId",  "name",       "levelStart",
                                                   "levelEnd",  "quests",     "status",     "createdUtc",
                                                   "updatedUtc", "importedFromShare", "sharedAuthor"};
    RouteDraft r;
    if (!record.is_object()) return r;
    for (auto it = record.begin(); it != record.end(); ++it)
        if (std::find(KNOWN.begin(), KNOWN.end(), it.key()) == KNOWN.end()) r.extra[it.key()] = it.value();
    r.route_id = json_text(record, "routeId");
    r.profile_id = json_text(record, "profileId");
    r.name = json_text(record, "name");
    r.level_start = level_from_json(record.value("levelStart", Json())).value_or(0);
    r.level_end = level_from_json(record.value("levelEnd", Json())).value_or(0);
    const Json quests = record.value("quests", Json::array());
    if (quests.is_array()) {
        for (const auto& row : quests) {
            // A row is either an object with a qid or the bare id: {"qid": "12"} and 12 give the
            // same quest, the second with an empty note.
            std::optional<QuestId> qid = qid_from_json(row.is_object() ? row.value("qid", Json()) : row);
            if (!qid) continue;
            QuestRow q{*qid, {}};
            if (row.is_object() && row.contains("note") && row["note"].is_string()) q.note = row["note"].get<std::string>();
            r.quests.push_back(std::move(q));
        }
    }
    r.status = json_text(record, "status");
    r.created_utc = json_text(record, "createdUtc");
    r.updated_utc = json_text(record, "updatedUtc");
    // Only a JSON true counts; 1 or "true" compares unequal and gives false, without a conversion
    // that could throw.
    r.imported_from_share = record.value("importedFromShare", Json()) == Json(true);
    // operator[] on a const object needs the key to exist, so contains has to come first.
    if (record.contains("sharedAuthor") && record["sharedAuthor"].is_string())
        r.shared_author = record["sharedAuthor"].get<std::string>();
    return r;
}

std::string new_route_id() { return new_random_id("R-"); }

// An empty route_id or created_utc asks for a fresh value; pass both to keep the identity of an
// existing route.
RouteDraft make_route(std::string_view profile_id, std::string_view name, int level_start, int level_end,
                      std::string_view route_id, std::string_view created_utc) {
    RouteDraft r;
    r.route_id = route_id.empty() ? new_route_id() : std::string(route_id);
    r.profile_id = std::string(profile_id);
    r.name = unicode::trim(name);
    r.level_start = level_start;
    r.level_end = level_end;
    r.status = "DRAFT";
    r.created_utc = created_utc.empty() ? now_utc() : std::string(created_utc);
    // Copied rather than read from the clock again, so a new route starts with equal stamps.
    r.updated_utc = r.created_utc;
    return r;
}

std::vector<QuestId> quest_ids(const RouteDraft& route) {
    std::vector<QuestId> out;
    out.reserve(route.quests.size());
    for (const auto& row : route.quests) out.push_back(row.qid);
    return out;
}

}  // namespace helmdeck
