#pragma once
// What the ledger's consumers ask of a quest: its index row (levels,
// faction, masks, endpoint status, prerequisites), from the quest index or
// a plain map of rows; none when the quest is unknown.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "helmdeck/questindex/quest_index.hpp"

namespace helmdeck {

using QuestRowLookup = std::function<const QuestIndexRow*(std::int64_t qid)>;

// The lookup keeps the index alive.
inline QuestRowLookup lookup_of(std::shared_ptr<const QuestIndex> index) {
    return [index = std::move(index)](std::int64_t qid) -> const QuestIndexRow* {
        return index ? index->get(qid) : nullptr;
    };
}

inline QuestRowLookup lookup_of(std::shared_ptr<const std::map<std::int64_t, QuestIndexRow>> rows) {
    return [rows = std::move(rows)](std::int64_t qid) -> const QuestIndexRow* {
        if (!rows) return nullptr;
        const auto it = rows->find(qid);
        return it == rows->end() ? nullptr : &it->second;
    };
}

}  // namespace helmdeck
