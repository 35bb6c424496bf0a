/*
 * The first coverage() call takes the lock and computes the result: a saved index is used when it
 * parses and matches the bundle, otherwise the bundle is read and the new index saved. The result
 * is then published through an atomic pointer, which lets later callers skip the lock. Build
 * errors become a failure index that is kept like any other result, whereas a failed save is only
 * recorded and logged.
 */
#include "helmdeck/coverage/official_coverage_cache.hpp"

#include <system_error>

#include "helmdeck/coverage/official_coverage_build.hpp"
#include "helmdeck/support/file_io.hpp"
#include "helmdeck/support/json/json_writer.hpp"

namespace helmdeck {

std::string coverage_cache_text(const CoverageIndex& index) {
    OrderedJson coverage = OrderedJson::object();
    for (const auto& p : index.coverage) {
        OrderedJson bands = OrderedJson::object();
        // Assigning by label loses nothing in a built index, as the collector makes each label
        // once per profile.
        for (const auto& b : p.bands) bands[b.label] = b.qids;
        coverage[p.key] = std::move(bands);
    }
    OrderedJson doc = OrderedJson::object();
    doc["cacheVersion"] = index.cacheVersion;
    doc["source"] = index.source;
    doc["size"] = index.size;
    doc["mtime"] = index.mtime;
    doc["sections"] = index.sections;
    doc["coverage"] = std::move(coverage);
    JsonFormat format;
    format.ensure_ascii = true;
    return write_json(doc, format);
}

std::optional<CoverageIndex> parse_coverage_cache(std::string_view text) {
    // The last argument turns exceptions off: broken text gives a discarded value, which fails the
    // object check.
    const OrderedJson doc = OrderedJson::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto integer = [&](const char* key) -> const OrderedJson* {
        const auto it = doc.find(key);
        return it != doc.end() && it->is_number_integer() ? &*it : nullptr;
    };
    const auto* version = integer("cacheVersion");
    const auto* size = integer("size");
    const auto* mtime = integer("mtime");
    const auto* sections = integer("sections");
    const auto source = doc.find("source");
    const auto coverage = doc.find("coverage");
    if (!version || !size || !mtime || !sections || source == doc.end() || !source->is_string() ||
        coverage == doc.end() || !coverage->is_object()) {
        return std::nullopt;
    }
    // The sign is tested before size is read as unsigned below, where -1 would turn into a huge
    // number.
    if (version->get<std::int64_t>() != COVERAGE_CACHE_VERSION || size->get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    CoverageIndex index;
    index.ok = true;
    index.source = source->get<std::string>();
    index.size = size->get<std::uint64_t>();
    index.mtime = mtime->get<std::int64_t>();
    index.sections = sections->get<std::int64_t>();
    for (const auto& [key, bands] : coverage->items()) {
        if (!bands.is_object()) return std::nullopt;
        CoverageProfile profile{key, {}};
        for (const auto& [label, qids] : bands.items()) {
            if (!qids.is_array()) return std::nullopt;
            CoverageBand band{label, {}};
            band.qids.reserve(qids.size());
            for (const auto& q : qids) {
                if (!q.is_number_integer()) return std::nullopt;
                band.qids.push_back(q.get<std::int64_t>());
            }
            // Lookups use binary search, so an unsorted list makes the whole cache unusable and
            // leads to a rebuild.
            if (!std::is_sorted(band.qids.begin(), band.qids.end())) return std::nullopt;
            profile.bands.push_back(std::move(band));
        }
        index.coverage.push_back(std::move(profile));
    }
    return index;
}

CoverageIndexCache::CoverageIndexCache(std::filesystem::path bundle, std::filesystem::path cache_file)
    : CoverageIndexCache(std::move(bundle), std::move(cache_file), Options{}) {}

CoverageIndexCache::CoverageIndexCache(std::filesystem::path bundle, std::filesystem::path cache_file,
                                       Options options)
    : bundle_(std::move(bundle)), cache_file_(std::move(cache_file)), options_(std::move(options)) {}

CoverageIndexCache::CoverageIndexCache(const Paths& paths, Options options)
    : CoverageIndexCache(default_bundle_path(paths.repo_root), paths.state_dir / "official_coverage_cache.json",
                         std::move(options)) {}

const CoverageIndex& CoverageIndexCache::coverage() {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished index behind it.
    if (const CoverageIndex* ready = ready_.load(std::memory_order_acquire)) return *ready;
    std::lock_guard lock(mutex_);
    // A thread that waited for the lock finds the first thread's result here and does not compute
    // again. The mutex already orders the two, so relaxed is enough.
    if (const CoverageIndex* ready = ready_.load(std::memory_order_relaxed)) return *ready;
    // Set once and not replaced afterwards, so returned references stay valid as long as this
    // object lives.
    held_ = std::make_unique<const CoverageIndex>(compute());
    ready_.store(held_.get(), std::memory_order_release);
    return *held_;
}

std::optional<std::string> CoverageIndexCache::cache_write_error() const {
    // The text is written while coverage() holds this lock, so a call during the first computation
    // waits for it to finish.
    std::lock_guard lock(mutex_);
    return cache_write_error_;
}

std::optional<CoverageIndex> CoverageIndexCache::usable_cache() {
    const auto text = try_read_file(cache_file_);
    if (!text) return std::nullopt;
    auto cached = parse_coverage_cache(*text);
    if (!cached || cached->source != bundle_.string()) return std::nullopt;
    FileStamp stamp;
    try {
        stamp = file_stamp(bundle_);
    } catch (const IoError&) {
        return std::nullopt;
    }
    if (cached->size != stamp.size || cached->mtime != stamp.mtime_ns) return std::nullopt;
    return cached;
}

CoverageIndex CoverageIndexCache::compute() {
    std::error_code ec;
    // Checked before the cache, so that a leftover cache file does not stand in for a bundle that
    // is gone. With ec given, a failed query returns false instead of throwing.
    if (!std::filesystem::is_regular_file(bundle_, ec)) {
        return CoverageIndex::failure("official bundle missing: " + bundle_.string());
    }
    if (auto cached = usable_cache()) return std::move(*cached);

    CoverageIndex index;
    try {
        index = build_coverage_index(bundle_, options_.limits);
    } catch (const std::exception& e) {
        return CoverageIndex::failure(std::string("coverage index failed: ") + e.what());
    }
    // A cache that cannot be written costs the next program run a rebuild,
    // never the index built now.
    try {
        write_file_atomic(cache_file_, coverage_cache_text(index));
    } catch (const std::exception& e) {
        cache_write_error_ = e.what();
        // The callback runs with mutex_ held, so it must not call coverage() or
        // cache_write_error() on this object.
        if (options_.log) {
            options_.log("official coverage cache not written: " + std::string(e.what()));
        }
    }
    return index;
}

}  // namespace helmdeck
