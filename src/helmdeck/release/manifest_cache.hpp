#pragma once
// The manifest as the Release Manager page shows it on every showing: each
// candidate's hash is kept by path, size and modification time. The window
// thread only asks whether every candidate is unchanged (a few file stats)
// and takes the manifest from the cache then; the hashing of changed files
// runs on the operation worker ("release_manifest"). The cache is shared by
// both threads and guarded by its own mutex, never held while hashing.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

class ManifestCache {
public:
    // The manifest of the candidates that exist now, stamped `now`; hashes
    // the files whose stamp changed. Read failures reach the caller.
    ReleaseManifest build(const Paths& paths, stamps::TimePoint now = stamps::now());
    // The manifest from the cache alone when every candidate that exists now
    // is in it unchanged (then it hashes nothing); none otherwise.
    std::optional<ReleaseManifest> cached(const Paths& paths, stamps::TimePoint now = stamps::now());
    // Whether the last build started on exactly the candidates as they are
    // now (a build that failed is not worth starting again on the same files).
    bool attempted(const Paths& paths) const;
    // How many files the last manifest hashed (the others came from the cache).
    std::size_t last_hashed() const;

private:
    struct Entry {
        FileStamp stamp;
        ReleaseFile file;
    };
    // (path, archive name, size, modification time) of each candidate now.
    using Signature = std::vector<std::tuple<std::filesystem::path, std::string, std::uint64_t, std::int64_t>>;
    static Signature signature_of(const std::vector<CandidateFile>& candidates);

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
    std::optional<Signature> last_attempt_;
    std::size_t last_hashed_ = 0;
};

}  // namespace helmdeck
