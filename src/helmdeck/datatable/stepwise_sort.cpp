/*
 * Sorts row positions by one column in slices, so that a caller can spread the work over many
 * calls of step. The work passes through three phases that share the cursor next_: a sort key is
 * read for each position, runs of kRun positions are sorted, and neighbouring runs are merged in
 * passes of doubling width. step returns true once the order is final.
 */
#include "helmdeck/datatable/stepwise_sort.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "helmdeck/datatable/text_fold.hpp"
#include "helmdeck/support/json/value_text.hpp"

namespace helmdeck {
namespace {

// The length of the runs sorted before merging.
constexpr std::size_t kRun = 1024;

}  // namespace

// keys_ is indexed by row position, not by place in positions_, hence its size of rows.size().
// Fewer than two positions are already in order, so no key is read.
StepwiseSort::StepwiseSort(const std::vector<TableRow>& rows, std::vector<std::size_t> positions,
                           std::string_view key, bool reversed)
    : rows_(rows), positions_(std::move(positions)), key_(key), reversed_(reversed), keys_(rows.size()) {
    if (positions_.size() < 2) phase_ = Phase::done;
}

bool StepwiseSort::less(std::size_t a, std::size_t b) const {
    // Swapping the arguments reverses the groups too, so rows without the key come first, yet ties
    // keep their given order, which reversing a finished list would not do.
    if (reversed_) std::swap(a, b);
    const Key& x = keys_[a];
    const Key& y = keys_[b];
    if (x.group != y.group) return x.group < y.group;
    if (x.group == 0) return x.number < y.number;
    if (x.group == 1) return x.text < y.text;
    return false;
}

bool StepwiseSort::step(std::size_t budget) {
    // With a budget of 0 the loop would do nothing, and a caller repeating step until it returns
    // true would never end.
    budget = std::max<std::size_t>(budget, 1);
    const auto by_key = [this](std::size_t a, std::size_t b) { return less(a, b); };
    std::size_t spent = 0;
    while (phase_ != Phase::done && spent < budget) {
        if (phase_ == Phase::keys) {
            const std::size_t end = std::min(positions_.size(), next_ + (budget - spent));
            for (; next_ < end; ++next_) {
                const std::size_t p = positions_[next_];
                const OrderedJson* v = rows_[p].find(key_);
                Key& k = keys_[p];
                if (!v) k.group = 2;
                else if (v->is_boolean()) k = {0, v->get<bool>() ? 1.0 : 0.0, {}};
                else if (v->is_number()) k = {0, v->get<double>(), {}};
                else k = {1, 0, textfold::fold_case(value_text(*v))};
                if (k.group == 0 && std::isnan(k.number)) k.number = INFINITY;  // keeps the order strict
                ++spent;
            }
            if (next_ == positions_.size()) {
                phase_ = Phase::runs;
                next_ = 0;
            }
        } else if (phase_ == Phase::runs) {
            // A run is sorted whole, so a step with a budget of 100 may still handle 1024
            // positions.
            const std::size_t end = std::min(positions_.size(), next_ + kRun);
            std::stable_sort(positions_.begin() + static_cast<std::ptrdiff_t>(next_),
                             positions_.begin() + static_cast<std::ptrdiff_t>(end), by_key);
            spent += end - next_;
            next_ = end;
            if (next_ == positions_.size()) {
                phase_ = positions_.size() > kRun ? Phase::merges : Phase::done;
                next_ = 0;
                width_ = kRun;
                buffer_.resize(positions_.size());
            }
        } else {
            // Merges the run at next_ with the one after it; std::merge takes
            // the left run's element first on a tie, which keeps the sort stable.
            const std::size_t n = positions_.size();
            // With 2500 positions the first pass merges the runs at 0 and 1024; at 2048 both mid
            // and end clamp to 2500, so the last run is just copied. The second pass, at width
            // 2048, merges the two remaining runs, and width 4096 ends the phase.
            const std::size_t mid = std::min(n, next_ + width_);
            const std::size_t end = std::min(n, next_ + 2 * width_);
            const auto at = [](std::vector<std::size_t>& v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
            std::merge(at(positions_, next_), at(positions_, mid), at(positions_, mid), at(positions_, end),
                       at(buffer_, next_), by_key);
            spent += end - next_;
            next_ = end;
            if (next_ == n) {
                // Swapped only after a full pass, because until then the merges still read the old
                // runs from positions_.
                positions_.swap(buffer_);
                width_ *= 2;
                next_ = 0;
                if (width_ >= n) {
                    phase_ = Phase::done;
                    buffer_ = {};
                    keys_ = {};
                }
            }
        }
    }
    return phase_ == Phase::done;
}

}  // namespace helmdeck
