/*
 * Edits one draft in memory and keeps whole quest lists as history. Each list edit first works out
 * whether it would change anything, then calls checkpoint(), and only then touches the rows. Undo
 * and redo move complete lists between the two stacks, so no edit needs an inverse of its own. The
 * name and status are not part of those lists.
 */
#include "helmdeck/routes/route_session.hpp"

#include <algorithm>
#include <unordered_set>

#include "helmdeck/support/text/unicode.hpp"

namespace helmdeck {

RouteSession::RouteSession(RouteDraft route) : route_(std::move(route)) {}

// Must run before the rows change, since it copies the list as it stands. It must also run only
// for a real change, because it discards the redo history.
void RouteSession::checkpoint() {
    undo_.push_back(route_.quests);
    redo_.clear();
    route_.status = "DRAFT";
}

std::size_t RouteSession::add(const std::vector<QuestId>& qids, std::optional<std::size_t> position) {
    std::unordered_set<QuestId> present;
    for (const auto& row : route_.quests) present.insert(row.qid);
    std::vector<QuestRow> fresh;
    // One set filters both ids already in the route and repeats in the input: with 5 in the route,
    // adding 7, 5, 7 yields a single 7.
    for (const QuestId qid : qids)
        if (present.insert(qid).second) fresh.push_back({qid, {}});
    if (fresh.empty()) return 0;
    checkpoint();
    // A position past the end is clamped, so 9 in a list of three appends.
    const std::size_t at = std::min(position.value_or(route_.quests.size()), route_.quests.size());
    route_.quests.insert(route_.quests.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
    return fresh.size();
}

std::size_t RouteSession::remove(const std::vector<QuestId>& qids) {
    const std::unordered_set<QuestId> doomed(qids.begin(), qids.end());
    // Counts rows, not ids, so a repeated id counts once for each of its rows.
    const auto hits = std::count_if(route_.quests.begin(), route_.quests.end(),
                                    [&](const QuestRow& row) { return doomed.contains(row.qid); });
    if (hits == 0) return 0;
    checkpoint();
    std::erase_if(route_.quests, [&](const QuestRow& row) { return doomed.contains(row.qid); });
    return static_cast<std::size_t>(hits);
}

bool RouteSession::move(std::ptrdiff_t index, std::ptrdiff_t delta) {
    const auto size = static_cast<std::ptrdiff_t>(route_.quests.size());
    // The target is the index in the finished list. Moving index 1 by 2 in A B C D erases B,
    // leaving A C D, and inserts at 3 to give A C D B.
    const std::ptrdiff_t target = index + delta;
    if (delta == 0 || index < 0 || index >= size || target < 0 || target >= size) return false;
    checkpoint();
    QuestRow row = std::move(route_.quests[static_cast<std::size_t>(index)]);
    route_.quests.erase(route_.quests.begin() + index);
    route_.quests.insert(route_.quests.begin() + target, std::move(row));
    return true;
}

bool RouteSession::reorder(const std::vector<QuestId>& new_order) {
    std::vector<QuestId> current = quest_ids(route_);
    if (current == new_order) return false;
    std::vector<QuestId> a = current;
    std::vector<QuestId> b = new_order;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Comparing sorted copies also checks repeats: 1, 1, 2 does not match 1, 2, 2. This guarantees
    // that every id below finds an unused row and no row is lost.
    if (a != b) return false;
    // Rows are taken in their current order, so repeated ids in a stored
    // draft keep their notes in turn.
    std::vector<QuestRow> pool = route_.quests;
    std::vector<bool> used(pool.size(), false);
    std::vector<QuestRow> rebuilt;
    rebuilt.reserve(pool.size());
    for (const QuestId qid : new_order) {
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (!used[i] && pool[i].qid == qid) {
                used[i] = true;
                rebuilt.push_back(pool[i]);
                break;
            }
        }
    }
    checkpoint();
    route_.quests = std::move(rebuilt);
    return true;
}

bool RouteSession::undo() {
    if (undo_.empty()) return false;
    redo_.push_back(std::move(route_.quests));
    route_.quests = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

bool RouteSession::redo() {
    if (redo_.empty()) return false;
    // Pushes directly instead of calling checkpoint(), which would clear the redo stack being read
    // here.
    undo_.push_back(std::move(route_.quests));
    route_.quests = std::move(redo_.back());
    redo_.pop_back();
    return true;
}

bool RouteSession::rename(std::string_view name) {
    std::string stripped = unicode::trim(name);
    if (stripped.empty() || stripped == route_.name) return false;
    route_.name = std::move(stripped);
    return true;
}

bool RouteSession::set_status(std::string_view status) {
    if (std::find(STATUSES.begin(), STATUSES.end(), status) == STATUSES.end() || status == route_.status) return false;
    route_.status = std::string(status);
    return true;
}

const RouteDraft& RouteSession::save(RouteStore& store) {
    // Continuing on the stored copy keeps an id assigned by the store; otherwise the next save of
    // a draft without an id would create a second record.
    route_ = store.upsert(route_);
    return route_;
}

}  // namespace helmdeck
