#pragma once
// The editing session of one route draft with undo and redo. Every change
// of the quest list first saves the current list on the undo stack and
// clears the redo stack, and sets the status to "DRAFT"; an operation that
// changes nothing records nothing. Operations never write: the pages call
// save() after each change.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "helmdeck/routes/route_draft.hpp"
#include "helmdeck/routes/route_store.hpp"

namespace helmdeck {

class RouteSession {
public:
    explicit RouteSession(RouteDraft route);

    const RouteDraft& route() const { return route_; }
    std::size_t undo_depth() const { return undo_.size(); }
    std::size_t redo_depth() const { return redo_.size(); }

    // Adds the ids not yet in the route (each once, first occurrence first),
    // appended or inserted from `position` on; the number added.
    std::size_t add(const std::vector<QuestId>& qids, std::optional<std::size_t> position = std::nullopt);
    // Removes every row whose id is given; the number removed.
    std::size_t remove(const std::vector<QuestId>& qids);
    // Moves the row at index to index + delta when both lie in the list.
    bool move(std::ptrdiff_t index, std::ptrdiff_t delta);
    // Puts the rows in the given order (notes travel with their quest);
    // false when the ids are not exactly the route's or the order is the same.
    bool reorder(const std::vector<QuestId>& new_order);
    bool undo();
    bool redo();
    // Takes the stripped name when it is not empty and differs; not undoable.
    bool rename(std::string_view name);
    // Takes one of STATUSES (validation and export set it); false for any
    // other text or the same status. Not undoable.
    bool set_status(std::string_view status);
    // Stores the draft through the store's upsert and continues on the result.
    const RouteDraft& save(RouteStore& store);

private:
    void checkpoint();

    RouteDraft route_;
    std::vector<std::vector<QuestRow>> undo_;
    std::vector<std::vector<QuestRow>> redo_;
};

}  // namespace helmdeck
