/*
 * Avoids hashing release candidates again while path, archive name, size and modification time
 * stay the same. build() copies the entries under the lock, hashes what differs without it and
 * swaps the new entries in; cached() and attempted() only compare file stamps with what build()
 * left behind.
 */
#include "helmdeck/release/manifest_cache.hpp"

#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {

// A file that vanished since it was listed gets a stamp no file has.
FileStamp stamp_or_gone(const std::filesystem::path& file) {
    try {
        return file_stamp(file);
    } catch (const IoError&) {
        return FileStamp{0, -1};
    }
}

}  // namespace

// Keeps the candidates' order, and attempted() compares whole lists, so an added, removed or
// reordered candidate makes a different signature.
ManifestCache::Signature ManifestCache::signature_of(const std::vector<CandidateFile>& candidates) {
    Signature signature;
    for (const CandidateFile& c : candidates) {
        const FileStamp stamp = stamp_or_gone(c.path);
        signature.emplace_back(c.path, c.arcname, stamp.size, stamp.mtime_ns);
    }
    return signature;
}

ReleaseManifest ManifestCache::build(const Paths& paths, stamps::TimePoint now) {
    const std::vector<CandidateFile> candidates = candidate_files(paths);
    std::map<std::filesystem::path, Entry> known;
    {
        std::lock_guard lock(mutex_);
        // Recorded before any hashing, so a build that throws later still counts as attempted.
        last_attempt_ = signature_of(candidates);
        known = entries_;
    }
    // Hashed without the lock: the window may ask the cache meanwhile.
    ReleaseManifest manifest;
    manifest.generatedUtc = stamps::iso_utc(now);
    std::size_t hashed = 0;
    std::map<std::filesystem::path, Entry> kept;
    for (const CandidateFile& c : candidates) {
        // Throws for a file that has vanished, unlike the signature, and entries_ then stays as it
        // was. The stamp is taken before hashing, so a file changed meanwhile keeps its older
        // stamp and is hashed again next time.
        const FileStamp stamp = file_stamp(c.path);
        const auto it = known.find(c.path);
        if (it != known.end() && it->second.stamp.size == stamp.size && it->second.stamp.mtime_ns == stamp.mtime_ns &&
            it->second.file.arcname == c.arcname) {
            manifest.files.push_back(it->second.file);
        } else {
            manifest.files.push_back(hash_candidate(c));
            ++hashed;
        }
        // Only present candidates are carried over, which drops the entries of files no longer
        // listed.
        kept[c.path] = Entry{stamp, manifest.files.back()};
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(kept);
    last_hashed_ = hashed;
    return manifest;
}

std::optional<ReleaseManifest> ManifestCache::cached(const Paths& paths, stamps::TimePoint now) {
    // The files are examined before the lock is taken, so slow disk access does not hold up the
    // other thread.
    const Signature now_files = signature_of(candidate_files(paths));
    std::lock_guard lock(mutex_);
    ReleaseManifest manifest;
    manifest.generatedUtc = stamps::iso_utc(now);
    for (const auto& [path, arcname, size, mtime] : now_files) {
        const auto it = entries_.find(path);
        if (it == entries_.end() || it->second.stamp.size != size || it->second.stamp.mtime_ns != mtime ||
            it->second.file.arcname != arcname)
            return std::nullopt;
        manifest.files.push_back(it->second.file);
    }
    // Reached only on a full hit; a miss leaves the last build's count in place.
    last_hashed_ = 0;
    return manifest;
}

bool ManifestCache::attempted(const Paths& paths) const {
    const Signature now_files = signature_of(candidate_files(paths));
    std::lock_guard lock(mutex_);
    return last_attempt_ && *last_attempt_ == now_files;
}

std::size_t ManifestCache::last_hashed() const {
    std::lock_guard lock(mutex_);
    return last_hashed_;
}

}  // namespace helmdeck
