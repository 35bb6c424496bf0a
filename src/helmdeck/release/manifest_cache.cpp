#include "helmdeck/release/manifest_cache.hpp"

namespace helmdeck {

ReleaseManifest ManifestCache::build(const Paths& paths, stamps::TimePoint now) {
    ReleaseManifest manifest;
    manifest.generatedUtc = stamps::iso_utc(now);
    last_hashed_ = 0;
    std::map<std::filesystem::path, Entry> kept;
    for (const CandidateFile& c : candidate_files(paths)) {
        const FileStamp stamp = file_stamp(c.path);
        const auto it = entries_.find(c.path);
        if (it != entries_.end() && it->second.stamp.size == stamp.size && it->second.stamp.mtime_ns == stamp.mtime_ns &&
            it->second.file.arcname == c.arcname) {
            manifest.files.push_back(it->second.file);
        } else {
            manifest.files.push_back(hash_candidate(c));
            ++last_hashed_;
        }
        kept[c.path] = Entry{stamp, manifest.files.back()};
    }
    entries_ = std::move(kept);
    return manifest;
}

}  // namespace helmdeck
