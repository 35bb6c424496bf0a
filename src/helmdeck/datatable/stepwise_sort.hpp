#pragma once
// The table's sort order made a slice at a time, so that a window can sort
// tens of thousands of rows between its frames: the rows' sort keys first,
// then sorted runs, then stable merges of neighbouring runs. The order is
// the one sort_rows gives (it is this sort done in one go).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "helmdeck/datatable/table_rows.hpp"

namespace helmdeck {

class StepwiseSort {
public:
    // Sorts `positions` of `rows` by `key`; `rows` must outlive the sort
    // and stay unchanged while it runs.
    StepwiseSort(const std::vector<TableRow>& rows, std::vector<std::size_t> positions, std::string_view key,
                 bool reversed);

    // Does about `budget` rows' worth of work (at least one piece); true
    // once the order is complete.
    bool step(std::size_t budget);
    bool done() const { return phase_ == Phase::done; }
    // The sorted positions, once done.
    std::vector<std::size_t> take() { return std::move(positions_); }

private:
    // Group 0: numbers, 1: other present values, 2: absent.
    struct Key {
        int group = 2;
        double number = 0;
        std::string text;
    };
    enum class Phase { keys, runs, merges, done };
    bool less(std::size_t a, std::size_t b) const;

    const std::vector<TableRow>& rows_;
    std::vector<std::size_t> positions_;
    std::vector<std::size_t> buffer_;
    std::string key_;
    bool reversed_;
    std::vector<Key> keys_;
    Phase phase_ = Phase::keys;
    std::size_t next_ = 0;   // the next position (keys, runs) or run start (merges)
    std::size_t width_ = 0;  // the length of the sorted runs being merged
};

}  // namespace helmdeck
