/*
 * Serves the staged review files through one cache slot per file, all governed by the template
 * cached. Each accessor supplies a loader that catches its own exceptions and yields an empty
 * value or none. That fallback is cached like a good result, so a broken file is not read again
 * until its stamp changes.
 */
#include "helmdeck/questreview/review_files.hpp"

#include <system_error>

#include "helmdeck/discovery/candidate_artifacts.hpp"

namespace helmdeck {

namespace {

// 16 MiB, that is 16,777,216 bytes.
constexpr std::uint64_t MAX_SUMMARY_BYTES = 16u << 20;

std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
    std::error_code ec;
    const FileStamp stamp = file_stamp(file, ec);
    if (ec) return std::nullopt;
    return stamp;
}

// Two absent stamps count as equal, so the fallback for a file that stays missing is reused.
bool same(const std::optional<FileStamp>& a, const std::optional<FileStamp>& b) {
    if (!a || !b) return !a && !b;
    return a->size == b->size && a->mtime_ns == b->mtime_ns;
}

}  // namespace

template <class T, class Load>
std::shared_ptr<const T> ReviewFiles::cached(Cached<T>& slot, const std::filesystem::path& file, Load load) {
    const std::optional<FileStamp> now = stamp_of(file);
    // The value is tested too, because a fresh slot has no stamp and would otherwise match a
    // missing file.
    if (slot.value && same(slot.stamp, now)) return slot.value;
    ++parses_;
    // The stamp was taken before loading, so a file that changes during the load differs from it
    // at the next call and is read again.
    slot.stamp = now;
    slot.value = std::make_shared<const T>(load());
    return slot.value;
}

std::filesystem::path ReviewFiles::sync_file() const { return staging_ / SYNC_FILE_NAME; }

std::shared_ptr<const CandidateRun> ReviewFiles::candidates() {
    auto value = cached(candidates_, staging_ / CANDIDATES_FILE, [&]() -> std::optional<CandidateRun> {
        try {
            return load_candidates(staging_);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    if (!*value) return nullptr;
    // Shares ownership of the cached optional while pointing at the run inside it, so nothing is
    // copied and the run outlives a later reload.
    return std::shared_ptr<const CandidateRun>(value, &**value);
}

std::shared_ptr<const std::map<QuestId, ReviewAdvisory>> ReviewFiles::advisories() {
    return cached(advisories_, staging_ / VERDICTS_FILE, [&] {
        try {
            return load_verdicts(staging_);
        } catch (const std::exception&) {
            return std::map<QuestId, ReviewAdvisory>{};
        }
    });
}

std::shared_ptr<const LocationProposals> ReviewFiles::proposals() {
    return cached(proposals_, sync_file(), [&] {
        try {
            return load_sync(staging_);
        } catch (const std::exception&) {
            return LocationProposals{};
        }
    });
}

std::optional<Json> ReviewFiles::summary() {
    auto value = cached(summary_, staging_ / SUMMARY_FILE, [&]() -> std::optional<Json> {
        try {
            return Json::parse(read_file(staging_ / SUMMARY_FILE, MAX_SUMMARY_BYTES));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    return *value;
}

}  // namespace helmdeck
