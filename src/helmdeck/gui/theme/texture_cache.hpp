#pragma once
// A small least-recently-used map for the theme's image caches: lookups
// refresh an entry, inserts beyond the limit drop the entry used longest ago,
// so resizing a window through many sizes cannot grow memory without bound.

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace helmdeck {

template <typename Value>
class TextureCache {
public:
    explicit TextureCache(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}

    // The cached value, refreshed as most recently used; nothing when absent.
    std::optional<Value> get(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }

    void put(const std::string& key, Value value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            it->second->second = std::move(value);
            order_.splice(order_.begin(), order_, it->second);
            return;
        }
        order_.emplace_front(key, std::move(value));
        index_[key] = order_.begin();
        while (order_.size() > limit_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }

    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return order_.size(); }
    std::size_t limit() const { return limit_; }

private:
    std::size_t limit_;
    std::list<std::pair<std::string, Value>> order_;  // most recent first
    std::unordered_map<std::string, typename std::list<std::pair<std::string, Value>>::iterator> index_;
};

}  // namespace helmdeck
