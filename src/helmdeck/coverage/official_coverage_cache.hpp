#pragma once
// The once-per-owner official coverage index and its cache file.
//
// The cache file ("state/official_coverage_cache.json") holds the index
// without `ok` and `reason`, keys in the order cacheVersion, source, size,
// mtime, sections, coverage, written compactly with non-ASCII escaped. It is
// used while the bundle's path, size and modification time are unchanged.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "helmdeck/frame/paths.hpp"
#include "helmdeck/coverage/official_coverage.hpp"
#include "helmdeck/coverage/official_coverage_reader.hpp"

namespace helmdeck {

// The cache file's text for an index.
std::string coverage_cache_text(const CoverageIndex& index);

// The index held by a cache text (ok true); nothing when the text is not a
// well-formed cache of the current version.
std::optional<CoverageIndex> parse_coverage_cache(std::string_view text);

// Keeps the index of one bundle for the life of its owner (the hub holds one
// for the program run): the first coverage() call builds it or reads the
// cache, under the object's lock; every later call returns the kept result,
// failure included, without locking.
class CoverageIndexCache {
public:
    struct Options {
        BundleReaderLimits limits;
        // Receives a line when the cache file cannot be written.
        std::function<void(const std::string&)> log;
    };

    CoverageIndexCache(std::filesystem::path bundle, std::filesystem::path cache_file);
    CoverageIndexCache(std::filesystem::path bundle, std::filesystem::path cache_file, Options options);
    // The repository's default bundle, cached in the workspace's state folder.
    explicit CoverageIndexCache(const Paths& paths, Options options = {});

    CoverageIndexCache(const CoverageIndexCache&) = delete;
    CoverageIndexCache& operator=(const CoverageIndexCache&) = delete;

    const CoverageIndex& coverage();
    // The kept result once the first coverage() call has finished, else
    // none; never builds and never waits (the window thread asks this).
    const CoverageIndex* ready() const { return ready_.load(std::memory_order_acquire); }

    const std::filesystem::path& bundle_path() const { return bundle_; }
    const std::filesystem::path& cache_path() const { return cache_file_; }
    // The text of a failed cache write during the first computation.
    std::optional<std::string> cache_write_error() const;

private:
    CoverageIndex compute();
    std::optional<CoverageIndex> usable_cache();

    std::filesystem::path bundle_;
    std::filesystem::path cache_file_;
    Options options_;
    mutable std::mutex mutex_;
    std::unique_ptr<const CoverageIndex> held_;
    std::atomic<const CoverageIndex*> ready_{nullptr};
    std::optional<std::string> cache_write_error_;
};

}  // namespace helmdeck
