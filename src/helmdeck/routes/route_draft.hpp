#pragma once
// A personal route draft: an ordered list of quest ids that belongs to one
// personal profile, with a name, a level band and a status. It holds no
// steps or coordinates; compilation turns it into wire rows.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

using QuestId = std::int64_t;

inline constexpr std::array<std::string_view, 3> STATUSES{"DRAFT", "VALIDATED", "EXPORTED"};

struct QuestRow {
    QuestId qid = 0;
    std::string note;  // always written empty here; kept as a file holds it
    bool operator==(const QuestRow&) const = default;
};

struct RouteDraft {
    std::string route_id;
    std::string profile_id;
    std::string name;
    int level_start = 0;
    int level_end = 0;
    std::vector<QuestRow> quests;
    std::string status = "DRAFT";
    std::string created_utc;
    std::string updated_utc;
    bool imported_from_share = false;         // written only when true
    std::optional<std::string> shared_author;  // written only when present
    // Keys of a stored record that this program does not know, kept as read.
    Json extra = Json::object();

    bool operator==(const RouteDraft&) const = default;
};

// The stored JSON form and back. Reading converts levels and quest ids
// given as numbers or decimal text; a quest row whose id cannot be read is
// left out.
Json route_to_json(const RouteDraft& route);
RouteDraft route_from_json(const Json& record);

// "R-" followed by ten random upper-case hex digits.
std::string new_route_id();

// A new draft: the name stripped, no quests, status "DRAFT"; an empty id
// or creation time is filled in. Validates nothing.
RouteDraft make_route(std::string_view profile_id, std::string_view name, int level_start, int level_end,
                      std::string_view route_id = {}, std::string_view created_utc = {});

// The quest ids in route order.
std::vector<QuestId> quest_ids(const RouteDraft& route);

// A quest id from decimal text; throws ValueError naming the text otherwise.
QuestId parse_quest_id(std::string_view text);

}  // namespace helmdeck
