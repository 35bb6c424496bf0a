#pragma once
// Containers handed over to be destroyed a slice at a time: a table that
// replaces tens of thousands of rows lets the old ones go over several
// steps of the window instead of in one.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace helmdeck {

class SlicedRelease {
public:
    // Takes the elements of `items`, which is left empty.
    template <class T>
    void add(std::vector<T>&& items) {
        if (items.empty()) return;
        auto held = std::make_shared<std::vector<T>>(std::move(items));
        items.clear();
        parts_.push_back([held](std::size_t n) {
            std::size_t done = 0;
            for (; done < n && !held->empty(); ++done) held->pop_back();
            return Slice{done, held->empty()};
        });
    }
    template <class K, class V, class C>
    void add(std::map<K, V, C>&& items) {
        if (items.empty()) return;
        auto held = std::make_shared<std::map<K, V, C>>(std::move(items));
        items.clear();
        parts_.push_back([held](std::size_t n) {
            std::size_t done = 0;
            for (; done < n && !held->empty(); ++done) held->erase(held->begin());
            return Slice{done, held->empty()};
        });
    }

    // Destroys about `budget` elements; true when nothing is left.
    bool step(std::size_t budget) {
        while (!parts_.empty() && budget > 0) {
            const Slice slice = parts_.front()(budget);
            budget -= std::min(budget, slice.destroyed);
            if (slice.finished) parts_.pop_front();
        }
        return parts_.empty();
    }
    bool empty() const { return parts_.empty(); }

private:
    struct Slice {
        std::size_t destroyed;
        bool finished;
    };
    // Each destroys up to n elements of its container.
    std::deque<std::function<Slice(std::size_t)>> parts_;
};

}  // namespace helmdeck
