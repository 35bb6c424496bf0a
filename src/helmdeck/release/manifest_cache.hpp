#pragma once
// The manifest as the Release Manager page shows it on every showing: each
// candidate's hash is kept by path, size and modification time, so showing
// the page again while the files are unchanged hashes nothing.

#include <filesystem>
#include <map>

#include "helmdeck/release/release_package.hpp"
#include "helmdeck/support/file_io.hpp"

namespace helmdeck {

class ManifestCache {
public:
    // The manifest of the candidates that exist now, stamped `now`.
    ReleaseManifest build(const Paths& paths, stamps::TimePoint now = stamps::now());
    // How many files the last build hashed (the others came from the cache).
    std::size_t last_hashed() const { return last_hashed_; }

private:
    struct Entry {
        FileStamp stamp;
        ReleaseFile file;
    };
    std::map<std::filesystem::path, Entry> entries_;
    std::size_t last_hashed_ = 0;
};

}  // namespace helmdeck
