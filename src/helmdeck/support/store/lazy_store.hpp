#pragma once
// A store that is created on first use and then kept: creation runs once
// under the store's own lock, so the window thread and the operation worker
// may ask for it at the same moment. A failed creation leaves it empty, and
// the next call tries again. The object is held by a shared pointer so that
// a work function can keep it alive while the window goes away.

#include <functional>
#include <memory>
#include <mutex>

namespace helmdeck {

template <typename T>
class LazyStore {
public:
    std::shared_ptr<T> get(const std::function<std::shared_ptr<T>()>& make) {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = make();
        return value_;
    }
    // The held object, or none; creates nothing.
    std::shared_ptr<T> peek() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void reset() {
        std::lock_guard lock(mutex_);
        value_.reset();
    }
    void set(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

}  // namespace helmdeck
